// A block of text lines redrawn in place on the terminal, for the live views.
#pragma once

#include <string>
#include <vector>

class TerminalView {
public:
    TerminalView();
    // Replaces the lines drawn last time by `lines`.
    void draw(const std::vector<std::string> &lines);

private:
    size_t drawn_lines_ = 0;
};
