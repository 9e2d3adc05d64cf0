// The one walk over the tools' command-line words: it knows which options
// take a value and refuses an option given twice, with the same messages in
// every tool. What an option means, and what to say about any other word,
// stays with each tool.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

// An option a tool knows: its name as typed ("--port", "-h"), and whether
// the next word is its value.
struct KnownOption {
    std::string_view name;
    bool takes_value = false;
};

// One step of the walk: a known option with its value (empty for one that
// takes none), or any other word as it stands, with `is_known_option` false.
struct WalkedWord {
    std::string text;
    std::string value;
    bool is_known_option = false;
};

// Takes the words in order, one step per next(). Throws UsageError
// "NAME is given twice; give it once" at the second of two equal known
// options, and "NAME needs a value" for a valued one at the end. The word
// after a valued option is its value, whatever it looks like.
class OptionWalk {
public:
    OptionWalk(const std::vector<std::string> &words, std::vector<KnownOption> options);

    // False when every word has been taken; otherwise fills `step`.
    bool next(WalkedWord &step);

private:
    const std::vector<std::string> &words_;
    std::vector<KnownOption> options_;
    std::set<std::string, std::less<>> given_;
    size_t position_ = 0;
};

// A word that reads as an option: a dash and at least one more character.
bool looks_like_option(std::string_view word);
