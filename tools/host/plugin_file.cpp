#include "plugin_file.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "pe_image.h"
#include "plugin_exports.h"
#include "text.h"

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

// ReadFile also succeeds with fewer bytes at the end of a file, so the count is compared too; a
// truncated header then counts as a failure.
bool read_exactly(HANDLE file, void *into, DWORD size)
{
    DWORD read = 0;
    return ReadFile(file, into, size, &read, nullptr) && read == size;
}

// The machine type and characteristics from a file's PE header; false when
// the file is no PE image.
bool read_pe_header(const std::wstring &path, PeHeader &header)
{
    win32::unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    IMAGE_DOS_HEADER dos{};
    // The order matters: the handle is tested before it is read, and e_magic is looked at only
    // after a full read.
    if (!file || !read_exactly(file.get(), &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
        return false;
    }
    DWORD signature = 0;
    IMAGE_FILE_HEADER file_header{};
    // e_lfanew holds the offset of the PE signature, and the file header follows directly after
    // it. The two reads rely on the file position moving on, so nothing may be read in between.
    if (SetFilePointer(file.get(), dos.e_lfanew, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !read_exactly(file.get(), &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !read_exactly(file.get(), &file_header, sizeof file_header)) {
        return false;
    }
    header = {file_header.Machine, file_header.Characteristics};
    return true;
}

std::string machine_words(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "a 32-bit (x86) DLL";
    case IMAGE_FILE_MACHINE_AMD64:
        return "a 64-bit (x64) DLL";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "a DLL for machine type 0x%04X, neither x86 nor x64", machine);
        return text;
    }
    }
}

// Gives the tail of a sentence, or nothing for a machine type neither host can serve.
std::string other_host(WORD machine)
{
    if (machine == IMAGE_FILE_MACHINE_I386) return "; load it with kestrova-host32";
    if (machine == IMAGE_FILE_MACHINE_AMD64) return "; load it with kestrova-host64";
    return "";
}

// The DLLs that `path` imports and that cannot be found, for error 126.
std::vector<std::string> missing_dependencies(const std::wstring &path)
{
    std::vector<std::string> missing;
    // This flag maps the file without loading its imports or running its DllMain, so the import
    // table can be read even though the ordinary load has just failed.
    win32::unique_hmodule image(LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!image) {
        return missing;
    }
    // Keeps the trailing separator, so a DLL name can be appended directly: "C:\io\deckgate.dll"
    // gives "C:\io\".
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    for (const std::string &dll : imported_dll_names(image.get())) {
        std::wstring wide_dll = wide_from_utf8(dll);
        win32::unique_hmodule found(LoadLibraryW(wide_dll.c_str()));
        if (!found) {
            // Second try, next to the plug-in, for a DLL that the normal search did not find. A
            // name is reported as missing after both have failed.
            found.reset(LoadLibraryW((folder + wide_dll).c_str()));
        }
        if (!found) {
            missing.push_back(dll);
        }
    }
    return missing;
}

std::string windows_error_text(DWORD error)
{
    // Starts empty, so if FormatMessageW fails the result is just the error's number.
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   sizeof text / sizeof text[0], nullptr);
    std::string message = utf8_from_wide(text);
    // System messages usually end in a full stop and a line break, which would spoil the sentence
    // this text is put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return "Windows error " + std::to_string(error) + (message.empty() ? "" : " (" + message + ")");
}

// The first call returns the size needed including the terminator, the second the length without
// it. For a path of 20 characters that is 21 and then 20, and the final resize drops the spare
// character.
std::wstring full_path_of(const std::wstring &path)
{
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    return full;
}

win32::unique_hmodule load(const std::string &path)
{
    std::wstring wide_path = wide_from_utf8(path);
    DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw PluginLoadError("cannot find " + path);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw PluginLoadError(path + " is a folder, not a DLL: give the path of the plug-in's .dll file");
    }
    PeHeader header{};
    if (!read_pe_header(wide_path, header)) {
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
    std::wstring full_path = full_path_of(wide_path);
    win32::unique_hmodule module(LoadLibraryW(full_path.c_str()));
    if (!module) {
        DWORD error = GetLastError();
        std::vector<std::string> missing =
            error == ERROR_MOD_NOT_FOUND ? missing_dependencies(full_path) : std::vector<std::string>{};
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
                                         std::span<const std::string_view> interface_names)
{
    std::vector<std::string> missing;
    for (std::string_view view : interface_names) {
        std::string name(view);
        if (std::find(exported.begin(), exported.end(), name) != exported.end()) {
            continue;
        }
        auto decorated = std::find_if(exported.begin(), exported.end(), [&](const std::string &e) {
            // The "@" is part of the comparison, so a longer name that merely begins with this one
            // does not match. For a name f, the forms "_f", "f@8" and "_f@8" do.
            return e != name && (e == "_" + name || e.rfind(name + "@", 0) == 0 || e.rfind("_" + name + "@", 0) == 0);
        });
        missing.push_back(decorated == exported.end() ? name : name + " (exported decorated, as " + *decorated + ")");
    }
    return missing;
}

}  // namespace

// module_ is loaded before the body runs, and game_io is a placeholder until the exports are
// counted. If the body throws, module_ is still destroyed, as C++ destroys members already
// constructed.
PluginFile::PluginFile(const std::string &path)
    : name_(path.substr(path.find_last_of("\\/") + 1)), module_(load(path)), interface_(PluginInterface::game_io)
{
    std::vector<std::string> exported = exported_names(module_.get());
    // Which interface the DLL means to serve: the one whose prefix more of its
    // export names carry, decorated or not.
    auto carrying = [&](const char *prefix) {
        // Looks for the prefix anywhere in the name, so that a leading underscore does not hide
        // it.
        return std::count_if(exported.begin(), exported.end(),
                             [&](const std::string &e) { return e.find(prefix) != std::string::npos; });
    };
    long game_io_names = carrying("chuni_io_");
    long card_reader_names = carrying("aime_io_");
    // A tie goes to game I/O. That includes 0 against 0, which is refused further down.
    interface_ = game_io_names >= card_reader_names ? PluginInterface::game_io : PluginInterface::card_reader;
    bool game_io = interface_ == PluginInterface::game_io;
    std::span<const std::string_view> names = game_io ? std::span<const std::string_view>(GAME_IO_EXPORTS)
                                                      : std::span<const std::string_view>(CARD_READER_EXPORTS);
    std::vector<std::string> missing = missing_exports(exported, names);

    // Must come before the test for missing exports: a DLL with neither prefix would otherwise be
    // told that it lacks the whole game I/O set, which hides the real mistake.
    if (game_io_names == 0 && card_reader_names == 0) {
        throw PluginLoadError(path + " exports none of the game I/O (chuni_io_) or card-reader (aime_io_) "
                                     "functions: it is no plug-in of either interface");
    }
    if (!missing.empty()) {
        throw PluginLoadError(path + " lacks " + std::to_string(missing.size()) + " of the " +
                              std::to_string(names.size()) + (game_io ? " game I/O" : " card-reader") +
                              " exports: " + joined(missing));
    }
}
