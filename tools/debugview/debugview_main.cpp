// kestrova-debugview: prints every debugger-output message of the session,
// each line prefixed with the id of the process that sent it, so cardgate's
// log can be read without other software.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "argument_parsing.h"
#include "plain_output.h"
#include "version_option.h"
#include "debug_output_listener.h"
#include "stop_signal.h"

namespace {

const char USAGE[] =
    "Usage: kestrova-debugview [--seconds N]\n"
    "Prints every debugger-output message of this session as \"[PROCESS ID] TEXT\",\n"
    "until Ctrl+C, N seconds (1 to 86400), or (when piped) the end of its input.\n";

long parse_seconds(int argc, char **argv)
{
    if (argc == 1) {
        return 0;
    }
    std::string option = argv[1];
    if (option != "--seconds") {
        throw UsageError("unknown argument \"" + option + "\"");
    }
    if (argc < 3) {
        throw UsageError("--seconds needs a value");
    }
    if (argc > 3) {
        throw UsageError("unexpected \"" + std::string(argv[3]) + "\"");
    }
    return parse_number(argv[2], 1, 86400, "--seconds");
}

// One line per line of the message; the trailing newline is the message's own.
void print_message(const DebugMessage &message)
{
    std::string text = message.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    size_t start = 0;
    do {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::printf("[%lu] %s\n", static_cast<unsigned long>(message.process_id), line.c_str());
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, "kestrova-debugview")) return 0;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    long seconds = 0;
    try {
        seconds = parse_seconds(argc, argv);
    } catch (const UsageError &error) {
        std::fprintf(stderr, "kestrova-debugview: %s\n", error.what());
        return 2;
    }
    try {
        DebugOutputListener listener;
        std::fprintf(stderr, "kestrova-debugview: listening for debugger output\n");
        std::fflush(stderr);
        StopSignal stop(seconds);
        DebugMessage message;
        do {
            while (listener.wait_for_message(message, std::chrono::milliseconds(0))) {
                print_message(message);
            }
        } while (!stop.wait(std::chrono::milliseconds(20)));
        while (listener.wait_for_message(message, std::chrono::milliseconds(0))) {
            print_message(message);
        }
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "kestrova-debugview: %s\n", error.what());
        return 1;
    }
    return 0;
}
