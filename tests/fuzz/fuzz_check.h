// A property every fuzz input must keep: when it does not, the expression,
// file and line go to stderr and the process aborts, which libFuzzer reports
// as a failure and keeps the input for.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(expression)                                                                                         \
    do {                                                                                                               \
        if (!(expression)) {                                                                                           \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #expression, __FILE__, __LINE__);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
