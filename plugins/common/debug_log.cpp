#include "debug_log.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "always_assert.h"

namespace {

// Text appended since the last flush, always NUL-terminated, never holding a
// newline between calls.
constinit char debug_line[DEBUG_LINE_CAPACITY + 1] = {};

// Characters in debug_line, which is also the index of its NUL.
constinit size_t debug_line_len = 0;

// Serialises a call's append and flush, so one call's text stays whole.
// Ready as it stands: no call has to create it first.
constinit SRWLOCK debug_lock = SRWLOCK_INIT;

void flush_debug_line()
{
    OutputDebugStringA(debug_line);
    debug_line_len = 0;
    debug_line[0] = '\0';
}

enum class append_result {
    appended,      // the whole text is in the line
    cut,           // the text filled the line to capacity and was cut there
    unformattable  // e.g. a wide argument the narrow character set cannot hold; nothing kept
};

// Formats into the free tail of the line, behind the pending text.
append_result append_formatted(const char *format, va_list args)
{
    char *tail = debug_line + debug_line_len;
    size_t room = sizeof debug_line - debug_line_len;
    int stored = _vsnprintf_s(tail, room, room - 1, format, args);
    if (stored >= 0) {
        debug_line_len += static_cast<size_t>(stored);
        return append_result::appended;
    }

    // A negative count means cut or unformattable; what the formatter left
    // in the tail tells which.
    size_t kept = strnlen(tail, room - 1);
    if (kept == room - 1) {
        debug_line_len += kept;
        debug_line[debug_line_len] = '\0';
        return append_result::cut;
    }
    *tail = '\0';
    return append_result::unformattable;
}

}  // namespace

void debug_vprint(const char *format, va_list args)
{
    va_list retry;
    va_copy(retry, args);

    AcquireSRWLockExclusive(&debug_lock);

    // Between calls the line holds no newline, so only this call's text can
    // bring one.
    size_t appended_at = debug_line_len;
    append_result result = append_formatted(format, args);
    if (result == append_result::cut && appended_at > 0) {
        // It did not fit behind the pending text: that text goes out by
        // itself, and the message is formatted again into an empty line.
        debug_line_len = appended_at;
        debug_line[appended_at] = '\0';
        flush_debug_line();
        appended_at = 0;
        result = append_formatted(format, retry);
    }

    ALWAYS_ASSERT(debug_line_len < sizeof debug_line);
    // A message longer than a whole line goes out at once, cut at capacity,
    // so that the next message starts on an empty line.
    if (result == append_result::cut || strchr(debug_line + appended_at, '\n') != nullptr) {
        flush_debug_line();
    }

    ReleaseSRWLockExclusive(&debug_lock);
    va_end(retry);
}

void debug_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    debug_vprint(format, args);
    va_end(args);
}
