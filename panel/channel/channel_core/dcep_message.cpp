/*
 * Reads and writes the messages that open a data channel: a fixed header with big-endian numbers,
 * then the label and the protocol name back to back. Reading refuses whatever does not fit
 * exactly; writing checks nothing, so the label and protocol must each stay within the 65535 bytes
 * their length fields can hold.
 */
#include "dcep_message.h"

namespace dcep {

namespace {

// Message type 1, channel type 1, priority 2, reliability 4 and two lengths of 2 bytes each.
constexpr size_t OPEN_HEADER_SIZE = 12;

bool is_known_type(uint8_t type)
{
    // Drops the ordering bit: 0x81 becomes 0x01 and is known, 0x83 becomes 0x03 and is not.
    uint8_t reliability_kind = type & ~UNORDERED;
    return reliability_kind == RELIABLE || reliability_kind == PARTIAL_RELIABLE_REXMIT ||
           reliability_kind == PARTIAL_RELIABLE_TIMED;
}

}  // namespace

std::optional<Open> read_open(std::span<const uint8_t> message)
{
    if (message.size() < OPEN_HEADER_SIZE || message[0] != OPEN || !is_known_type(message[1])) return std::nullopt;
    auto read16 = [&](size_t at) { return static_cast<uint16_t>(message[at] << 8 | message[at + 1]); };
    size_t label_size = read16(8), protocol_size = read16(10);
    // Trailing bytes are refused as well as missing ones, and the label and protocol slices below
    // rely on this to stay inside the message.
    if (message.size() != OPEN_HEADER_SIZE + label_size + protocol_size) return std::nullopt;
    Open open;
    open.channel_type = message[1];
    open.priority = read16(2);
    open.reliability = static_cast<uint32_t>(read16(4)) << 16 | read16(6);
    // A reliable channel has no reliability parameter.
    if ((open.channel_type & ~UNORDERED) == RELIABLE && open.reliability != 0) return std::nullopt;
    auto text = message.subspan(OPEN_HEADER_SIZE);
    open.label.assign(text.begin(), text.begin() + label_size);
    open.protocol.assign(text.begin() + label_size, text.end());
    return open;
}

std::vector<uint8_t> write_open(const Open &open)
{
    std::vector<uint8_t> message{OPEN, open.channel_type};
    auto put16 = [&](size_t value) {
        message.push_back(static_cast<uint8_t>(value >> 8));
        message.push_back(static_cast<uint8_t>(value));
    };
    put16(open.priority);
    put16(open.reliability >> 16);
    put16(open.reliability & 0xFFFF);
    put16(open.label.size());
    put16(open.protocol.size());
    message.insert(message.end(), open.label.begin(), open.label.end());
    message.insert(message.end(), open.protocol.begin(), open.protocol.end());
    return message;
}

std::vector<uint8_t> write_ack()
{
    return {ACK};
}

}  // namespace dcep
