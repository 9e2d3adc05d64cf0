// The tools' output: text kept as UTF-8 inside, written so that the reader
// sees the same characters. A console gets UTF-16 (it shows it in its own
// font and encoding); output redirected from a console goes in the console's
// code page, as a Windows console program's does; output of a program with no
// console at all (scripts, tests, Wine run from a pipe) stays UTF-8.
#pragma once

#include <cstdio>
#include <string_view>

// Writes `text` to standard output or standard error and flushes it.
void write_text(std::FILE *stream, std::string_view text);

// Writes `line` and a line end to standard output and flushes it, so a
// script reading through a pipe sees each event as it happens.
void say(std::string_view line);

// "PROGRAM: MESSAGE" and a line end on standard error.
void complain(std::string_view program, std::string_view message);
