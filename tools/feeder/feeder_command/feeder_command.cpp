#include "feeder_command.h"

#include <algorithm>
#include <map>
#include <optional>

#include "argument_parsing.h"
#include "option_walk.h"

const char FEEDER_USAGE[] =
    "Usage: kestrova-feeder SUBCOMMAND [ARGUMENTS]\n"
    "Writes the shared block " SHARED_BLOCK_NAME " as an input feeder does.\n"
    "\n"
    "  test on|off                 hold or release the test button\n"
    "  service on|off              hold or release the service button\n"
    "  coin [N] [--timeout S]      insert N coins (default 1), each waited for until taken\n"
    "  ir MASK|off                 block beams: bit k of MASK (0 to 0x3F) blocks beam k\n"
    "  slide CELL=P ...            press cells 0 to 31 with pressure P (0 to 255); FIRST-LAST=P for a run\n"
    "  slide off                   lift every cell\n"
    "  sweep                       move a finger across all 32 cells, then lift it\n"
    "  card aime HEX20             hold an Aime card with this 10-byte ID to the reader\n"
    "  card felica HEX16           hold a FeliCa card with this 8-byte IDm to the reader\n"
    "  card off                    take the card away\n"
    "  scan [--timeout S]          ask for one scan from the ID files, waited for until taken\n"
    "  reset                       release everything the feeder holds (buttons, beams, cells, card)\n"
    "  leds                        print the 96 LED bytes the game passed back\n"
    "  show                        decode the whole block\n"
    "  watch [--seconds N]         live view of the block until Ctrl+C (or N seconds)\n"
    "  help                        this text\n"
    "\n"
    "Timeouts default to 5 seconds. Exit status: 0 done, 1 failed (block or timeout), 2 bad command line.\n";

namespace {

constexpr Seconds DEFAULT_TIMEOUT{5};

// The words after the subcommand, taken one by one, with the subcommand's
// own options set apart wherever they stand; messages start with the
// subcommand's name.
class Words {
public:
    Words(std::string subcommand, const std::vector<std::string> &words, std::vector<KnownOption> options)
        : subcommand_(std::move(subcommand))
    {
        try {
            OptionWalk walk(words, std::move(options));
            for (WalkedWord word; walk.next(word);) {
                if (word.is_known_option) {
                    options_[word.text] = word.value;
                } else {
                    words_.push_back(word.text);
                }
            }
        } catch (const UsageError &error) {
            fail(error.what());
        }
    }

    [[noreturn]] void fail(const std::string &message) const { throw UsageError(subcommand_ + ": " + message); }

