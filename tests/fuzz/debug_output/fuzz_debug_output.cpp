// The debugger output's shared buffer, written by any process, as the
// listener reads it and the viewer shows it. The first input byte picks the
// check; the rest is the buffer (cut or padded to its size) or a queue's run.
//  - read: the text is the bytes up to the first NUL or the buffer's end,
//    and the process id the first four bytes;
//  - shown: every line is headed by the claimed id and carries no byte a
//    console obeys (only tab stays, '\n' ends each line), no C1 control, and
//    each printable ASCII byte of the text in order;
//  - queue: against a plain model (every message pushed, in order), pops
//    give the newest `capacity` messages oldest first, the older dropped
//    and counted.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debug_message_queue.h"
#include "fuzz_check.h"
#include "shown_message.h"

namespace {

void check_read(std::string_view bytes)
{
    std::array<char, DEBUG_BUFFER_BYTES> buffer{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
    DebugMessage message = read_debug_buffer(buffer);
    std::string_view text(buffer.data() + 4, buffer.size() - 4);
    text = text.substr(0, text.find('\0'));
    FUZZ_CHECK(message.text == text);
    FUZZ_CHECK(message.text.size() <= DEBUG_MESSAGE_MOST_BYTES);
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i)
        id |= uint32_t(static_cast<unsigned char>(buffer[i])) << (8 * i);
    FUZZ_CHECK(message.process_id == id);
}

void check_shown(std::string_view bytes)
{
    DebugMessage message{0x12345678, std::string(bytes)};
    std::string shown = shown_message(message);
    std::string head = claimed_process_head(message.process_id);
    FUZZ_CHECK(!shown.empty() && shown.back() == '\n');
    std::string printable;
    for (size_t start = 0; start < shown.size();) {
        size_t end = shown.find('\n', start);
        std::string_view line(shown.data() + start, end - start);
        FUZZ_CHECK(line.starts_with(head));
        line.remove_prefix(head.size());
        for (size_t i = 0; i < line.size(); ++i) {
            auto byte = static_cast<unsigned char>(line[i]);
            FUZZ_CHECK(byte >= 0x20 || byte == '\t');
            FUZZ_CHECK(byte != 0x7F);
            FUZZ_CHECK(!(byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                         static_cast<unsigned char>(line[i + 1]) <= 0x9F));
        }
        printable += line;
        start = end + 1;
    }
    // The text's printable ASCII survives, in order, among the escapes.
    auto it = printable.begin();
    for (char c : bytes) {
        if (c < 0x20 || c > 0x7E) continue;
        it = std::find(it, printable.end(), c);
        FUZZ_CHECK(it != printable.end());
        ++it;
    }
}

// Each byte: below 0xC0 pushes a message numbered by its order, above pops.
void check_queue(std::string_view bytes)
{
    if (bytes.empty()) return;
    size_t capacity = 1 + static_cast<unsigned char>(bytes[0]) % 8;
    DebugMessageQueue queue(capacity);
    std::vector<uint32_t> model;  // every message pushed
    size_t next_out = 0, pushed = 0, dropped = 0;
    for (char c : bytes.substr(1)) {
        if (static_cast<unsigned char>(c) < 0xC0) {
            queue.push({static_cast<uint32_t>(pushed), std::string(1, c)});
            model.push_back(static_cast<uint32_t>(pushed++));
            if (model.size() - next_out > capacity) {
                ++next_out;
                ++dropped;
            }
        } else {
            DebugMessage message;
            bool taken = queue.pop(message);
            FUZZ_CHECK(taken == (next_out < model.size()));
            if (taken) FUZZ_CHECK(message.process_id == model[next_out++]);
        }
        FUZZ_CHECK(queue.size() == model.size() - next_out);
        FUZZ_CHECK(queue.size() <= capacity);
        FUZZ_CHECK(queue.dropped() == dropped);
    }
    size_t popped = 0;
    for (DebugMessage message; queue.pop(message);)
        ++popped;
    FUZZ_CHECK(popped == model.size() - next_out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        check_read(bytes);
        break;
    case 1:
        check_shown(bytes);
        break;
    default:
        check_queue(bytes);
        break;
    }
    return 0;
}
