// What every cardgate test stands on: a scratch working directory, the
// feeder's side of the block, the keyboard, the debugger output of this
// process, and a fresh load of the DLL.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardgate_host.h"
#include "debug_output_listener.h"
#include "feeder_block.h"
#include "keyboard.h"
#include "scratch_directory.h"

// One listener for the whole test program: a session has room for one viewer.
DebugOutputListener &debug_output();

class CardgateTest : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;
    Keyboard keys;
    CardgateHost cardgate;

    // The ID files' default folder, which a game folder has.
    CardgateTest()
    {
        CreateDirectoryW(L"DEVICE", nullptr);
        log_lines();
    }

    // The debugger-output messages this process sent since the last call.
    static std::vector<std::string> log_lines()
    {
        debug_output().flush();
        return debug_output().take_own();
    }

    // Init, with the settings line it always writes taken out of the log.
    void init(const std::string &settings = "")
    {
        if (!settings.empty()) scratch.write_settings(settings);
        ASSERT_EQ(S_OK, cardgate.init());
        log_lines();
    }

    // A poll triggered through the block's one-shot scan request.
    HRESULT requested_scan()
    {
        store_block_byte(feeder.block().card_scan_request, 1);
        return cardgate.poll(0);
    }
};
