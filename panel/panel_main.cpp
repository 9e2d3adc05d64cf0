// kestrova-panel: the input feeder players play with. It holds the shared
// block while it runs and turns touches on a phone, a tablet or a touch
// screen into it, and shows the game's slider LEDs back on that page.
//
// wmain reads like the panel's life: parse what was asked, set up (claim
// the PC's one panel, the code, the block, the port), run until told to
// stop, and report what was counted. Which thread does what: panel_server.h.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "argument_parsing.h"
#include "block_mapping.h"
#include "board_timer.h"
#include "browser_open.h"
#include "console_close.h"
#include "console_keys.h"
#include "console_output.h"
#include "input_activity.h"
#include "input_board.h"
#include "key_layout_choice.h"
#include "keyboard_source.h"
#include "left_held.h"
#include "local_addresses.h"
#include "pairing_code.h"
#include "panel_options.h"
#include "panel_server.h"
#include "phone_offer.h"
#include "plain_output.h"
#include "program_folder.h"
#include "running_panel.h"
#include "socket_error_text.h"
#include "stop_signal.h"
#include "text.h"
#include "version_option.h"
#include "wide_arguments.h"

namespace {

constexpr char PROGRAM[] = "kestrova-panel";

// What the player asked for, read whole before anything is held.
struct Choices {
    PanelOptions options;
    KeyLayoutChoice keys;
};

// Everything the running panel holds, in the order it is taken; let go of
// in the reverse order.
struct Panel {
    std::optional<RunningPanelClaim> claim;
    std::string code_origin;
    std::optional<BlockMapping> mapping;
    std::string left_held;  // what a previous feeder left held, in words
    std::optional<InputBoard> board;
    net::io_context io{1};
    std::optional<BoardTimer> board_timer;
    std::optional<PanelServer> server;
    std::string keys_summary;  // how regularly the keys were sampled, once stopped
};

// The addresses and URLs a player can use, the LAN ones first; with `open`,
// the pairing page opened in this PC's browser.
void offer_to_phones(const PanelServer &server, const PanelOptions &options, const std::string &code_origin, bool open)
{
    LocalAddresses found = options.bind_address == "0.0.0.0" ? lan_addresses() : LocalAddresses{};
    PhoneOffer offer =
        phone_offer(options.bind_address, server.port(), server.pairing_code(), found, code_origin, options.remember);
    for (const std::string &line : offer.lines)
        say(line);
    if (!open) {
        say("on this PC, or start the panel with --open.");
        return;
    }
    std::string failure = open_in_browser(offer.pairing_url);
    if (failure.empty()) {
        say("on this PC (handed to the default browser; if no window opens, open it by hand).");
    } else {
        say("on this PC: could not open a browser (" + failure + "); open this address by hand:");
        say("  " + offer.pairing_url);
    }
}

// Where the code comes from, for the console's first lines.
std::string remembered_origin(const RememberedCode &remembered, const std::filesystem::path &file)
{
    std::string where = utf8_from_wide(file.wstring());
    if (remembered.from_another_panel) {
        return "the code another panel drew into " + where + " at the same moment; --new-code draws a new one";
    }
    return (remembered.drawn ? "a new code, remembered in " : "the code remembered in ") + where +
           "; --new-code draws a new one";
}

// The owner's N key: every controller goes, and only a new code pairs.
void draw_new_code(PanelServer &server, const PanelOptions &options)
{
    std::string code_origin = "a new code drawn at the console";
    std::string code;
    try {
        if (options.remember) {
            std::filesystem::path file = running_program_folder() / REMEMBERED_CODE_FILE_NAME;
            RememberedCode remembered = remembered_pairing_code(file, true);
            code = remembered.code;
            code_origin = remembered.from_another_panel
                              ? remembered_origin(remembered, file)
                              : code_origin + ", remembered in " + utf8_from_wide(file.wstring());
        } else {
            code = new_pairing_code();
        }
    } catch (const std::exception &error) {
        complain(PROGRAM, std::string(error.what()) + "; the old code stays");
        return;
    }
    server.change_pairing_code(code);
    say("dropped every controller, and everything they held was released; only the new code pairs now");
    offer_to_phones(server, options, code_origin, false);
}

// Parse: the command line and the key layout. An exit code when the panel
// stops here (help, a bad option, a layout that cannot be read whole).
std::optional<int> parse(int argc, wchar_t **argv, Choices &choices)
{
    try {
        choices.options = parse_panel_options(utf8_arguments(argc, argv));
    } catch (const UsageError &error) {
        complain(PROGRAM, error.what());
        return 2;
    }
    if (choices.options.help) {
        std::fputs(PANEL_USAGE, stdout);
        return 0;
    }
    try {
        choices.keys = choose_key_layout(choices.options.keys, running_program_folder());
    } catch (const KeyLayoutError &error) {
        complain(PROGRAM, error.what());
        complain(PROGRAM, "not starting with half a layout: fix the file, or start with --keys off");
        return 2;
    }
    return std::nullopt;
}

std::string other_panel_text(const RunningPanelClaim &claim)
{
    std::string port =
        claim.other_port() != 0 ? "port " + std::to_string(claim.other_port()) : "it has not opened its port yet";
    return "another kestrova-panel runs on this PC (process " + std::to_string(claim.other_process()) + ", " + port +
           ")";
}

// The PC's one panel: false, said why, when this one must not start.
bool claim_the_panel(Panel &panel, const PanelOptions &options)
{
    panel.claim.emplace();
    switch (panel.claim->outcome()) {
    case RunningPanelClaim::Outcome::claimed:
        return true;
    case RunningPanelClaim::Outcome::another_runs:
        if (options.second_panel) {
            say(other_panel_text(*panel.claim) + "; starting beside it, as --second-panel asks: both write the block");
            return true;
        }
        complain(PROGRAM, other_panel_text(*panel.claim) +
                              ": one panel writes the block, so this one does not start; use that one, stop it first, "
                              "or start this one with --second-panel to run both");
        return false;
    case RunningPanelClaim::Outcome::failed:
        break;
    }
    std::string taken = "cannot tell whether another panel runs: the name " + utf8_from_wide(RUNNING_PANEL_NAME) +
                        " is not a panel's (Windows error " + std::to_string(panel.claim->error()) + ")";
    if (options.second_panel) {
        say(taken + "; starting anyway, as --second-panel asks");
        return true;
    }
    complain(PROGRAM, taken + "; start with --second-panel to start anyway");
    return false;
}

// The pairing code: new for this run, or the remembered one.
bool choose_code(Panel &panel, const PanelOptions &options, PanelSettings &settings)
{
    panel.code_origin = "the code is new for each run";
    try {
        if (options.remember) {
            std::filesystem::path file = running_program_folder() / REMEMBERED_CODE_FILE_NAME;
            // Beside another panel, which took its code before it named its
            // port, the remembered code may be that panel's: it is kept.
            bool beside_another = panel.claim->outcome() == RunningPanelClaim::Outcome::another_runs;
            RememberedCode remembered = remembered_pairing_code(file, options.new_code && !beside_another);
            settings.pairing_code = remembered.code;
            panel.code_origin = remembered_origin(remembered, file);
            if (options.new_code && beside_another && !remembered.drawn) {
                panel.code_origin = "the code remembered in " + utf8_from_wide(file.wstring()) +
                                    ", not a new one: another panel runs, and may use it";
            }
        } else {
            settings.pairing_code = new_pairing_code();
        }
    } catch (const RememberedCodeError &error) {
        complain(PROGRAM, error.what());
        return false;
    } catch (const std::exception &error) {
        complain(PROGRAM, std::string(error.what()) + "; not starting without a safe pairing code");
        return false;
    }
    return true;
}

// Set up: everything the panel holds while it runs, then its first lines.
// An exit code when it cannot start.
std::optional<int> set_up(const Choices &choices, Panel &panel)
{
    const PanelOptions &options = choices.options;
    if (!claim_the_panel(panel, options)) return 1;
    PanelSettings settings;
    settings.bind_address = net::ip::make_address_v4(options.bind_address);
    settings.port = options.port;
    settings.controllers = options.controllers;
    settings.code_kept = options.remember;
    if (!choose_code(panel, options, settings)) return 1;
    try {
        panel.mapping.emplace();
    } catch (const std::exception &error) {
        complain(PROGRAM, error.what());
        return 1;
    }
    panel.left_held = left_held_text(panel.mapping->block());
    panel.board.emplace(panel.mapping->block());
    panel.board->take_over();
    panel.board_timer.emplace(panel.io, *panel.board);
    try {
        panel.server.emplace(panel.io, panel.mapping->block(), *panel.board, settings);
    } catch (const boost::system::system_error &error) {
        int code = error.code().value();
        complain(PROGRAM, "cannot listen on " + options.bind_address + " port " + std::to_string(options.port) + ": " +
                              socket_error_text(code, error.code().message()) + " (" + listen_failure_advice(code) +
                              ")");
        return 1;
    }
    panel.claim->publish_port(panel.server->port());
    say(std::string("kestrova-panel: holding the block ") + SHARED_BLOCK_NAME +
        (panel.mapping->created() ? " (created it: no plug-in has it open yet)" : " (opened it)"));
    if (!panel.left_held.empty()) say("released what a previous feeder left held: " + panel.left_held);
    offer_to_phones(*panel.server, options, panel.code_origin, options.open);
    say("Ctrl+C stops the panel; at most " + std::to_string(options.controllers) + " controller" +
        (options.controllers == 1 ? "" : "s") + " at once.");
    return std::nullopt;
}

// Run: serves, with the keyboard and the console's keys, until a stop
// signal or the console's close. False when the server ended by itself.
bool run(const Choices &choices, Panel &panel)
{
    net::io_context &io = panel.io;
    PanelServer &server = *panel.server;
    const PanelOptions &options = choices.options;
    server.start();
    std::optional<KeyboardSource> keys;
    if (choices.keys.layout) {
        keys.emplace([&io](std::function<void()> job) { net::post(io, std::move(job)); }, *panel.board,
                     *choices.keys.layout);
    }
    InputActivity activity(io, *panel.board, server, keys ? keys->source() : 0);
    say(keys_setup_text(choices.keys, keys ? &*keys : nullptr));
    auto on_key = [&io, &server, &options](char key) {
        if (key != 'n' && key != 'N') return;
        net::post(io, [&server, &options] {
            if (!server.stopping()) draw_new_code(server, options);
        });
    };
    StopSignal stop(0, on_key);
    ConsoleKeys console_keys(on_key);
    if (console_keys.listening() || stop.reads_pipe())
        say("Press N in this console to drop every controller and draw a new pairing code.");
    say("ready");

    auto stop_panel = [&] {
        if (keys) panel.keys_summary = keys->cadence_summary();
        keys.reset();
        activity.stop();
        server.stop();
        panel.board_timer->stop();
    };
    // After the stop signal's handler, so that it is asked first.
    ConsoleCloseGuard close_guard([&io](ConsoleCloseGuard::Job job) { net::post(io, std::move(job)); }, stop_panel,
                                  panel.mapping->block());
    std::thread stop_watch([&] {
        while (!stop.wait(std::chrono::hours(1))) {
        }
        net::post(io, stop_panel);
    });
    io.run();
    if (!server.stopping()) {
        stop_watch.detach();
        return false;
    }
    stop_watch.join();
    return true;
}

// Report: what the panel counted while it ran.
void report(Panel &panel)
{
    PanelServer &server = *panel.server;
    say("stopped: everything the controllers held was released");
    say(server.stats().summary());
    say(server.strangers_summary());
    say(server.stats().latency_summary());
    if (!panel.keys_summary.empty()) say(panel.keys_summary);
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, PROGRAM)) return 0;
    Choices choices;
    if (std::optional<int> exit_code = parse(argc, argv, choices)) return *exit_code;
    Panel panel;
    if (std::optional<int> exit_code = set_up(choices, panel)) return *exit_code;
    if (!run(choices, panel)) {
        complain(PROGRAM, "the server ended unexpectedly");
        return 1;
    }
    report(panel);
    return 0;
}
