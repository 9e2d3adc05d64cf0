// Cost of cardgate's log: a whole line through debug_print, with nobody
// listening on the debugger output and with a viewer attached, each beside one
// OutputDebugStringA of the same text; and a piece of a line that completes
// nothing, beside the lock it must take.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "call_cost.h"
#include "debug_log.h"
#include "debug_output_listener.h"
#include "figure_row.h"

// As long as the plug-in's own messages, with the wide path they carry.
static const wchar_t PATH[] = L"DEVICE\\aime.txt";
static const char LINE[] = "Cardgate DLL: DEVICE\\aime.txt: fopen failed: 2\n";

static void print_line()
{
    debug_print("Cardgate DLL: %S: fopen failed: %i\n", PATH, 2);
}

static void output_line()
{
    OutputDebugStringA(LINE);
}

static FigureRow line_row(const char *figure, CallCost cost)
{
    return FigureRow(figure, "us", cost.figure_ns / 1000, cost.floor_ns / 1000, "OutputDebugStringA of the line");
}

static void measure_with_viewer()
{
    std::unique_ptr<DebugOutputListener> viewer;
    try {
        viewer = std::make_unique<DebugOutputListener>();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "debug_log_bench: no row with a viewer: %s\n", error.what());
        return;
    }
    // The viewer keeps every message it hears: forget them between batches.
    CallCost heard = compare_call_costs(print_line, output_line, 200, 21, [&] { viewer->take(); });
    print_row(line_row("debug_print line (viewer attached)", heard));
}

// A piece goes into the pending line, and the newline after each batch sends
// it untimed. A batch builds a line of 100 characters, a long log line: the
// cost of a piece grows with the text already pending.
constexpr int PIECES_PER_LINE = 20;

static void print_piece()
{
    debug_print("%i ", 1234);
}

int main()
{
    CallCost quiet = compare_call_costs(print_line, output_line, 500, 21);
    print_row(line_row("debug_print line (nobody listening)", quiet));

    measure_with_viewer();

    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    auto lock_only = [&] {
        EnterCriticalSection(&lock);
        LeaveCriticalSection(&lock);
    };
    CallCost pieces = compare_call_costs(print_piece, lock_only, PIECES_PER_LINE, 401, [] { debug_print("\n"); });
    print_row(FigureRow("debug_print piece without newline (line up to 100 chars)", "ns", pieces.figure_ns,
                        pieces.floor_ns, "EnterCriticalSection + LeaveCriticalSection"));
    DeleteCriticalSection(&lock);
    return 0;
}
