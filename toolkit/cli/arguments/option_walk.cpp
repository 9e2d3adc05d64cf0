#include "option_walk.h"

#include <algorithm>
#include <utility>

#include "argument_parsing.h"

OptionWalk::OptionWalk(const std::vector<std::string> &words, std::vector<KnownOption> options)
    : words_(words), options_(std::move(options))
{
}

bool OptionWalk::next(WalkedWord &step)
{
    if (position_ == words_.size()) {
        return false;
    }
    const std::string &word = words_[position_++];
    auto known =
        std::find_if(options_.begin(), options_.end(), [&](const KnownOption &option) { return option.name == word; });
    step = WalkedWord{word, {}, known != options_.end()};
    if (!step.is_known_option) {
        return true;
    }
    // A second value would silently win over the first.
    if (!given_.insert(word).second) {
        throw UsageError(word + " is given twice; give it once");
    }
    if (known->takes_value) {
        if (position_ == words_.size()) {
            throw UsageError(word + " needs a value");
        }
        step.value = words_[position_++];
    }
    return true;
}

bool looks_like_option(std::string_view word)
{
    return word.size() > 1 && word[0] == '-';
}
