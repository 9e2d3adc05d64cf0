/*
 * Turns an error code from the WebSocket library into a phrase for the console: first the test for
 * a violation, then the wording.
 */
#include "protocol_violations.h"

namespace {

const char *violation_name(const beast::error_code &code)
{
    using error = websocket::error;
    if (code == error::bad_unmasked_frame) return "an unmasked frame";
    if (code == error::bad_masked_frame) return "a masked frame from a server";
    if (code == error::bad_reserved_bits) return "reserved bits set";
    if (code == error::bad_opcode) return "a reserved opcode";
    if (code == error::bad_data_frame) return "a new message inside a fragmented one";
    if (code == error::bad_continuation) return "a continuation with no message to continue";
    if (code == error::bad_control_fragment) return "a fragmented control frame";
    if (code == error::bad_control_size) return "a control frame over 125 bytes";
    if (code == error::bad_size) return "a frame length in a wrong encoding";
    if (code == error::bad_frame_payload) return "text that is not UTF-8";
    if (code == error::bad_close_code) return "a close frame with a close code no one may send";
    if (code == error::bad_close_size) return "a close frame of one byte";
    if (code == error::bad_close_payload) return "a close frame whose reason is not UTF-8";
    // Null says only that there is no phrase here; protocol_violation then uses the library's own
    // message.
    return nullptr;
}

}  // namespace

std::optional<std::string> protocol_violation(const beast::error_code &error)
{
    // This compares with an error condition, which matches a whole group of error codes. An
    // ordinary close or a lost TCP connection is outside the group and gives nullopt, so callers
    // can pass in whatever error a read ended with.
    if (error != websocket::condition::protocol_violation) {
        return std::nullopt;
    }
    const char *name = violation_name(error);
    return "a frame that breaks the WebSocket protocol: " + std::string(name ? name : error.message());
}
