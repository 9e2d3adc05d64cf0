// The panel's key names and its layout file: what each name means, the
// built-in layout, and the file's errors, each naming its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "device_names.h"
#include "held_keys.h"
#include "key_layout.h"
#include "key_names.h"

namespace {

TEST(KeyNames, NamesAndNumbersGiveTheirCodes)
{
    const struct {
        const char *name;
        int code;
    } cases[] = {
        {"A", 0x41},
        {"z", 0x5A},
        {"7", 0x37},
        {"F1", 0x70},
        {"f24", 0x87},
        {"NUMPAD0", 0x60},
        {"numpad9", 0x69},
        {"SEMICOLON", 0xBA},
        {"comma", 0xBC},
        {"PERIOD", 0xBE},
        {"SLASH", 0xBF},
        {"MINUS", 0xBD},
        {"EQUALS", 0xBB},
        {"LBRACKET", 0xDB},
        {"RBRACKET", 0xDD},
        {"BACKSLASH", 0xDC},
        {"APOSTROPHE", 0xDE},
        {"GRAVE", 0xC0},
        {"SPACE", 0x20},
        {"ENTER", 0x0D},
        {"LEFT", 0x25},
        {"PAGEDOWN", 0x22},
        // Two or more digits are a code, a single digit is its key.
        {"65", 0x41},
        {"0x41", 0x41},
        {"0XbA", 0xBA},
        {"254", 254},
        {"0x01", 1},
    };
    for (const auto &c : cases) {
        auto code = virtual_key_from_name(c.name);
        ASSERT_TRUE(code.has_value()) << c.name;
        EXPECT_EQ(c.code, *code) << c.name;
    }
}

TEST(KeyNames, RefusesWhatIsNoKey)
{
    // The refused numbers lie just outside the accepted range of 1 to 254: "00" and "0x00" are
    // code 0, "255" and "0x100" are too high. Names must match in full, so the leading zero of
    // "F01" and the tail of "12abc" are errors.
    for (const char *name : {"", "F0", "F25", "F01", "NUMPAD10", "NUMPAD", "00", "255", "0x00", "0x100", "0x", "FOO",
                             "A B", "-5", "12abc", "KEY_A"}) {
        EXPECT_FALSE(virtual_key_from_name(name).has_value()) << '"' << name << '"';
    }
}

TEST(KeyNames, EveryCodeShowsAsANameThatReadsBack)
{
    // Codes without a key name of their own must also show as text the parser takes for the same
    // code. Code 7 shown as a bare "7", for example, would come back as 0x37, the digit key.
    for (int code = 1; code <= 254; ++code) {
        std::string name = virtual_key_name(static_cast<uint8_t>(code));
        auto back = virtual_key_from_name(name);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(code, *back) << name;
    }
}

TEST(DefaultKeyLayout, BindsEveryCellAndBeamToItsOwnKeyAwayFromThePluginKeys)
{
    KeyLayout layout = default_key_layout();
    std::set<uint8_t> keys;
    for (uint8_t code : layout.cells)
        keys.insert(code);
    for (uint8_t code : layout.beams)
        keys.insert(code);
    EXPECT_EQ(CELL_COUNT + BEAM_COUNT, keys.size()) << "a key is bound twice or a cell is left out";
    EXPECT_EQ(0u, keys.count(0));
    // deckgate's test, service, coin and IR keys, cardgate's scan key.
    for (uint8_t plugin_key : {0x31, 0x32, 0x33, 0x20, 0x0D}) {
        EXPECT_EQ(0u, keys.count(plugin_key)) << virtual_key_name(plugin_key);
    }
    EXPECT_EQ(DEFAULT_KEY_PRESSURE, layout.pressure);
    // Column 0 is cells 0 (upper) and 1 (lower), column 15 cells 30 and 31.
    EXPECT_EQ('E', layout.cells[0]);
    EXPECT_EQ('D', layout.cells[1]);
    EXPECT_EQ(0xBD, layout.cells[30]);
    EXPECT_EQ(0xBF, layout.cells[31]);
}

TEST(KeyLayoutFile, WrittenLayoutReadsBackTheSame)
{
    KeyLayout layout = default_key_layout();
    EXPECT_EQ(layout, parse_key_layout(key_layout_text(layout), "test.ini"));
    // The second round covers what the built-in layout lacks: an unbound cell, stored as 0, and
    // the highest pressure.
    layout.cells[7] = 0;
    layout.beams[5] = 0x70;
    layout.pressure = 255;
    EXPECT_EQ(layout, parse_key_layout(key_layout_text(layout), "test.ini"));
}

TEST(KeyLayoutFile, SampleInTheGuideIsTheBuiltInLayout)
{
    // A change to the built-in layout has to be made in the sample file too, or this fails.
    EXPECT_EQ(default_key_layout(), load_key_layout(KESTROVA_SAMPLE_KEY_LAYOUT));
}

TEST(KeyLayoutFile, BindsOnlyWhatItNames)
{
    // The text mixes what editors leave behind: a byte order mark, both line endings, stray
    // spaces, both comment signs, and a last line without a newline.
    KeyLayout layout = parse_key_layout("\xEF\xBB\xBF; a controller with four pads\r\n"
                                        "[Keys]\r\n"
                                        "  Cell0 = a \r\n"
                                        "cell31=0x60\r\n"
                                        "# no key for beam 0\r\n"
                                        "beam0=\r\n"
                                        "beam5 = F13\n"
                                        "pressure = 200",
                                        "pads.ini");
    // Starts from an empty layout, not the built-in one: a file replaces the default keys, and
    // whatever it leaves out stays unbound.
    KeyLayout expected;
    expected.cells[0] = 'A';
    expected.cells[31] = 0x60;
    // F1 is 0x70, so F13 is 0x70 + 12 = 0x7C.
    expected.beams[5] = 0x7C;
    expected.pressure = 200;
    EXPECT_EQ(expected, layout);
    // A file with no bindings is valid; this separate check is how a caller can tell.
    EXPECT_FALSE(key_layout_binds_anything(parse_key_layout("[keys]\n", "empty.ini")));
}

TEST(KeyLayoutFile, AnErrorNamesTheFileAndTheLine)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"[keys]\ncell0=A\ncell1=FOO\n", "pads.ini line 3: unknown key name \"FOO\" for cell 1"},
        {"[keys]\ncell0=A\n\ncell5=a\n",
         "pads.ini line 4: key A is bound twice: to cell 0 on line 2 and to cell 5 here"},
        {"[keys]\nbeam2=0x41\ncell9=65\n", "pads.ini line 3: key A is bound twice: to beam 2 on line 2"},
        {"[keys]\ncell0=A\ncell0=B\n", "pads.ini line 3: cell0 is set twice (first on line 2)"},
        {"[keys]\ncell32=A\n", "pads.ini line 2: unknown setting \"cell32\""},
        {"[keys]\nbeam6=A\n", "pads.ini line 2: unknown setting \"beam6\""},
        {"[keys]\ncell01=A\n", "pads.ini line 2: unknown setting \"cell01\""},
        {"[keys]\npressure=0\n", "pads.ini line 2: pressure must be a number from 1 to 255, got \"0\""},
        {"[keys]\npressure=256\n", "pads.ini line 2: pressure must be"},
        {"[keys]\npressure=\n", "pads.ini line 2: pressure must be"},
        {"cell0=A\n", "pads.ini line 1: a setting before the [keys] section"},
        {"[keys]\n[io3]\n", "pads.ini line 2: unknown section [io3]"},
        {"[keys\n", "pads.ini line 1: a section name needs a closing ]"},
        {"[keys]\r\ncell0 A\r\n", "pads.ini line 2: not a setting (name = value): \"cell0 A\""},
    };
    for (const auto &c : cases) {
        try {
            parse_key_layout(c.text, "pads.ini");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const KeyLayoutError &error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.message))
                << "expected: " << c.message << "\n    seen: " << error.what();
        }
    }
}

