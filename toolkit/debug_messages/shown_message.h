// A message as the viewer prints it: one console line per line of the text,
// each headed by the process id the writer claims, with every byte that a
// console would obey instead of showing (escape sequences, bell, backspace,
// a bare carriage return, C1 controls) written out as \xHH or \u00HH, so a
// writer can neither clear, retitle nor overwrite the viewer's console.
#pragma once

#include <string>
#include <string_view>

#include "debug_message.h"

// The head of each line: "[pid 1234?] ".
std::string claimed_process_head(uint32_t process_id);

// The text with its control characters escaped; tab stays a tab.
std::string escaped_controls(std::string_view text);

// The lines as the viewer prints them, each ending with '\n'. Line ends
// ("\n" or "\r\n") part the lines; those at the end of the text are the
// message's own and make no empty line.
std::string shown_message(const DebugMessage &message);
