/* Precondition checks that stay on in release builds.
 *
 * A failed check names the expression, the source file and the line on
 * standard error and on the debugger output, then ends the process at once,
 * with no dialog box that would leave an unattended cabinet frozen. */
#ifndef KESTROVA_ALWAYS_ASSERT_H
#define KESTROVA_ALWAYS_ASSERT_H

/* Exit code of a process ended by a failed check, the same as abort's. */
inline constexpr int ALWAYS_ASSERT_EXIT_CODE = 3;

void always_assert_failed(const char *expression, const char *file, int line);

/* A macro, because the message quotes the expression as written. */
#define ALWAYS_ASSERT(expression) ((expression) ? (void)0 : always_assert_failed(#expression, __FILE__, __LINE__))

#endif
