// The export lists generated from the .def files agree with the interface
// declarations: a name that the header does not declare fails to compile here.
#include <gtest/gtest.h>

#include <type_traits>

#include "host_interface.h"
#include "plugin_exports.h"

namespace {

#define DECLARED_AS_FUNCTION(name)                                                                                     \
    static_assert(std::is_function_v<decltype(name)>, #name " is listed in a .def file but not declared");
GAME_IO_EXPORT_LIST(DECLARED_AS_FUNCTION)
CARD_READER_EXPORT_LIST(DECLARED_AS_FUNCTION)

TEST(PluginExports, EachInterfaceListsItsOwnPrefixOnly)
{
    for (std::string_view name : GAME_IO_EXPORTS)
        EXPECT_EQ(0u, name.rfind("chuni_io_", 0)) << name;
    for (std::string_view name : CARD_READER_EXPORTS)
        EXPECT_EQ(0u, name.rfind("aime_io_", 0)) << name;
}

}  // namespace
