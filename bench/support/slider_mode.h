// The slider mode deckgate reads from the settings file of the working
// folder, where the run script puts one folder per mode; and a bench's own
// writes of a slider cell, made as a feeder makes them in that mode.
#pragma once

#include <windows.h>

#include <string>

#include "block_access.h"
#include "block_wake.h"
#include "feeder_block.h"

inline bool slider_setting(const wchar_t *key)
{
    return GetPrivateProfileIntW(L"io3", key, 0, L".\\segatools.ini") != 0;
}

// sliderWake=1 brings the periodic timer with it.
inline bool slider_paced_by_timer()
{
    return slider_setting(L"sliderTimer") || slider_setting(L"sliderWake");
}

// As the rows name it: "sliderTimer=0", "sliderTimer=1" or "sliderWake=1".
inline std::string slider_mode_label()
{
    if (slider_setting(L"sliderWake")) return "sliderWake=1";
    return slider_setting(L"sliderTimer") ? "sliderTimer=1" : "sliderTimer=0";
}

// Writes one cell of the block, then sets the wake event where the mode has
// one, as the panel and the feeder do.
class BenchCellWriter {
public:
    BenchCellWriter(FeederBlock &block, size_t cell)
        : cell_(block.block().slider_pressure[cell]), wake_(slider_setting(L"sliderWake"))
    {
    }

    uint8_t read() const { return load_block_byte(cell_); }
    void write(uint8_t pressure)
    {
        store_block_byte(cell_, pressure);
        if (wake_) event_.signal();
    }

private:
    uint8_t &cell_;
    bool wake_;
    BlockWake event_;
};
