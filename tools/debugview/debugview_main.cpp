// kestrova-debugview: prints every debugger-output message of the session,
// each line prefixed with the id of the process that sent it, so cardgate's
// log can be read without other software.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "argument_parsing.h"
#include "option_walk.h"
#include "console_output.h"
#include "version_option.h"
#include "debug_output_listener.h"
#include "plain_output.h"
#include "stop_signal.h"
#include "text.h"
#include "wide_arguments.h"

namespace {

const char PROGRAM[] = "kestrova-debugview";
const char USAGE[] =
    "Usage: kestrova-debugview [--seconds N]\n"
    "Prints every debugger-output message of this session as \"[PROCESS ID] TEXT\",\n"
    "until Ctrl+C, N seconds (1 to 86400), or (when piped) the end of its input.\n";

// Returns 0 when the option is absent, which cannot be confused with a given value because those
// start at 1. A repeated option overrides the earlier one.
long parse_seconds(const std::vector<std::string> &words)
{
    std::optional<std::string> seconds;
    OptionWalk walk(words, {{"--seconds", true}});
    for (WalkedWord word; walk.next(word);) {
        if (word.is_known_option) {
            seconds = word.value;
        } else if (seconds) {
            // A stray word after the option lands here, as in "--seconds 5 x"; one before it gets
            // the longer message below.
            throw UsageError("unexpected \"" + word.text + "\"");
        } else {
            throw UsageError((looks_like_option(word.text) ? "unknown option \"" : "unknown argument \"") +
                             word.text + "\"; the only option is --seconds N");
        }
    }
    return seconds ? parse_number(*seconds, 1, 86400, "--seconds") : 0;
}

// One line per line of the message; the trailing newline is the message's own.
// Programs send their messages in the system's narrow code page.
void print_message(const DebugMessage &message)
{
    // Converted before splitting, so that the line searches work on UTF-8, where a newline byte
    // cannot be part of another character.
    std::string text = utf8_from_ansi(message.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::string prefix = "[" + std::to_string(message.process_id) + "] ";
    std::string lines;
    size_t start = 0;
    // Runs at least once, so an empty message still prints its prefix. From process 12,
    // "a\r\n\r\nb\n" gives "[12] a", "[12] " and "[12] b": inner blank lines stay and trailing
    // ones are gone.
    do {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines += prefix + line + "\n";
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
    // The whole message goes out in one call rather than line by line.
    write_text(stdout, lines);
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, "kestrova-debugview")) return 0;
    std::vector<std::string> words = utf8_arguments(argc, argv);
    // Help is recognised only as the sole argument; beside other words it goes to the option
    // parser.
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        write_text(stdout, USAGE);
        return 0;
    }
    long seconds = 0;
    try {
        seconds = parse_seconds(words);
    } catch (const UsageError &error) {
        complain(PROGRAM, error.what());
        // Exit code 2 means a bad command line, 1 a failure while listening.
        return 2;
    }
    try {
        DebugOutputListener listener;
        // Reported after the listener is constructed, so it does not appear when another viewer
        // holds the events.
        complain(PROGRAM, "listening for debugger output");
        StopSignal stop(seconds);
        DebugMessage message;
        do {
            // Empties the queue without waiting, then pauses up to 20 ms on the stop signal, which
            // bounds how long a new message waits to be printed.
            while (listener.wait_for_message(message, std::chrono::milliseconds(0))) {
                print_message(message);
            }
        } while (!stop.wait(std::chrono::milliseconds(20)));
        // Messages can arrive during the last pause, after the loop's final drain, so the queue is
        // emptied once more.
        while (listener.wait_for_message(message, std::chrono::milliseconds(0))) {
            print_message(message);
        }
    } catch (const std::runtime_error &error) {
        complain(PROGRAM, error.what());
        return 1;
    }
    return 0;
}
