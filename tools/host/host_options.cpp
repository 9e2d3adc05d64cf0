#include "host_options.h"

#include "argument_parsing.h"
#include "option_walk.h"

#ifdef _WIN64
const char HOST_NAME[] = "kestrova-host64";
#else
const char HOST_NAME[] = "kestrova-host32";
#endif

std::string host_usage()
{
    return std::string("Usage: ") + HOST_NAME +
           " [--live] [--leds PATTERN] [--seconds N] PLUGIN.dll\n"
           "Loads a plug-in as the host loader does and prints what the game would receive:\n"
           "buttons, beams, coins and slider for a game I/O plug-in (deckgate), every card\n"
           "for a card-reader plug-in (cardgate). It runs in .\\segatools.ini's folder, the\n"
           "working directory, until Ctrl+C, N seconds, or (when piped) the end of its input.\n"
           "\n"
           "  --live            a live view, redrawn in place, instead of a line per change\n"
           "  --leds PATTERN    game I/O only: pass LED data to the plug-in on every poll;\n"
           "                    \"ramp\" (byte i is i) or 1 to 96 hex bytes, repeated\n"
           "  --seconds N       stop after N seconds (1 to 86400)\n"
           "\n"
           "A 32-bit plug-in needs kestrova-host32, a 64-bit one kestrova-host64.\n";
}

// "ramp" is tested first, so it never reaches the hex parser. Otherwise the bytes repeat until the
// array is full: "FF0000" puts FF at 0, 3, 6 and so on up to 93. A length that does not divide 96
// is cut off at the end, so with 5 bytes the last repeat supplies just its first one.
std::array<uint8_t, SHARED_BLOCK_LED_BYTES> parse_led_pattern(const std::string &pattern)
{
    std::array<uint8_t, SHARED_BLOCK_LED_BYTES> leds{};
    if (pattern == "ramp") {
        for (size_t i = 0; i < leds.size(); ++i) {
            leds[i] = static_cast<uint8_t>(i);
        }
        return leds;
    }
    std::vector<uint8_t> unit = parse_hex_bytes(pattern, 1, SHARED_BLOCK_LED_BYTES, "--leds: the pattern");
    for (size_t i = 0; i < leds.size(); ++i) {
        // The minimum of 1 byte asked for above keeps this from dividing by zero.
        leds[i] = unit[i % unit.size()];
    }
    return leds;
}

HostOptions parse_host_options(const std::vector<std::string> &words)
{
    HostOptions options;
    // `true` marks the options that take a value.
    OptionWalk walk(words, {{"--help"}, {"-h"}, {"--live"}, {"--leds", true}, {"--seconds", true}});
    for (WalkedWord word; walk.next(word);) {
        if (word.text == "--help" || word.text == "-h") {
            // The walk goes on after --help, so an unknown option later in the line is still an
            // error.
            options.help = true;
        } else if (word.text == "--live") {
            options.live = true;
        } else if (word.text == "--leds") {
            options.leds = parse_led_pattern(word.value);
        } else if (word.text == "--seconds") {
            // Starting at 1 keeps 0 free to mean "runs until stopped".
            options.seconds = parse_number(word.value, 1, 86400, "--seconds");
        } else if (looks_like_option(word.text)) {
            throw UsageError("unknown option \"" + word.text +
                             "\"; the options are --live, --leds, --seconds and --help");
        } else if (!options.plugin_path.empty()) {
            throw UsageError("one plug-in at a time: got \"" + options.plugin_path + "\" and \"" + word.text + "\"");
        } else {
            options.plugin_path = word.text;
        }
    }
    // Checked after the walk, because --help may stand anywhere and lifts the need for a path.
    if (options.plugin_path.empty() && !options.help) {
        throw UsageError("no plug-in DLL given");
    }
    return options;
}
