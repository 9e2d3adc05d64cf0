#include "plugin_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

const std::vector<std::string> GAME_IO_EXPORTS = {
    "chuni_io_get_api_version", "chuni_io_jvs_init",      "chuni_io_jvs_poll",        "chuni_io_jvs_read_coin_counter",
    "chuni_io_slider_init",     "chuni_io_slider_start",  "chuni_io_slider_stop",     "chuni_io_slider_set_leds",
    "chuni_io_led_init",        "chuni_io_led_set_colors"};
const std::vector<std::string> CARD_READER_EXPORTS = {
    "aime_io_get_api_version",   "aime_io_init",
    "aime_io_nfc_poll",          "aime_io_nfc_get_aime_id",
    "aime_io_nfc_get_felica_id", "aime_io_led_set_color"};

namespace {

#ifdef _WIN64
constexpr WORD OWN_MACHINE = IMAGE_FILE_MACHINE_AMD64;
constexpr const char *OWN_HOST = "kestrova-host64 is a 64-bit program";
#else
constexpr WORD OWN_MACHINE = IMAGE_FILE_MACHINE_I386;
constexpr const char *OWN_HOST = "kestrova-host32 is a 32-bit program";
#endif

struct PeHeader {
    WORD machine;
    WORD characteristics;
};

// The machine type and characteristics from a file's PE header; false when
// the file is no PE image.
bool read_pe_header(const std::string &path, PeHeader &header)
{
    std::ifstream file(path, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    if (!file.read(reinterpret_cast<char *>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
        return false;
    }
    DWORD signature = 0;
    IMAGE_FILE_HEADER file_header{};
    file.seekg(dos.e_lfanew);
    if (!file.read(reinterpret_cast<char *>(&signature), sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !file.read(reinterpret_cast<char *>(&file_header), sizeof file_header)) {
        return false;
    }
    header = {file_header.Machine, file_header.Characteristics};
    return true;
}

std::string machine_words(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return "a 32-bit (x86) DLL";
    case IMAGE_FILE_MACHINE_AMD64: return "a 64-bit (x64) DLL";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "a DLL for machine type 0x%04X, neither x86 nor x64", machine);
        return text;
    }
    }
}

std::string other_host(WORD machine)
{
    if (machine == IMAGE_FILE_MACHINE_I386) return "; load it with kestrova-host32";
    if (machine == IMAGE_FILE_MACHINE_AMD64) return "; load it with kestrova-host64";
    return "";
}

// A data directory of a mapped image, or null.
template <typename Directory>
const Directory *image_directory(HMODULE module, int index)
{
    auto base = reinterpret_cast<const BYTE *>(reinterpret_cast<ULONG_PTR>(module) & ~ULONG_PTR(3));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[index];
    return entry.VirtualAddress == 0 ? nullptr : reinterpret_cast<const Directory *>(base + entry.VirtualAddress);
}

const char *image_string(HMODULE module, DWORD rva)
{
    return reinterpret_cast<const char *>(module) + rva;
}

std::vector<std::string> exported_names(HMODULE module)
{
    std::vector<std::string> names;
    auto exports = image_directory<IMAGE_EXPORT_DIRECTORY>(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (exports != nullptr) {
        auto name_rvas = reinterpret_cast<const DWORD *>(image_string(module, exports->AddressOfNames));
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            names.emplace_back(image_string(module, name_rvas[i]));
        }
    }
    return names;
}

// The DLLs that `path` imports and that cannot be found, for error 126.
std::vector<std::string> missing_dependencies(const std::string &path)
{
    std::vector<std::string> missing;
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr) {
        return missing;
    }
    std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
    auto import = image_directory<IMAGE_IMPORT_DESCRIPTOR>(image, IMAGE_DIRECTORY_ENTRY_IMPORT);
    for (; import != nullptr && import->Name != 0; ++import) {
        std::string dll = image_string(image, import->Name);
        HMODULE found = LoadLibraryA(dll.c_str());
        if (found == nullptr) {
            found = LoadLibraryA((folder + dll).c_str());
        }
        if (found == nullptr) {
            missing.push_back(dll);
        } else {
            FreeLibrary(found);
        }
    }
    FreeLibrary(image);
    return missing;
}

