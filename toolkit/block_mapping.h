// The feeder's view of the named block: created when no plug-in has made it
// yet, opened otherwise, and mapped for reading and writing.
#pragma once

#include <windows.h>

#include "shared_block.h"
#include "win32_handles.h"

class BlockMapping {
public:
    // Throws std::runtime_error saying what went wrong and what to do.
    BlockMapping();

    shared_block &block() { return *view_; }
    const shared_block &block() const { return *view_; }
    // True when no other program had the block open: it then ends with the feeder.
    bool created() const { return created_; }

private:
    win32::unique_handle mapping_;
    win32::unique_mapview_ptr<shared_block> view_;
    bool created_ = false;
};
