#include "feeder_actions.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "block_access.h"
#include "block_mapping.h"
#include "block_report.h"
#include "block_wake.h"
#include "console_output.h"
#include "stop_signal.h"
#include "terminal_view.h"

namespace {

template <typename... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Waits until the plug-in has written 0 to a one-shot byte; false on timeout.
bool wait_until_taken(const uint8_t &one_shot, Seconds timeout)
{
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count()) * 1000;
    while (load_block_byte(one_shot) != 0) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

// Sets a one-shot byte for one event and waits for the plug-in to take it. An
// event still pending from elsewhere is waited for first, since a second
// event set on top of it would count once. On timeout the event is withdrawn,
// so that it does not turn up long after the feeder gave up on it.
void send_event(uint8_t &one_shot, Seconds timeout, const std::string &event, const std::string &consumer)
{
    auto timed_out = [&] {
        store_block_byte(one_shot, 0);
        return std::runtime_error(event + " was not taken within " + std::to_string(timeout.count()) +
                                  " s and was withdrawn: " + consumer);
    };
    if (!wait_until_taken(one_shot, timeout)) {
        throw timed_out();
    }
    store_block_byte(one_shot, 1);
    if (!wait_until_taken(one_shot, timeout)) {
        throw timed_out();
    }
}

void insert_coins(const InsertCoins &command, shared_block &block)
{
    for (long coin = 1; coin <= command.count; ++coin) {
        std::string name = "coin " + std::to_string(coin) + " of " + std::to_string(command.count);
        send_event(block.coin_pending, command.timeout, name,
                   "is the game I/O plug-in loaded and its coin counter read?");
        say(name + " taken");
    }
}

void request_scan(const RequestScan &command, shared_block &block)
{
    send_event(block.card_scan_request, command.timeout, "the scan request",
               "is the card-reader plug-in loaded and polled? It takes a scan only while no card is held "
               "(\"card off\")");
    say("scan request taken");
}

void present_card(const PresentCard &command, shared_block &block)
{
    put_card(block, command.kind, command.id);
    say(card_line(load_whole_block(block)));
}

void sweep(shared_block &block, BlockWake &wake)
{
    // A finger two cells wide, pressing hardest where it is centred.
    constexpr int CELLS = SHARED_BLOCK_SLIDER_CELLS;
    for (int centre = 0; centre <= CELLS; ++centre) {
        for (int cell = 0; cell < CELLS; ++cell) {
            int distance = cell - centre;
            uint8_t pressure = distance == 0 ? 200 : (distance == -1 ? 120 : 0);
            store_block_byte(block.slider_pressure[cell], centre == CELLS ? 0 : pressure);
        }
        wake.signal();
        Sleep(40);
    }
    say("swept cells 0 to 31 and lifted the finger");
}

void reset(shared_block &block)
{
    for (uint8_t &beam : block.ir_blocked)
        store_block_byte(beam, 0);
    for (uint8_t &cell : block.slider_pressure)
        store_block_byte(cell, 0);
    store_block_byte(block.test_pressed, 0);
    store_block_byte(block.service_pressed, 0);
    store_block_byte(block.coin_pending, 0);
    store_block_byte(block.card_scan_request, 0);
    take_card_away(block);
    store_block_byte(block.card_kind, 0);
    for (uint8_t &byte : block.card_id)
        store_block_byte(byte, 0);
    say("released buttons, beams, cells and card; withdrew pending events");
}

void watch(const Watch &command, const shared_block &block)
{
    StopSignal stop(command.seconds);
    TerminalView view;
    do {
        std::vector<std::string> lines = describe_block(load_whole_block(block));
        lines.insert(lines.begin(), SHARED_BLOCK_NAME "   (Ctrl+C to stop)");
        view.draw(lines);
    } while (!stop.wait(std::chrono::milliseconds(50)));
}

}  // namespace

void run_feeder_command(const FeederCommand &command, shared_block &block)
{
    // Set after every command that writes the block, for a slider thread
    // that waits on it; the reads below write nothing.
    BlockWake wake;
    bool wrote = true;
    std::visit(Overloaded{
                   [&](const SetButton &c) {
                       store_block_byte(block.*c.button, c.held ? 1 : 0);
                       say(button_line(load_whole_block(block), c.button));
                   },
                   [&](const InsertCoins &c) { insert_coins(c, block); },
                   [&](const SetBeams &c) {
                       for (int beam = 0; beam < SHARED_BLOCK_BEAMS; ++beam) {
                           store_block_byte(block.ir_blocked[beam], (c.mask >> beam) & 1);
                       }
                       say(beams_line(load_whole_block(block)));
                   },
                   [&](const SetCells &c) {
                       for (auto [cell, pressure] : c.cells) {
                           store_block_byte(block.slider_pressure[cell], pressure);
                       }
                       say(slider_line(load_whole_block(block)));
                   },
                   [&](const Sweep &) { sweep(block, wake); }, [&](const PresentCard &c) { present_card(c, block); },
                   [&](const RemoveCard &) {
                       take_card_away(block);
                       say(card_line(load_whole_block(block)));
                   },
                   [&](const RequestScan &c) { request_scan(c, block); }, [&](const Reset &) { reset(block); },
                   [&](const PrintLeds &) {
                       for (const std::string &row : led_rows(load_whole_block(block)))
                           say(row);
                       wrote = false;
                   },
                   [&](const Show &) {
                       for (const std::string &line : describe_block(load_whole_block(block)))
                           say(line);
                       wrote = false;
                   },
                   [&](const Watch &c) {
                       watch(c, block);
                       wrote = false;
                   },
                   [&](const Help &) { wrote = false; },  // printed by main, which opens no block for it
               },
               command);
    if (wrote) wake.signal();
}