std::string windows_error_text(DWORD error)
{
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return "Windows error " + std::to_string(error) + (message.empty() ? "" : " (" + message + ")");
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

HMODULE load(const std::string &path)
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        throw PluginLoadError("cannot find " + path);
    }
    PeHeader header{};
    if (!read_pe_header(path, header)) {
        throw PluginLoadError(path + " is not a Windows DLL");
    }
    if (!(header.characteristics & IMAGE_FILE_DLL)) {
        throw PluginLoadError(path + " is a program, not a DLL");
    }
    if (header.machine != OWN_MACHINE) {
        throw PluginLoadError(path + " is " + machine_words(header.machine) + ", but " + OWN_HOST +
                              ", and Windows loads a DLL only into a process of its own architecture" +
                              other_host(header.machine));
    }
    char full_path[MAX_PATH];
    GetFullPathNameA(path.c_str(), MAX_PATH, full_path, nullptr);
    HMODULE module = LoadLibraryA(full_path);
    if (module == nullptr) {
        DWORD error = GetLastError();
        std::vector<std::string> missing = error == ERROR_MOD_NOT_FOUND ? missing_dependencies(full_path)
                                                                        : std::vector<std::string>{};
        if (!missing.empty()) {
            throw PluginLoadError("cannot load " + path + ": it needs " + joined(missing) +
                                  ", which cannot be found (link the DLL with -static, or put them next to it)");
        }
        throw PluginLoadError("cannot load " + path + ": " + windows_error_text(error));
    }
    return module;
}

// The interface's exports that are missing, each with a note when a
// decorated form of its name (_name, name@8) is exported instead.
std::vector<std::string> missing_exports(const std::vector<std::string> &exported,
                                         const std::vector<std::string> &interface_names)
{
    std::vector<std::string> missing;
    for (const std::string &name : interface_names) {
        if (std::find(exported.begin(), exported.end(), name) != exported.end()) {
            continue;
        }
        auto decorated = std::find_if(exported.begin(), exported.end(), [&](const std::string &e) {
            return e != name && (e == "_" + name || e.rfind(name + "@", 0) == 0 || e.rfind("_" + name + "@", 0) == 0);
        });
        missing.push_back(decorated == exported.end() ? name : name + " (exported decorated, as " + *decorated + ")");
    }
    return missing;
}

}  // namespace

PluginFile::PluginFile(const std::string &path)
    : name_(path.substr(path.find_last_of("\\/") + 1)), module_(load(path)), interface_(PluginInterface::game_io)
{
    std::vector<std::string> exported = exported_names(module_);
    // Which interface the DLL means to serve: the one whose prefix more of its
    // export names carry, decorated or not.
    auto carrying = [&](const char *prefix) {
        return std::count_if(exported.begin(), exported.end(),
                             [&](const std::string &e) { return e.find(prefix) != std::string::npos; });
    };
    long game_io_names = carrying("chuni_io_");
    long card_reader_names = carrying("aime_io_");
    interface_ = game_io_names >= card_reader_names ? PluginInterface::game_io : PluginInterface::card_reader;
    bool game_io = interface_ == PluginInterface::game_io;
    const std::vector<std::string> &names = game_io ? GAME_IO_EXPORTS : CARD_READER_EXPORTS;
    std::vector<std::string> missing = missing_exports(exported, names);

    std::string problem;
    if (game_io_names == 0 && card_reader_names == 0) {
        problem = path + " exports none of the game I/O (chuni_io_) or card-reader (aime_io_) functions: "
                         "it is no plug-in of either interface";
    } else if (!missing.empty()) {
        problem = path + " lacks " + std::to_string(missing.size()) + " of the " + std::to_string(names.size()) +
                  (game_io ? " game I/O" : " card-reader") + " exports: " + joined(missing);
    }
    if (!problem.empty()) {
        FreeLibrary(module_);
        throw PluginLoadError(problem);
    }
}

PluginFile::~PluginFile()
{
    FreeLibrary(module_);
}
