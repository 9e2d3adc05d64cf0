// The request to keep the display on, made by each plug-in once, by the first
// init that maps the block, on the thread that called it.
#include <gtest/gtest.h>

#include <string>

#include "display_request_counter.h"
#include "feeder_block.h"
#include "plugin_library.h"
#include "scratch_directory.h"

namespace {

struct Plugin {
    const wchar_t *dll;
    const char *init_export;
};

const Plugin plugins[] = {
    {L"deckgate.dll", "chuni_io_jvs_init"},
    {L"cardgate.dll", "aime_io_init"},
};

TEST(DisplayRequest, MadeOnceByTheFirstInitThatMapsTheBlock)
{
    ScratchDirectory scratch;
    FeederBlock feeder;
    for (const Plugin &plugin : plugins) {
        SCOPED_TRACE(plugin.init_export);
        PluginLibrary library(plugin.dll);
        auto init = library.bind<HRESULT (*)()>(plugin.init_export);
        DisplayRequestCounter display(library.module());

        ASSERT_EQ(S_OK, init());
        EXPECT_EQ(1, DisplayRequestCounter::calls);
        EXPECT_EQ(EXECUTION_STATE(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), DisplayRequestCounter::last_flags.load());
        EXPECT_EQ(GetCurrentThreadId(), DisplayRequestCounter::last_thread.load());

        store_block_byte(feeder.block().coin_pending, 1);
        ASSERT_EQ(S_OK, init());
        EXPECT_EQ(1, DisplayRequestCounter::calls) << "a second init maps nothing and requests nothing";
        EXPECT_EQ(1, load_block_byte(feeder.block().coin_pending)) << "a second init does not clear the block";
    }
}

}  // namespace
