/* The one way to touch the shared block, for the plug-ins, the feeders, the
 * benchmarks and the tests alike.
 *
 * The block is written and read by up to three processes at any moment with
 * no lock, so every access goes through std::atomic_ref: the compiler may
 * neither drop, merge nor tear it. Level bytes are published with release
 * order and read with acquire order; a run of bytes (cells, LEDs, a card ID)
 * is copied byte by byte with one fence, so it may mix old and new bytes when
 * the other side writes meanwhile, as a plain copy would. Runtime-free: inline
 * functions only, usable in the DLLs. */
#ifndef KESTROVA_BLOCK_ACCESS_H
#define KESTROVA_BLOCK_ACCESS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "shared_block.h"

/* One byte of the block as it stands now. */
inline uint8_t load_block_byte(const uint8_t &byte)
{
    /* atomic_ref needs a mutable object; a load changes nothing. */
    return std::atomic_ref<uint8_t>(const_cast<uint8_t &>(byte)).load(std::memory_order_acquire);
}

/* Writes one byte so that a reader that sees it also sees what was written
 * before it. */
inline void store_block_byte(uint8_t &byte, uint8_t value)
{
    std::atomic_ref<uint8_t>(byte).store(value, std::memory_order_release);
}

/* Copies `count` bytes out of the block. */
inline void load_block_bytes(const uint8_t *from, uint8_t *to, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        to[i] = std::atomic_ref<uint8_t>(const_cast<uint8_t &>(from[i])).load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
}

/* Copies `count` bytes into the block. */
inline void store_block_bytes(uint8_t *to, const uint8_t *from, size_t count)
{
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < count; i++) {
        std::atomic_ref<uint8_t>(to[i]).store(from[i], std::memory_order_relaxed);
    }
}

/* Takes a one-shot event (coin_pending, card_scan_request): true when one was
 * pending. The exchange leaves 0 in one step, so an event posted at the same
 * moment is either taken now or stays for the next call, never lost. */
inline bool take_one_shot(uint8_t &byte)
{
    return std::atomic_ref<uint8_t>(byte).exchange(0, std::memory_order_acq_rel) != 0;
}

/* Posts a one-shot event: true when it was posted, false while the last one
 * is still pending (the taker has not written 0 yet), so a feeder that counts
 * its events can hand the next one when this returns true. */
inline bool post_one_shot(uint8_t &byte)
{
    uint8_t idle = 0;
    return std::atomic_ref<uint8_t>(byte).compare_exchange_strong(idle, 1, std::memory_order_acq_rel,
                                                                  std::memory_order_acquire);
}

/* What the block held at one look: presence, kind and ID. */
struct card_look {
    uint8_t present;
    uint8_t kind;
    uint8_t id[SHARED_BLOCK_CARD_ID_BYTES];
};

/* Acquire: a feeder sets presence with release order once the card is whole,
 * and clears it before it changes the card. */
inline card_look look_at_card(const shared_block &block)
{
    card_look look = {};
    look.present = load_block_byte(block.card_present);
    look.kind = std::atomic_ref<uint8_t>(const_cast<uint8_t &>(block.card_kind)).load(std::memory_order_relaxed);
    load_block_bytes(block.card_id, look.id, sizeof look.id);
    return look;
}

/* Two looks agree in every byte. */
inline bool same_card_look(const card_look &a, const card_look &b)
{
    if (a.present != b.present || a.kind != b.kind) return false;
    for (size_t i = 0; i < sizeof a.id; i++) {
        if (a.id[i] != b.id[i]) return false;
    }
    return true;
}

/* Looks at the card until two looks in a row, `wait_between` apart, agree in
 * every byte, at most `most_looks` times; false when no two agreed. A feeder
 * that follows the writer order never shows a torn card; one that rewrites
 * the ID while the card stays present shows a mix of two IDs only while it
 * writes, so looks spaced wider than a write never both fall on one mix. */
template <typename Wait>
inline bool look_at_steady_card(const shared_block &block, card_look &look, Wait wait_between, int most_looks = 3)
{
    card_look previous = look_at_card(block);
    for (int i = 1; i < most_looks; i++) {
        wait_between();
        card_look next = look_at_card(block);
        if (same_card_look(previous, next)) {
            look = next;
            return true;
        }
        previous = next;
    }
    return false;
}

/* The feeder's side of a card: presence cleared before the card changes, and
 * set with release order only once kind and ID are whole. */
inline void take_card_away(shared_block &block)
{
    std::atomic_ref<uint8_t>(block.card_present).store(0, std::memory_order_relaxed);
    /* The card's bytes change only after a reader can see it gone. */
    std::atomic_thread_fence(std::memory_order_release);
}

/* Puts the card of `kind` with `id` at the reader. A whole ID always: an
 * Aime ID fills card_id, a FeliCa IDm its first 8 bytes with the rest 0. */
inline void put_card(shared_block &block, uint8_t kind, std::span<const uint8_t, SHARED_BLOCK_CARD_ID_BYTES> id)
{
    take_card_away(block);
    std::atomic_ref<uint8_t>(block.card_kind).store(kind, std::memory_order_relaxed);
    for (size_t i = 0; i < SHARED_BLOCK_CARD_ID_BYTES; i++) {
        std::atomic_ref<uint8_t>(block.card_id[i]).store(id[i], std::memory_order_relaxed);
    }
    store_block_byte(block.card_present, 1);
}

/* A copy of the whole block, byte by byte in its order, for the feeders' and
 * the tests' looks at all of it. */
inline shared_block load_whole_block(const shared_block &block)
{
    shared_block copy;
    load_block_bytes(reinterpret_cast<const uint8_t *>(&block), reinterpret_cast<uint8_t *>(&copy), SHARED_BLOCK_SIZE);
    return copy;
}

/* Sets every byte of the block to `value`: 0 when a plug-in clears what an
 * earlier session left. */
inline void fill_block(shared_block &block, uint8_t value)
{
    auto *bytes = reinterpret_cast<uint8_t *>(&block);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < SHARED_BLOCK_SIZE; i++) {
        std::atomic_ref<uint8_t>(bytes[i]).store(value, std::memory_order_relaxed);
    }
}

/* Writes the byte at `offset` (below SHARED_BLOCK_SIZE) of the block, for a
 * writer that walks it by offset. */
inline void store_block_byte_at(shared_block &block, size_t offset, uint8_t value)
{
    store_block_byte(reinterpret_cast<uint8_t *>(&block)[offset], value);
}

#endif
