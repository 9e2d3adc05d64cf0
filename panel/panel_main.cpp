// kestrova-panel: the input feeder players play with. It holds the shared
// block while it runs and turns touches on a phone, a tablet or a touch
// screen into it, and shows the game's slider LEDs back on that page.
#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <thread>

#include "argument_parsing.h"
#include "block_mapping.h"
#include "board_timer.h"
#include "console_close.h"
#include "console_keys.h"
#include "input_board.h"
#include "input_activity.h"
#include "key_layout_choice.h"
#include "left_held.h"
#include "keyboard_source.h"
#include "local_addresses.h"
#include "pairing_code.h"
#include "program_folder.h"
#include "socket_error_text.h"
#include "console_output.h"
#include "panel_options.h"
#include "panel_server.h"
#include "plain_output.h"
#include "stop_signal.h"
#include "text.h"
#include "version_option.h"
#include "wide_arguments.h"

namespace {

std::string page_url(const std::string &host, unsigned short port, const std::string &path, const std::string &code)
{
    return "http://" + host + ":" + std::to_string(port) + path + "?code=" + code;
}

// Keeps letters, digits and the marks - . _ ~ and writes each other byte as a percent sign and two
// hex digits: a colon becomes %3A. This lets one URL travel as a parameter inside another, where
// its own ? and = signs could otherwise be misread.
std::string url_encoded(const std::string &text)
{
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

// ShellExecute's failures, for the player, in words.
std::string shell_open_failure(INT_PTR result)
{
    switch (result) {
    case 0:
    case SE_ERR_OOM: return "out of memory";
    case SE_ERR_FNF: return "the browser's program was not found";
    case SE_ERR_PNF: return "the browser's folder was not found";
    case SE_ERR_ACCESSDENIED: return "access denied";
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return "no program is set to open web addresses";
    default: return "ShellExecute error " + std::to_string(result);
    }
}

// Empty when the browser was started; otherwise why not.
std::string open_in_browser(const std::string &url)
{
    std::wstring wide(url.begin(), url.end());  // the URL is plain ASCII
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute signals success with a value above 32; 32 and below are failures.
    return result > 32 ? std::string() : shell_open_failure(result);
}

// The addresses and URLs a player can use, the LAN ones first.
void print_urls(const PanelServer &server, const std::string &bind_address, bool open, const std::string &code_origin,
                bool code_kept)
{
    const std::string &code = server.pairing_code();
    unsigned short port = server.port();
    std::vector<std::string> lan;
    bool loopback = bind_address == "0.0.0.0" || bind_address.rfind("127.", 0) == 0;
    if (bind_address == "0.0.0.0") {
        lan = lan_addresses();
    } else if (!loopback) {
        lan.push_back(bind_address);
    }
    say("Open the controller in a browser on this network (" + code_origin + "):");
    for (const std::string &address : lan) {
        say("  " + page_url(address, port, "/", code));
    }
    if (loopback) {
        say("  " + page_url(bind_address == "0.0.0.0" ? "localhost" : bind_address, port, "/", code) +
                  "   (this PC only)");
    }
    if (lan.empty()) {
        say("No network address to offer a phone" +
                  std::string(loopback && bind_address != "0.0.0.0" ? " (--bind keeps the panel to this PC)." : "."));
    }
    // The pairing page is opened on this PC, so it uses localhost when every interface is bound.
    // Bound to a single LAN address, the panel doesn't answer on localhost, so that address serves
    // instead.
    std::string pairing_host = loopback ? (bind_address == "0.0.0.0" ? "localhost" : bind_address) : bind_address;
    std::string qr_target = lan.empty() ? page_url(pairing_host, port, "/", code) : page_url(lan.front(), port, "/", code);
    // The pairing page says when no phone can reach the address, and whether the code is kept.
    std::string pairing = page_url(pairing_host, port, "/pair", code) + "&url=" + url_encoded(qr_target) +
                          (lan.empty() ? "&lan=0" : "") + (code_kept ? "&kept=1" : "");
    say("QR code of " + qr_target + " for a phone's camera: open");
    say("  " + pairing);
    if (!open) {
        say("on this PC, or start the panel with --open.");
        return;
    }
    std::string failure = open_in_browser(pairing);
    if (failure.empty()) {
        say("on this PC (handed to the default browser; if no window opens, open it by hand).");
    } else {
        say("on this PC: could not open a browser (" + failure + "); open this address by hand:");
        say("  " + pairing);
    }
}

constexpr char PROGRAM[] = "kestrova-panel";

// Where the code comes from, for the console's first lines.
std::string remembered_origin(const RememberedCode &remembered, const std::filesystem::path &file)
{
    return (remembered.drawn ? "a new code, remembered in " : "the code remembered in ") +
           utf8_from_wide(file.wstring()) + "; --new-code draws a new one";
}

// The owner's N key: every controller goes, and only a new code pairs.
void draw_new_code(PanelServer &server, const PanelOptions &options)
{
    std::string code_origin = "a new code drawn at the console";
    std::string code;
    // The new code is obtained, and saved if it is to be remembered, before the server hears of
    // it. A failure on the way therefore returns with the server's code and controllers untouched.
    try {
        if (options.remember) {
            std::filesystem::path file = running_program_folder() / REMEMBERED_CODE_FILE_NAME;
            code = remembered_pairing_code(file, true).code;
            code_origin += ", remembered in " + utf8_from_wide(file.wstring());
        } else {
            code = new_pairing_code();
        }
    } catch (const std::exception &error) {
        complain(PROGRAM, std::string(error.what()) + "; the old code stays");
        return;
    }
    server.change_pairing_code(code);
    say("dropped every controller, and everything they held was released; only the new code pairs now");
    // Passing false for open only prints the addresses: this key starts no browser, even under
    // --open.
    print_urls(server, options.bind_address, false, code_origin, options.remember);
}

}  // namespace

// Sets the panel up in order: options, key layout and pairing code come first, and only then are
// the block taken and the port opened. After that this thread runs io until a stop is posted to
// it. Returns 2 for bad options or an unusable layout, 1 for a failure in the later set-up or a
// server that ended by itself, and 0 otherwise.
int wmain(int argc, wchar_t **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, "kestrova-panel")) return 0;
    PanelOptions options;
    try {
        options = parse_panel_options(utf8_arguments(argc, argv));
    } catch (const UsageError &error) {
        complain(PROGRAM, error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(PANEL_USAGE, stdout);
        return 0;
    }

    // A layout that cannot be read whole stops the panel before it holds anything.
    KeyLayoutChoice keys_choice;
    try {
        keys_choice = choose_key_layout(options.keys, running_program_folder());
    } catch (const KeyLayoutError &error) {
        complain(PROGRAM, error.what());
        complain(PROGRAM, "not starting with half a layout: fix the file, or start with --keys off");
        return 2;
    }

    PanelSettings settings;
    settings.bind_address = net::ip::make_address_v4(options.bind_address);
    settings.port = options.port;
    settings.controllers = options.controllers;
    settings.code_kept = options.remember;
    std::string code_origin = "the code is new for each run";
    try {
        if (options.remember) {
            std::filesystem::path file = running_program_folder() / REMEMBERED_CODE_FILE_NAME;
            RememberedCode remembered = remembered_pairing_code(file, options.new_code);
            settings.pairing_code = remembered.code;
            code_origin = remembered_origin(remembered, file);
        } else {
            settings.pairing_code = new_pairing_code();
        }
    } catch (const RememberedCodeError &error) {
        complain(PROGRAM, error.what());
        return 1;
    } catch (const std::exception &error) {
        complain(PROGRAM, std::string(error.what()) + "; not starting without a safe pairing code");
        return 1;
    }

    // The optional lets the constructor throw inside the try while the mapping lives on to the end
    // of wmain, as the board and the server are given its block. The server below is held the same
    // way.
    std::optional<BlockMapping> mapping;
    try {
        mapping.emplace();
    } catch (const std::exception &error) {
        complain(PROGRAM, error.what());
        return 1;
    }
    std::string left_held = left_held_text(mapping->block());
    InputBoard board(mapping->block());
    board.take_over();
    net::io_context io(1);
    BoardTimer board_timer(io, board);
    std::optional<PanelServer> server;
    try {
        server.emplace(io, mapping->block(), board, settings);
    } catch (const boost::system::system_error &error) {
        int code = error.code().value();
        complain(PROGRAM, "cannot listen on " + options.bind_address + " port " + std::to_string(options.port) + ": " +
                              socket_error_text(code, error.code().message()) + " (" + listen_failure_advice(code) +
                              ")");
        return 1;
    }
    say(std::string("kestrova-panel: holding the block ") + SHARED_BLOCK_NAME +
              (mapping->created() ? " (created it: no plug-in has it open yet)" : " (opened it)"));
    if (!left_held.empty()) say("released what a previous feeder left held: " + left_held);
    print_urls(*server, options.bind_address, options.open, code_origin, options.remember);
    say("Ctrl+C stops the panel; at most " + std::to_string(options.controllers) + " controller" +
              (options.controllers == 1 ? "" : "s") + " at once.");
    server->start();
    std::optional<KeyboardSource> keys;
    // Without a layout keys stays empty, and the uses of it further down allow for that. The
    // source's jobs are posted to io, which brings its news from the sampler's thread to this one.
    if (keys_choice.layout)
        keys.emplace([&io](std::function<void()> job) { net::post(io, std::move(job)); }, board, *keys_choice.layout);
    InputActivity activity(io, board, *server, keys ? keys->source() : 0);
    say(keys_setup_text(keys_choice, keys ? &*keys : nullptr));
    PanelServer &running = *server;
    // Shared by the stop signal and the console reader. It does no work itself but posts it, so
    // the code change runs on io's thread, whichever thread delivered the key.
    auto on_key = [&io, &running, &options](char key) {
        if (key != 'n' && key != 'N') return;
        net::post(io, [&running, &options] {
            // Asked when the job runs, not when the key came: a stop may have been carried out in
            // between.
            if (!running.stopping()) draw_new_code(running, options);
        });
    };
    StopSignal stop(0, on_key);
    ConsoleKeys console_keys(on_key);
    if (console_keys.listening() || stop.reads_pipe())
        say("Press N in this console to drop every controller and draw a new pairing code.");
    say("ready");

    std::string keys_summary;
    // The order matters for the keyboard: its summary is read while the sampler still exists, then
    // the reset joins the sampler's thread and lifts the held keys before the server is stopped. A
    // second call finds keys empty and leaves the saved summary alone.
    auto stop_panel = [&] {
        if (keys) keys_summary = keys->cadence_summary();
        keys.reset();
        activity.stop();
        server->stop();
        board_timer.stop();
    };
    // After the stop signal's handler, so that it is asked first.
    ConsoleCloseGuard close_guard([&io](ConsoleCloseGuard::Job job) { net::post(io, std::move(job)); }, stop_panel,
                                  mapping->block());
    // wait blocks, so it gets a thread of its own; an hour without a stop just starts another
    // wait. The stopping itself is posted, since the keyboard source must be destroyed on the
    // panel's thread.
    std::thread stop_watch([&] {
        while (!stop.wait(std::chrono::hours(1))) {
        }
        net::post(io, stop_panel);
    });
    io.run();
    if (!server->stopping()) {
        // No stop has been carried out, so the watch thread may still be waiting, and a join would
        // hold back the exit until one came.
        stop_watch.detach();
        complain(PROGRAM, "the server ended unexpectedly");
        return 1;
    }
    // The thread uses stop, io and stop_panel by reference, so it must end before they are
    // destroyed; a std::thread still joinable at its destructor would end the program.
    stop_watch.join();
    say("stopped: everything the controllers held was released");
    say(server->stats().summary());
    say(server->strangers_summary());
    say(server->stats().latency_summary());
    // The keyboard source is gone by now, so this is the text stop_panel saved; it is empty when
    // the keyboard was off.
    if (!keys_summary.empty()) say(keys_summary);
    return 0;
}
