/*
 * Turns one WebSocket message into a Decoded value, and builds the frames that go back to the
 * page. The type byte picks the case and the exact size is checked there; only then do the body
 * readers index into the frame, so they have no bounds checks of their own. A broken message comes
 * back as a Malformed value with a readable reason, and no state is kept between calls.
 */
#include "wire_format.h"

#include <algorithm>
#include <cstdio>

namespace wire {

namespace {

std::string hex_byte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Both sizes include the type byte: a coin with one stray byte behind it is reported as 1
// expected, 2 got.
Malformed wrong_size(uint8_t type, size_t expected, size_t got)
{
    return Malformed{"message type " + hex_byte(type) + " has " + std::to_string(expected) + " bytes, got " +
                     std::to_string(got)};
}

// Needs exactly STATE_SIZE bytes, which decode has checked. With 32 cells the beam mask is byte 33
// and the button mask byte 34.
Decoded decode_state(std::span<const uint8_t> frame)
{
    uint8_t beams = frame[1 + CELL_COUNT];
    uint8_t buttons = frame[2 + CELL_COUNT];
    // A stray bit refuses the whole message instead of being masked off. With six beams, 0x41
    // leaves 0x40 here and is refused.
    if (beams & ~BEAM_MASK) {
        return Malformed{"beam mask " + hex_byte(beams) + " names beams beyond beam 5"};
    }
    if (buttons & ~(TEST_BIT | SERVICE_BIT)) {
        return Malformed{"button mask " + hex_byte(buttons) + " names buttons beyond test and service"};
    }
    TouchState state;
    std::copy_n(frame.begin() + 1, CELL_COUNT, state.cells.begin());
    for (size_t k = 0; k < BEAM_COUNT; ++k) {
        // Bit k is beam k, so a mask of 0x05 blocks beams 0 and 2.
        state.beams[k] = (beams >> k) & 1;
    }
    state.test = buttons & TEST_BIT;
    state.service = buttons & SERVICE_BIT;
    return state;
}

Decoded decode_card(std::span<const uint8_t> frame)
{
    Card card;
    card.kind = frame[1];
    if (card.kind != CARD_KIND_AIME && card.kind != CARD_KIND_FELICA) {
        return Malformed{"card kind " + std::to_string(card.kind) + " is neither Aime (0) nor FeliCa (1)"};
    }
    std::copy_n(frame.begin() + 2, CARD_ID_BYTES, card.id.begin());
    // Whatever the page sent in those two bytes is overwritten, not refused.
    if (card.kind == CARD_KIND_FELICA) {
        // An IDm is 8 bytes; the last two bytes of the block's field stay 0.
        card.id[8] = card.id[9] = 0;
    }
    return card;
}

}  // namespace

Decoded decode(std::span<const uint8_t> frame)
{
    // Must come before the type is read, since an empty frame has no first byte.
    if (frame.empty()) {
        return Malformed{"empty message"};
    }
    uint8_t type = frame[0];
    auto sized = [&](size_t expected) { return frame.size() == expected; };
    switch (static_cast<PageMessage>(type)) {
    case PageMessage::state:
        return sized(STATE_SIZE) ? decode_state(frame) : wrong_size(type, STATE_SIZE, frame.size());
    case PageMessage::card:
        return sized(CARD_SIZE) ? decode_card(frame) : wrong_size(type, CARD_SIZE, frame.size());
    case PageMessage::heartbeat: {
        if (!sized(HEARTBEAT_SIZE)) return wrong_size(type, HEARTBEAT_SIZE, frame.size());
        Heartbeat heartbeat;
        std::copy_n(frame.begin() + 1, heartbeat.token.size(), heartbeat.token.begin());
        return heartbeat;
    }
    case PageMessage::coin:
        // Coin and Malformed share no common type, so one arm must be a Decoded already for the
        // conditional to compile.
        return sized(COIN_SIZE) ? Decoded{Coin{}} : wrong_size(type, COIN_SIZE, frame.size());
    case PageMessage::card_off:
        return sized(CARD_OFF_SIZE) ? Decoded{CardOff{}} : wrong_size(type, CARD_OFF_SIZE, frame.size());
    case PageMessage::scan:
        return sized(SCAN_SIZE) ? Decoded{Scan{}} : wrong_size(type, SCAN_SIZE, frame.size());
    case PageMessage::release:
        return sized(RELEASE_SIZE) ? Decoded{Release{}} : wrong_size(type, RELEASE_SIZE, frame.size());
    }
    // Reached only by a type without a case above; its size is not checked.
    return Unknown{type};
}

std::array<uint8_t, LEDS_SIZE> encode_leds(std::span<const uint8_t, LED_BYTES> leds)
{
    std::array<uint8_t, LEDS_SIZE> frame{static_cast<uint8_t>(PanelMessage::leds)};
    std::copy(leds.begin(), leds.end(), frame.begin() + 1);
    return frame;
}

std::array<uint8_t, HELLO_SIZE> encode_hello(unsigned heartbeat_timeout_ms)
{
    // Whole tenths of a second, rounded down: 1999 ms gives 19. The limit is applied before the
    // cast, or 25600 ms would wrap to 0.
    return {static_cast<uint8_t>(PanelMessage::hello), PROTOCOL_VERSION,
            static_cast<uint8_t>(std::min(255u, heartbeat_timeout_ms / 100))};
}

std::array<uint8_t, HEARTBEAT_SIZE> encode_heartbeat_echo(const Heartbeat &heartbeat)
{
    std::array<uint8_t, HEARTBEAT_SIZE> frame{static_cast<uint8_t>(PanelMessage::heartbeat_echo)};
    std::copy(heartbeat.token.begin(), heartbeat.token.end(), frame.begin() + 1);
    return frame;
}

}  // namespace wire
