// Both plug-ins when the block cannot be had: a named event already holds the
// block's name, so creating the mapping fails; or the mapping is made but no
// view of it. This program never maps the block itself, so the name is free
// for that event.
#include <gtest/gtest.h>

#include <optional>

#include "cardgate_host.h"
#include "display_request_counter.h"
#include "handle_count.h"
#include "iat_patch.h"
#include "keyboard.h"
#include "plugin_library.h"
#include "scratch_directory.h"
#include "shared_block.h"
#include "win32_handles.h"

namespace {

class WithoutBlock : public ::testing::Test {
protected:
    win32::unique_handle squatter{CreateEventA(nullptr, TRUE, FALSE, SHARED_BLOCK_NAME)};
    ScratchDirectory scratch;
    Keyboard keys;

    void SetUp() override { ASSERT_NE(nullptr, squatter) << "GetLastError=" << GetLastError(); }
};

TEST_F(WithoutBlock, NeitherPluginAsksToKeepTheDisplayOn)
{
    const struct {
        const wchar_t *dll;
        const char *init_export;
    } plugins[] = {{L"deckgate.dll", "chuni_io_jvs_init"}, {L"cardgate.dll", "aime_io_init"}};
    for (const auto &plugin : plugins) {
        SCOPED_TRACE(plugin.init_export);
        PluginLibrary library(plugin.dll);
        DisplayRequestCounter display(library.module());
        EXPECT_EQ(S_OK, library.bind<HRESULT (*)()>(plugin.init_export)());
        EXPECT_EQ(S_OK, library.bind<HRESULT (*)()>(plugin.init_export)());
        EXPECT_EQ(0, DisplayRequestCounter::calls);
    }
}

TEST_F(WithoutBlock, CardgateInitSucceedsAndTheScanKeyAloneTriggersScans)
{
    CreateDirectoryW(L"DEVICE", nullptr);
    scratch.write_file("DEVICE/aime.txt", "0123456789ABCDEF0011\n");
    CardgateHost cardgate;
    ASSERT_EQ(S_OK, cardgate.init());

    EXPECT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id()) << "no key, no scan";

    keys.press(VK_RETURN);
    for (int poll = 0; poll < 2; poll++) {
        EXPECT_EQ(S_OK, cardgate.poll(0));
        EXPECT_EQ((CardgateHost::AimeId{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x11}),
                  cardgate.aime_id())
            << "poll " << poll;
    }
    keys.release(VK_RETURN);
    EXPECT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
}

void *WINAPI failing_map_view(HANDLE, DWORD, DWORD, DWORD, SIZE_T)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Every init tries the block again; a mapping whose view failed is closed
// each time rather than kept.
TEST(WithoutView, EachPluginClosesTheMappingWhoseViewFailed)
{
    const struct {
        const wchar_t *dll;
        const char *init_export;
    } plugins[] = {{L"deckgate.dll", "chuni_io_jvs_init"}, {L"cardgate.dll", "aime_io_init"}};
    ScratchDirectory scratch;
    for (const auto &plugin : plugins) {
        SCOPED_TRACE(plugin.init_export);
        PluginLibrary library(plugin.dll);
        ImportPatch no_view(library.module(), "KERNEL32.dll", "MapViewOfFile",
                            reinterpret_cast<void *>(&failing_map_view));
        auto init = library.bind<HRESULT (*)()>(plugin.init_export);
        EXPECT_EQ(S_OK, init());
        DWORD handles = open_handle_count();
        for (int attempt = 0; attempt < 5; attempt++)
            EXPECT_EQ(S_OK, init());
        EXPECT_EQ(handles, open_handle_count());
    }
}

}  // namespace
