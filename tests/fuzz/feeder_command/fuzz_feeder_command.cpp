// The feeder's command line, one word per line of the input: any words give
// a command or a UsageError, never another failure, and a command holds only
// what the block can take (cells 0 to 31, beams 0 to 5, a card kind the
// plug-ins know with an ID of its own length, counts and timeouts in range).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "argument_parsing.h"
#include "feeder_command.h"
#include "fuzz_check.h"

namespace {

std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        size_t end = text.find('\n');
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return words;
}

struct CommandCheck {
    void operator()(const SetButton &button)
    {
        FUZZ_CHECK(button.button == &shared_block::test_pressed || button.button == &shared_block::service_pressed);
    }
    void operator()(const InsertCoins &coins)
    {
        FUZZ_CHECK(coins.count >= 1 && coins.count <= 1000);
        FUZZ_CHECK(coins.timeout.count() >= 1 && coins.timeout.count() <= 600);
    }
    void operator()(const SetBeams &beams) { FUZZ_CHECK((beams.mask & ~0x3F) == 0); }
    void operator()(const SetCells &cells)
    {
        FUZZ_CHECK(!cells.cells.empty());
        for (const auto &[cell, pressure] : cells.cells)
            FUZZ_CHECK(cell >= 0 && cell < SHARED_BLOCK_SLIDER_CELLS);
    }
    void operator()(const PresentCard &card)
    {
        FUZZ_CHECK(card.kind == CARD_KIND_AIME || card.kind == CARD_KIND_FELICA);
        if (card.kind == CARD_KIND_FELICA) FUZZ_CHECK(card.id[8] == 0 && card.id[9] == 0);
    }
    void operator()(const RequestScan &scan) { FUZZ_CHECK(scan.timeout.count() >= 1 && scan.timeout.count() <= 600); }
    void operator()(const Watch &watch) { FUZZ_CHECK(watch.seconds >= 0 && watch.seconds <= 86400); }
    void operator()(const auto &) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words = words_of(std::string_view(reinterpret_cast<const char *>(data), size));
    try {
        std::visit(CommandCheck{}, parse_feeder_command(words));
    } catch (const UsageError &error) {
        FUZZ_CHECK(error.what()[0] != '\0');
    }
    return 0;
}
