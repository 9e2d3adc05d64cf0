// The feeder's command line, one word per line of the input, against a plain
// model of its grammar: every command line the model takes gives the model's
// command with every value as the model reads it, every one it refuses gives
// a UsageError with a message. Numbers and hex IDs are read by the argument
// parsers, which their own target checks against their own model.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "argument_parsing.h"
#include "feeder_command.h"
#include "fuzz_check.h"

namespace {

// Cuts the text at each '\n'. "coin\n3\n" gives two words, since a final newline adds no empty
// word, while "a\n\nb" keeps the empty word in the middle. Empty text gives no words at all.
std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        size_t end = text.find('\n');
        words.emplace_back(text.substr(0, end));
        // Without the npos case, end + 1 would wrap to 0, nothing would be removed and the loop
        // would never end on a last line that has no newline.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return words;
}

// Turns the parser's UsageError into nullopt, so the model can refuse a command line by a plain
// return. Both bounds are inclusive.
std::optional<long> number(const std::string &text, long min, long max)
{
    try {
        return parse_number(text, min, max, "n");
    } catch (const UsageError &) {
        return std::nullopt;
    }
}

// Works in two passes: the first sets the option's value apart from the plain words, the second
// judges the plain words by command. nullopt means the command line is refused; which rule refused
// it is not kept.
std::optional<FeederCommand> model_parse(const std::vector<std::string> &words)
{
    if (words.empty()) return std::nullopt;
    const std::string &name = words[0];
    // A command has at most one option. With an empty option, the loop below refuses every later
    // word that starts with "--"; the command name "--help" escapes this because the loop starts
    // at word 1.
    std::string option = name == "coin" || name == "scan" ? "--timeout" : name == "watch" ? "--seconds" : "";
    std::optional<std::string> value;
    std::vector<std::string> plain;
    for (size_t i = 1; i < words.size(); ++i) {
        if (!option.empty() && words[i] == option) {
            // Refuses a repeated option, and one that is the last word and so has no value.
            if (value || i + 1 == words.size()) return std::nullopt;
            // Takes the next word whatever it looks like, so "--timeout --timeout" is refused
            // later, as a bad number.
            value = words[++i];
        } else if (words[i].starts_with("--")) {
            return std::nullopt;
        } else {
            plain.push_back(words[i]);
        }
    }
    size_t count = plain.size();
    Seconds timeout{5};
    if (value && option == "--timeout") {
        auto seconds = number(*value, 1, 600);
        if (!seconds) return std::nullopt;
        timeout = Seconds(*seconds);
    }

    if (name == "test" || name == "service") {
        if (count != 1 || (plain[0] != "on" && plain[0] != "off")) return std::nullopt;
        return SetButton{name == "test" ? &shared_block::test_pressed : &shared_block::service_pressed,
                         plain[0] == "on"};
    }
    if (name == "coin") {
        if (count > 1) return std::nullopt;
        // No count means one coin, but a written 0 is refused.
        auto coins = count == 0 ? std::optional<long>(1) : number(plain[0], 1, 1000);
        if (!coins) return std::nullopt;
        return InsertCoins{*coins, timeout};
    }
    if (name == "ir") {
        if (count != 1) return std::nullopt;
        auto mask = plain[0] == "off" ? std::optional<long>(0) : number(plain[0], 0, 0x3F);
        if (!mask) return std::nullopt;
        return SetBeams{static_cast<uint8_t>(*mask)};
    }
    if (name == "slide") {
        SetCells cells;
        // Only a lone "off" releases all 32 cells. Beside other words it reaches the loop below
        // and is refused for having no '='.
        if (count == 1 && plain[0] == "off") {
            for (int cell = 0; cell < 32; ++cell)
                cells.cells.emplace_back(cell, 0);
            return cells;
        }
        if (count == 0) return std::nullopt;
        for (const std::string &word : plain) {
            size_t equals = word.find('=');
            if (equals == std::string::npos) return std::nullopt;
            std::string run = word.substr(0, equals);
            size_t dash = run.find('-');
            auto first = number(run.substr(0, dash), 0, 31);
            if (!first) return std::nullopt;
            // The lower bound is *first, so "5-3=10" is refused while "5-5=10" sets one cell.
            // "0-2=255" adds cells 0, 1 and 2 at 255. Words that overlap add a cell again, and the
            // comparison sees both entries in order.
            auto last = dash == std::string::npos ? first : number(run.substr(dash + 1), *first, 31);
            auto pressure = number(word.substr(equals + 1), 0, 255);
            if (!last || !pressure) return std::nullopt;
            for (long cell = *first; cell <= *last; ++cell)
                cells.cells.emplace_back(static_cast<int>(cell), static_cast<uint8_t>(*pressure));
        }
        return cells;
    }
    if (name == "card") {
        if (count == 1 && plain[0] == "off") return RemoveCard{};
        if (count != 2 || (plain[0] != "aime" && plain[0] != "felica")) return std::nullopt;
        bool aime = plain[0] == "aime";
        std::vector<uint8_t> id;
        try {
            // Equal bounds demand an exact length: 20 hex digits for aime, 16 for felica.
            id = parse_hex_bytes(plain[1], aime ? 10 : 8, aime ? 10 : 8, "id");
        } catch (const UsageError &) {
            return std::nullopt;
        }
        // The id starts as zeros, so a felica card's bytes after the eighth stay zero.
        PresentCard card{static_cast<uint8_t>(aime ? 0 : 1), {}};
        for (size_t i = 0; i < id.size(); ++i)
            card.id[i] = id[i];
        return card;
    }
    if (count != 0) return std::nullopt;
    if (name == "scan") return RequestScan{timeout};
    if (name == "watch") {
        // 0 stands for no --seconds given; it can't be confused with a written value, because
        // those start at 1.
        auto seconds = value ? number(*value, 1, 86400) : std::optional<long>(0);
        if (!seconds) return std::nullopt;
        return Watch{*seconds};
    }
    if (name == "sweep") return Sweep{};
    if (name == "reset") return Reset{};
    if (name == "leds") return PrintLeds{};
    if (name == "show") return Show{};
    if (name == "help" || name == "--help" || name == "-h") return Help{};
    return std::nullopt;
}

