// The page's frames as the panel decodes them: any bytes give a message, a
// refusal with a reason, or an unknown type; a frame of a known type but the
// wrong size is always refused; and a decoded message encodes back to the
// bytes it came from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "wire_format.h"

namespace {

using wire::PageMessage;

// The size of each type the page sends; nullopt for a type it does not.
std::optional<size_t> size_of_type(uint8_t type)
{
    switch (static_cast<PageMessage>(type)) {
    case PageMessage::state:
        return wire::STATE_SIZE;
    case PageMessage::card:
        return wire::CARD_SIZE;
    case PageMessage::heartbeat:
        return wire::HEARTBEAT_SIZE;
    case PageMessage::coin:
    case PageMessage::card_off:
    case PageMessage::scan:
    case PageMessage::release:
        return 1;
    }
    return std::nullopt;
}

// The page's side: a message as the bytes it sends.
struct Encoder {
    std::vector<uint8_t> bytes;

    void operator()(const wire::TouchState &state)
    {
        bytes = {static_cast<uint8_t>(PageMessage::state)};
        bytes.insert(bytes.end(), state.cells.begin(), state.cells.end());
        uint8_t beams = 0;
        for (size_t k = 0; k < BEAM_COUNT; ++k)
            beams |= state.beams[k] << k;
        bytes.push_back(beams);
        bytes.push_back((state.test ? wire::TEST_BIT : 0) | (state.service ? wire::SERVICE_BIT : 0));
    }
    void operator()(const wire::Card &card)
    {
        bytes = {static_cast<uint8_t>(PageMessage::card), card.kind};
        bytes.insert(bytes.end(), card.id.begin(), card.id.end());
    }
    void operator()(const wire::Heartbeat &heartbeat)
    {
        bytes = {static_cast<uint8_t>(PageMessage::heartbeat)};
        bytes.insert(bytes.end(), heartbeat.token.begin(), heartbeat.token.end());
    }
    void operator()(wire::Coin) { bytes = {static_cast<uint8_t>(PageMessage::coin)}; }
    void operator()(wire::CardOff) { bytes = {static_cast<uint8_t>(PageMessage::card_off)}; }
    void operator()(wire::Scan) { bytes = {static_cast<uint8_t>(PageMessage::scan)}; }
    void operator()(wire::Release) { bytes = {static_cast<uint8_t>(PageMessage::release)}; }
    void operator()(const wire::Unknown &) {}
    void operator()(const wire::Malformed &) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> frame(data, size);
    wire::Decoded decoded = wire::decode(frame);

    if (const auto *malformed = std::get_if<wire::Malformed>(&decoded)) {
        FUZZ_CHECK(!malformed->reason.empty());
        return 0;
    }
    FUZZ_CHECK(!frame.empty());
    std::optional<size_t> expected_size = size_of_type(frame[0]);
    if (const auto *unknown = std::get_if<wire::Unknown>(&decoded)) {
        FUZZ_CHECK(!expected_size);
        FUZZ_CHECK(unknown->type == frame[0]);
        return 0;
    }
    // Accepted: a known type at exactly its size, which says it all again.
    FUZZ_CHECK(expected_size && *expected_size == frame.size());
    Encoder encoder;
    std::visit(encoder, decoded);
    std::vector<uint8_t> original(frame.begin(), frame.end());
    if (const auto *card = std::get_if<wire::Card>(&decoded); card && card->kind == CARD_KIND_FELICA) {
        // An IDm has 8 bytes: the field's last two are given to the block as 0.
        FUZZ_CHECK(card->id[8] == 0 && card->id[9] == 0);
        original[2 + 8] = original[2 + 9] = 0;
    }
    FUZZ_CHECK(encoder.bytes == original);
    return 0;
}
