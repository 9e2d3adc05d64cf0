// The messages between the controller page and the panel: small binary
// WebSocket frames, the first byte naming the type. The page sends the whole
// state of its level controls in one message, so a lost or reordered frame
// can never leave a control stuck: the next one says everything again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "control_levels.h"
#include "wire_protocol.h"

namespace wire {

// The protocol's types, sizes, flags and close codes come from the one list
// the page reads too (wire_protocol.json); here they are held to the block.
static_assert(FRAME_CELLS == CELL_COUNT && FRAME_BEAMS == BEAM_COUNT);
static_assert(FRAME_LED_BYTES == LED_BYTES && FRAME_CARD_ID_BYTES == CARD_ID_BYTES);
static_assert(STATE_SIZE == 1 + CELL_COUNT + 1 + 1 && CARD_SIZE == 1 + 1 + CARD_ID_BYTES);
static_assert(HEARTBEAT_SIZE == 1 + FRAME_HEARTBEAT_TOKEN_BYTES && HEARTBEAT_ECHO_SIZE == HEARTBEAT_SIZE);
static_assert(LEDS_SIZE == 1 + LED_BYTES && HELLO_SIZE == 3 && INPUTS_SIZE == 2);
static_assert(COIN_SIZE == 1 && CARD_OFF_SIZE == 1 && SCAN_SIZE == 1 && RELEASE_SIZE == 1);

constexpr uint8_t BEAM_MASK = (1u << BEAM_COUNT) - 1;
// No valid message is longer than STATE_SIZE. The socket reads messages up
// to this size whole, so that a wrong size gets its own close reason, and
// refuses anything larger before reading it.
constexpr size_t LARGEST_PAGE_MESSAGE = 1024;

struct TouchState {
    std::array<uint8_t, CELL_COUNT> cells{};
    std::array<bool, BEAM_COUNT> beams{};
    bool test = false;
    bool service = false;
};
struct Coin {};
struct Card {
    uint8_t kind = 0;
    std::array<uint8_t, CARD_ID_BYTES> id{};
};
struct CardOff {};
struct Scan {};
struct Heartbeat {
    std::array<uint8_t, FRAME_HEARTBEAT_TOKEN_BYTES> token{};
};
struct Release {};
// A type this panel does not know, from a newer page: ignored and counted.
struct Unknown {
    uint8_t type = 0;
};
// A message that breaks the format: the connection is closed with `reason`.
struct Malformed {
    std::string reason;
};

using Decoded = std::variant<TouchState, Coin, Card, CardOff, Scan, Heartbeat, Release, Unknown, Malformed>;

Decoded decode(std::span<const uint8_t> frame);

std::array<uint8_t, LEDS_SIZE> encode_leds(std::span<const uint8_t, LED_BYTES> leds);
std::array<uint8_t, HELLO_SIZE> encode_hello(unsigned heartbeat_timeout_ms);
std::array<uint8_t, HEARTBEAT_SIZE> encode_heartbeat_echo(const Heartbeat &heartbeat);

}  // namespace wire
