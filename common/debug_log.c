#include "debug_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Text appended since the last flush, always NUL-terminated, never holding a
 * newline between calls. */
static char debug_line[DEBUG_LINE_CAPACITY + 1];

/* Characters in debug_line, which is also the index of its NUL. */
static size_t debug_line_len;

/* Serialises a call's append and flush, so one call's text stays whole. */
static CRITICAL_SECTION debug_lock;

/* Creation state of debug_lock: 0 not created, 1 being created, -1 ready. */
static volatile LONG debug_lock_state;

static void ensure_debug_lock(void)
{
    LONG previous;
    do {
        /* Full barrier: a caller that reads -1 sees the lock complete. */
        previous = InterlockedCompareExchange(&debug_lock_state, 1, 0);
        if (previous == 0) {
            InitializeCriticalSection(&debug_lock);
            InterlockedExchange(&debug_lock_state, -1);
        }
    } while (previous >= 0);
}

static void flush_debug_line(void)
{
    OutputDebugStringA(debug_line);
    debug_line_len = 0;
    debug_line[0] = '\0';
}

enum append_result {
    APPENDED,      /* the whole text is in the line */
    CUT,           /* the text filled the line to capacity and was cut there */
    UNFORMATTABLE  /* e.g. a wide argument the narrow character set cannot hold; nothing kept */
};

/* Formats into the free tail of the line, behind the pending text. */
static enum append_result append_formatted(const char *format, va_list args)
{
    char *tail = debug_line + debug_line_len;
    size_t room = sizeof debug_line - debug_line_len;
    int stored = _vsnprintf_s(tail, room, room - 1, format, args);
    if (stored >= 0) {
        debug_line_len += (size_t)stored;
        return APPENDED;
    }

    /* A negative count means cut or unformattable; what the formatter left
     * in the tail tells which. */
    size_t kept = strnlen(tail, room - 1);
    if (kept == room - 1) {
        debug_line_len += kept;
        debug_line[debug_line_len] = '\0';
        return CUT;
    }
    *tail = '\0';
    return UNFORMATTABLE;
}

void debug_vprint(const char *format, va_list args)
{
    va_list retry;
    va_copy(retry, args);

    ensure_debug_lock();
    EnterCriticalSection(&debug_lock);

    /* Between calls the line holds no newline, so only this call's text can
     * bring one. */
    size_t appended_at = debug_line_len;
    enum append_result result = append_formatted(format, args);
    if (result == CUT && appended_at > 0) {
        /* It did not fit behind the pending text: that text goes out by
         * itself, and the message is formatted again into an empty line. */
        debug_line_len = appended_at;
        debug_line[appended_at] = '\0';
        flush_debug_line();
        appended_at = 0;
        result = append_formatted(format, retry);
    }

    if (debug_line_len + 1 > sizeof debug_line) {
        abort();
    }
    /* A message longer than a whole line goes out at once, cut at capacity,
     * so that the next message starts on an empty line. */
    if (result == CUT || strchr(debug_line + appended_at, '\n') != NULL) {
        flush_debug_line();
    }

    LeaveCriticalSection(&debug_lock);
    va_end(retry);
}

void debug_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    debug_vprint(format, args);
    va_end(args);
}