TEST(KeyLayoutFile, AMissingFileIsAnError)
{
    // A missing file throws instead of falling back to the built-in layout.
    EXPECT_THROW(load_key_layout("no such folder\\kestrova-panel.ini"), KeyLayoutError);
}

std::string load_error(const std::filesystem::path &path)
{
    try {
        load_key_layout(path);
    } catch (const KeyLayoutError &error) {
        return error.what();
    }
    return "(loaded)";
}

// What is no key-layout file is refused before it is read, each with its
// own line: a device name opened could block for good, a folder or a huge
// file is nobody's layout.
TEST(KeyLayoutFile, RefusesDevicesFoldersAndFilesFarTooLarge)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "kestrova-key-layout-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "layout.ini");
    const char *devices[] = {"CON", "nul", "com1.ini", "Lpt9.txt", "aux .ini", "conout$", "\\\\.\\pipe\\keys"};
    for (const char *device : devices) {
        EXPECT_NE(std::string::npos, load_error(device).find(": names a device (such as CON, NUL or COM1)")) << device;
    }
    for (const char *file : {"com0.ini", "console.ini", "nul1.ini"}) {
        EXPECT_FALSE(names_a_device(file)) << file;
    }
    EXPECT_EQ(path_text(folder / "layout.ini") + ": a folder, not a key-layout file",
              load_error(folder / "layout.ini"));

    std::string text = "[keys]\ncell0=A\n";
    std::filesystem::path large = folder / "large.ini";
    std::ofstream(large, std::ios::binary) << text << std::string(KEY_LAYOUT_MOST_BYTES - text.size(), ';');
    EXPECT_EQ('A', load_key_layout(large).cells[0]) << "a file of the limit's size is read";
    std::ofstream(large, std::ios::app | std::ios::binary) << ';';
    EXPECT_EQ(path_text(large) + ": more than 65536 bytes, far more than a key layout", load_error(large));
    std::filesystem::remove_all(folder);
}

TEST(HeldKeys, PressTheirCellsAtTheLayoutsPressureAndBlockTheirBeams)
{
    KeyLayout layout;
    layout.cells[3] = 'E';
    layout.cells[4] = 'R';
    layout.beams[0] = 'Z';
    layout.pressure = 77;
    HeldKeys held;
    held.set('E');
    held.set('Z');
    held.set('Q');  // bound to nothing
    wire::TouchState touch = touch_from_keys(layout, held);
    for (size_t i = 0; i < CELL_COUNT; ++i)
        EXPECT_EQ(i == 3 ? 77 : 0, touch.cells[i]) << "cell " << i;
    for (size_t k = 0; k < BEAM_COUNT; ++k)
        EXPECT_EQ(k == 0, touch.beams[k]) << "beam " << k;
    EXPECT_FALSE(touch.test || touch.service);
    EXPECT_EQ(3u, bound_keys(layout).count());
}

}  // namespace
