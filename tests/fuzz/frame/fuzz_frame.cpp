// The page's frames as the panel decodes them, against a plain model of the
// format written from its table (type, size, fields): every frame the model
// takes is decoded to the model's message field by field, every frame it
// refuses is refused with a reason, and every type it does not know is
// passed on as unknown.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

#include "fuzz_check.h"
#include "wire_format.h"

namespace {

// The format, with its numbers as the protocol's table writes them.
wire::Decoded model_decode(std::span<const uint8_t> frame)
{
    if (frame.empty()) return wire::Malformed{"empty"};
    auto refused = wire::Decoded{wire::Malformed{"refused"}};
    size_t size = frame.size();
    switch (frame[0]) {
    case 1: {
        if (size != 35 || frame[33] > 0x3F || frame[34] > 3) return refused;
        wire::TouchState state;
        std::copy_n(frame.begin() + 1, 32, state.cells.begin());
        for (size_t k = 0; k < 6; ++k)
            state.beams[k] = (frame[33] >> k) & 1;
        state.test = frame[34] & 1;
        state.service = frame[34] & 2;
        return state;
    }
    case 2:
        return size == 1 ? wire::Decoded{wire::Coin{}} : refused;
    case 3: {
        // Kind 0 Aime with 10 ID bytes, kind 1 FeliCa with 8 and two zeros.
        if (size != 12 || frame[1] > 1) return refused;
        wire::Card card{frame[1], {}};
        std::copy_n(frame.begin() + 2, frame[1] == 0 ? 10 : 8, card.id.begin());
        return card;
    }
    case 4:
        return size == 1 ? wire::Decoded{wire::CardOff{}} : refused;
    case 5:
        return size == 1 ? wire::Decoded{wire::Scan{}} : refused;
    case 6: {
        if (size != 5) return refused;
        wire::Heartbeat heartbeat;
        std::copy_n(frame.begin() + 1, 4, heartbeat.token.begin());
        return heartbeat;
    }
    case 7:
        return size == 1 ? wire::Decoded{wire::Release{}} : refused;
    }
    return wire::Unknown{frame[0]};
}

// Field by field; a refusal only needs a reason.
struct SameFields {
    const wire::Decoded &model;

    template <typename Message> bool operator()(const Message &decoded) const
    {
        const Message &expected = std::get<Message>(model);
        if constexpr (std::is_same_v<Message, wire::TouchState>) {
            return decoded.cells == expected.cells && decoded.beams == expected.beams &&
                   decoded.test == expected.test && decoded.service == expected.service;
        } else if constexpr (std::is_same_v<Message, wire::Card>) {
            return decoded.kind == expected.kind && decoded.id == expected.id;
        } else if constexpr (std::is_same_v<Message, wire::Heartbeat>) {
            return decoded.token == expected.token;
        } else if constexpr (std::is_same_v<Message, wire::Unknown>) {
            return decoded.type == expected.type;
        } else if constexpr (std::is_same_v<Message, wire::Malformed>) {
            return !decoded.reason.empty();
        } else {
            return true;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> frame(data, size);
    wire::Decoded model = model_decode(frame);
    wire::Decoded decoded = wire::decode(frame);
    FUZZ_CHECK(decoded.index() == model.index());
    FUZZ_CHECK(std::visit(SameFields{model}, decoded));
    return 0;
}