// Every value of the command, as the model reads it.
struct SameValues {
    const FeederCommand &model;

    // std::get throws when the model holds another type, so the indexes must be compared before
    // this is visited.
    template <typename Command> bool operator()(const Command &parsed) const
    {
        const Command &expected = std::get<Command>(model);
        if constexpr (std::is_same_v<Command, SetButton>) {
            return parsed.button == expected.button && parsed.held == expected.held;
        } else if constexpr (std::is_same_v<Command, InsertCoins>) {
            return parsed.count == expected.count && parsed.timeout == expected.timeout;
        } else if constexpr (std::is_same_v<Command, SetBeams>) {
            return parsed.mask == expected.mask;
        } else if constexpr (std::is_same_v<Command, SetCells>) {
            return parsed.cells == expected.cells;
        } else if constexpr (std::is_same_v<Command, PresentCard>) {
            return parsed.kind == expected.kind && parsed.id == expected.id;
        } else if constexpr (std::is_same_v<Command, RequestScan>) {
            return parsed.timeout == expected.timeout;
        } else if constexpr (std::is_same_v<Command, Watch>) {
            return parsed.seconds == expected.seconds;
        } else {
            // The remaining commands carry no values, so having the same type is enough.
            return true;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words = words_of(std::string_view(reinterpret_cast<const char *>(data), size));
    std::optional<FeederCommand> model = model_parse(words);
    try {
        FeederCommand command = parse_feeder_command(words);
        // Must pass before the model is dereferenced below. A failed check aborts rather than
        // throws, so the handler can't swallow it.
        FUZZ_CHECK(model.has_value());
        FUZZ_CHECK(command.index() == model->index());
        FUZZ_CHECK(std::visit(SameValues{*model}, command));
    } catch (const UsageError &error) {
        FUZZ_CHECK(!model.has_value());
        FUZZ_CHECK(error.what()[0] != '\0');
    }
    return 0;
}
