#include "terminal_view.h"

#include <windows.h>

#include <algorithm>

#include "console_output.h"

TerminalView::TerminalView()
{
    // The Windows console draws escape sequences only when asked to; other
    // terminals (and Wine's) take them as they are.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

void TerminalView::draw(const std::vector<std::string> &lines)
{
    std::string frame;
    if (drawn_lines_ > 0) {
        frame += "\x1b[" + std::to_string(drawn_lines_) + "F";  // back to the first line drawn
    }
    // A shorter frame blanks the lines it no longer uses.
    size_t height = std::max(drawn_lines_, lines.size());
    for (size_t i = 0; i < height; ++i) {
        frame += "\x1b[2K" + (i < lines.size() ? lines[i] : std::string()) + "\n";
    }
    drawn_lines_ = height;
    write_text(stdout, frame);
}
