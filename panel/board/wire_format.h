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

namespace wire {

// Page to panel.
enum class PageMessage : uint8_t {
    state = 0x01,      // 32 cell pressures, beam mask (bits 0-5), button mask (bit 0 test, bit 1 service)
    coin = 0x02,       // one coin
    card = 0x03,       // a card held to the reader: kind (0 Aime, 1 FeliCa) and 10 ID bytes
    card_off = 0x04,   // the card taken away
    scan = 0x05,       // one scan request
    heartbeat = 0x06,  // 4 bytes the panel echoes back
    release = 0x07,    // the page goes to the background: let go of everything
};

// Panel to page.
enum class PanelMessage : uint8_t {
    leds = 0x81,            // the 96 bytes of slider_leds
    hello = 0x82,           // protocol version, heartbeat time-out in tenths of a second
    heartbeat_echo = 0x86,  // the 4 bytes of a heartbeat
    inputs = 0x83,          // which inputs hold something (keys/input_activity.h)
};

// Close codes: the protocol's own (RFC 6455), and ours in 4000-4999, which
// the page tells apart.
enum class CloseCode : uint16_t {
    going_away = 1001,      // the panel stops
    protocol_error = 1002,  // a frame that breaks the protocol or this format
    bad_payload = 1007,     // text where binary was due, or text that is not UTF-8
    policy_error = 1008,    // too many messages
    too_big = 1009,         // a message larger than any the page sends
    silent = 4000,          // no heartbeat in time: everything it held was released
    in_use = 4001,          // every controller slot is taken
};

constexpr uint8_t PROTOCOL_VERSION = 1;
constexpr size_t STATE_SIZE = 1 + CELL_COUNT + 1 + 1;
constexpr size_t CARD_SIZE = 1 + 1 + CARD_ID_BYTES;
constexpr size_t HEARTBEAT_SIZE = 5;
constexpr size_t INPUTS_SIZE = 2;
constexpr uint8_t BEAM_MASK = 0x3F;
constexpr uint8_t TEST_BIT = 0x01;
constexpr uint8_t SERVICE_BIT = 0x02;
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
    std::array<uint8_t, 4> token{};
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

std::array<uint8_t, 1 + LED_BYTES> encode_leds(std::span<const uint8_t, LED_BYTES> leds);
std::array<uint8_t, 3> encode_hello(unsigned heartbeat_timeout_ms);
std::array<uint8_t, HEARTBEAT_SIZE> encode_heartbeat_echo(const Heartbeat &heartbeat);

}  // namespace wire
