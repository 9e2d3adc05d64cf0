/* cardgate's log: printf-style text, line-buffered, to the Windows debugger
 * output. A line may be built by several calls; it goes out, as one
 * debugger-output message, in the call that brings its newline. Any thread
 * may log. */
#ifndef KESTROVA_DEBUG_LOG_H
#define KESTROVA_DEBUG_LOG_H

#include <stdarg.h>
#include <stddef.h>

/* Capacity of a pending line, not counting its terminating NUL. */
inline constexpr size_t DEBUG_LINE_CAPACITY = 16383;

/* The Windows runtime's printf formats the messages: the compiler checks each
 * format against the conversions that runtime knows (no %zu, %hhu, ...). */
#if defined(__GNUC__)
#define DEBUG_PRINT_FORMAT __attribute__((format(ms_printf, 1, 2)))
#else
#define DEBUG_PRINT_FORMAT
#endif

void debug_print(const char *format, ...) DEBUG_PRINT_FORMAT;
void debug_vprint(const char *format, va_list args);

#endif
