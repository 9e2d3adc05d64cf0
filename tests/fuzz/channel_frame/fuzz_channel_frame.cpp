// The channel's numbered states as the panel reads them, both ways: an
// accepted frame encodes back to its bytes, and every other frame is refused
// with a reason.
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel_frame.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> frame(data, size);
    channel::Decoded decoded = channel::decode(frame);
    if (auto *malformed = std::get_if<wire::Malformed>(&decoded)) {
        FUZZ_CHECK(!malformed->reason.empty());
        return 0;
    }
    const auto &numbered = std::get<channel::NumberedState>(decoded);
    std::array<uint8_t, wire::STATE_SIZE> state{static_cast<uint8_t>(wire::PageMessage::state)};
    std::copy(numbered.state.cells.begin(), numbered.state.cells.end(), state.begin() + 1);
    for (size_t k = 0; k < BEAM_COUNT; ++k)
        state[1 + CELL_COUNT] |= numbered.state.beams[k] << k;
    state[2 + CELL_COUNT] =
        (numbered.state.test ? wire::TEST_BIT : 0) | (numbered.state.service ? wire::SERVICE_BIT : 0);
    auto encoded = channel::encode(numbered.sequence, numbered.page_ms, state);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), frame.begin(), frame.end()));
    return 0;
}
