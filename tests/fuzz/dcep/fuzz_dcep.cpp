// DATA_CHANNEL_OPEN as the panel reads it, both ways: an accepted message
// writes back to exactly its bytes, and an OPEN written from any fields of a
// known channel type is read as those fields.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dcep_message.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> input(data, size);
    if (auto open = dcep::read_open(input)) {
        auto written = dcep::write_open(*open);
        FUZZ_CHECK(std::equal(written.begin(), written.end(), input.begin(), input.end()));
    }
    if (size >= 8) {
        static constexpr uint8_t types[] = {0x00, 0x01, 0x02, 0x80, 0x81, 0x82};
        dcep::Open open;
        open.channel_type = types[data[0] % 6];
        open.priority = static_cast<uint16_t>(data[1] << 8 | data[2]);
        open.reliability = (open.channel_type & 0x7F) == dcep::RELIABLE
                               ? 0
                               : static_cast<uint32_t>(data[3]) << 24 | data[4] << 16 | data[5] << 8 | data[6];
        auto text = input.subspan(8);
        size_t label_size = std::min<size_t>(data[7], text.size());
        open.label.assign(text.begin(), text.begin() + label_size);
        open.protocol.assign(text.begin() + label_size, text.end());
        auto read = dcep::read_open(dcep::write_open(open));
        FUZZ_CHECK(read && *read == open);
    }
    return 0;
}
