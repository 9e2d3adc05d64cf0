#include "card_reader_session.h"

#include <chrono>

#include "performance_clock.h"
#include "host_interface.h"
#include "interface_functions.h"
#include "host_output.h"
#include "stop_signal.h"
#include "terminal_view.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds POLL_INTERVAL{16};
constexpr milliseconds LIVE_REFRESH{50};

}  // namespace

int run_card_reader(const PluginFile &plugin, const HostOptions &options)
{
    CardReaderFunctions reader = bind_card_reader(plugin.module());

    say(version_line(plugin.name(), "card-reader", reader.get_api_version(), AIME_IO_API_VERSION));
    say("aime_io_init: " + hresult_text(reader.init()));
    say("ready");

    StopSignal stop(options.seconds);
    TerminalView view;
    unsigned long polls = 0, polls_with_card = 0;
    std::string last_card = "none", last_seen = "none";
    auto last_draw = BoardClock::now() - LIVE_REFRESH;
    do {
        HRESULT polled = reader.poll(0);
        uint8_t aime_id[AIME_ID_BYTES];
        uint64_t idm = 0;
        std::string card = "none";
        if (polled < 0) {
            card = "poll failed: " + hresult_text(polled);
        } else if (reader.get_aime_id(0, aime_id, sizeof aime_id) == S_OK) {
            card = "Aime " + hex_text(aime_id, sizeof aime_id);
        } else if (reader.get_felica_id(0, &idm) == S_OK) {
            char text[32];
            std::snprintf(text, sizeof text, "FeliCa IDm %016llX", static_cast<unsigned long long>(idm));
            card = text;
        }
        ++polls;
        bool has_card = card.rfind("Aime", 0) == 0 || card.rfind("FeliCa", 0) == 0;
        polls_with_card += has_card;
        if (card != last_card) {
            // The reader's light: green while a card is read.
            reader.led_set_color(0, 0, has_card ? 255 : 0, 0);
            if (!options.live) {
                say("card: " + card);
            }
            if (has_card) {
                last_seen = card;
            }
            last_card = card;
        }
        auto now = BoardClock::now();
        if (options.live && now - last_draw >= LIVE_REFRESH) {
            view.draw({plugin.name() + "   polls " + std::to_string(polls) + "   (Ctrl+C to stop)",
                       "card now   " + card, "last card  " + last_seen});
            last_draw = now;
        }
    } while (!stop.wait(POLL_INTERVAL));

    say("stopped after " + std::to_string(polls) + " polls, " + std::to_string(polls_with_card) +
        " of them with a card");
    return 0;
}