    // The value of "--name VALUE", when it was given.
    std::optional<std::string> option_value(const std::string &name) const
    {
        auto found = options_.find(name);
        if (found == options_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    long number(const std::string &text, long min, long max, const std::string &what) const
    {
        try {
            return parse_number(text, min, max, what);
        } catch (const UsageError &error) {
            fail(error.what());
        }
    }

    Seconds timeout() const
    {
        std::optional<std::string> value = option_value("--timeout");
        return value ? Seconds(number(*value, 1, 600, "the timeout in seconds")) : DEFAULT_TIMEOUT;
    }

    bool empty() const { return position_ == words_.size(); }

    std::string next(const std::string &what)
    {
        if (empty()) {
            fail("missing " + what);
        }
        const std::string &word = words_[position_++];
        if (word.rfind("--", 0) == 0) {
            fail("unknown option \"" + word + "\"");
        }
        return word;
    }

    void expect_end() const
    {
        if (!empty()) {
            const std::string &word = words_[position_];
            fail(word.rfind("--", 0) == 0 ? "unknown option \"" + word + "\"" : "unexpected \"" + word + "\"");
        }
    }

    std::vector<std::uint8_t> hex(const std::string &text, size_t bytes, const std::string &what) const
    {
        try {
            return parse_hex_bytes(text, bytes, bytes, what);
        } catch (const UsageError &error) {
            fail(error.what());
        }
    }

private:
    std::string subcommand_;
    std::map<std::string, std::string> options_;
    std::vector<std::string> words_;
    size_t position_ = 0;
};

bool on_or_off(Words &words)
{
    std::string state = words.next("on or off");
    words.expect_end();
    if (state != "on" && state != "off") {
        words.fail("expected on or off, got \"" + state + "\"");
    }
    return state == "on";
}

SetCells parse_cells(Words &words)
{
    SetCells command;
    std::string first = words.next("CELL=PRESSURE or off");
    if (first == "off") {
        words.expect_end();
        for (int cell = 0; cell < SHARED_BLOCK_SLIDER_CELLS; ++cell) {
            command.cells.emplace_back(cell, 0);
        }
        return command;
    }
    for (std::string word = first;; word = words.next("CELL=PRESSURE")) {
        size_t equals = word.find('=');
        if (equals == std::string::npos) {
            words.fail("expected CELL=PRESSURE or FIRST-LAST=PRESSURE, got \"" + word + "\"");
        }
        std::string cells = word.substr(0, equals);
        size_t dash = cells.find('-');
        long last_cell = SHARED_BLOCK_SLIDER_CELLS - 1;
        long first_cell = words.number(cells.substr(0, dash), 0, last_cell, "the cell");
        long end_cell = dash == std::string::npos
                            ? first_cell
                            : words.number(cells.substr(dash + 1), first_cell, last_cell, "the last cell of a run");
        auto pressure = static_cast<uint8_t>(words.number(word.substr(equals + 1), 0, 255, "the pressure"));
        for (long cell = first_cell; cell <= end_cell; ++cell) {
            command.cells.emplace_back(static_cast<int>(cell), pressure);
        }
        if (words.empty()) {
            return command;
        }
    }
}

FeederCommand parse_card(Words &words)
{
    std::string kind = words.next("the card kind (aime, felica or off)");
    if (kind == "off") {
        words.expect_end();
        return RemoveCard{};
    }
    if (kind != "aime" && kind != "felica") {
        words.fail("expected aime, felica or off, got \"" + kind + "\"");
    }
    bool aime = kind == "aime";
    std::string digits = words.next(aime ? "the Aime ID (20 hex digits)" : "the FeliCa IDm (16 hex digits)");
    words.expect_end();
    std::vector<uint8_t> id = words.hex(digits, aime ? 10 : 8, aime ? "the Aime ID" : "the FeliCa IDm");
    PresentCard command{static_cast<uint8_t>(aime ? CARD_KIND_AIME : CARD_KIND_FELICA), {}};
    std::copy(id.begin(), id.end(), command.id.begin());
    return command;
}

template <typename Command> Command without_arguments(Words &words)
{
    words.expect_end();
    return Command{};
}

// The options a subcommand takes, each with a value.
std::vector<KnownOption> options_of(const std::string &subcommand)
{
    if (subcommand == "coin" || subcommand == "scan") return {{"--timeout", true}};
    if (subcommand == "watch") return {{"--seconds", true}};
    return {};
}

}  // namespace

FeederCommand parse_feeder_command(const std::vector<std::string> &arguments)
{
    if (arguments.empty()) {
        throw UsageError("no subcommand given; \"kestrova-feeder help\" lists them");
    }
    const std::string &name = arguments[0];
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    Words words(name, rest, options_of(name));

    if (name == "test" || name == "service") {
        return SetButton{name == "test" ? &shared_block::test_pressed : &shared_block::service_pressed,
                         on_or_off(words)};
    }
    if (name == "coin") {
        Seconds timeout = words.timeout();
        long count = words.empty() ? 1 : words.number(words.next("the coin count"), 1, 1000, "the coin count");
        words.expect_end();
        return InsertCoins{count, timeout};
    }
    if (name == "ir") {
        std::string mask = words.next("the beam mask (0 to 0x3F) or off");
        words.expect_end();
        return SetBeams{static_cast<uint8_t>(mask == "off" ? 0 : words.number(mask, 0, 0x3F, "the beam mask"))};
    }
    if (name == "slide") {
        return parse_cells(words);
    }
    if (name == "card") {
        return parse_card(words);
    }
    if (name == "scan") {
        Seconds timeout = words.timeout();
        words.expect_end();
        return RequestScan{timeout};
    }
    if (name == "watch") {
        std::optional<std::string> seconds = words.option_value("--seconds");
        words.expect_end();
        return Watch{seconds ? words.number(*seconds, 1, 86400, "the number of seconds") : 0};
    }
    if (name == "sweep") return without_arguments<Sweep>(words);
    if (name == "reset") return without_arguments<Reset>(words);
    if (name == "leds") return without_arguments<PrintLeds>(words);
    if (name == "show") return without_arguments<Show>(words);
    if (name == "help" || name == "--help" || name == "-h") return without_arguments<Help>(words);
    throw UsageError("unknown subcommand \"" + name + "\"; \"kestrova-feeder help\" lists them");
}
