/*
 * Loads a file's whole version resource into a buffer, then queries it for the fixed numeric part
 * and for the named strings. Failing to load the block or to find the fixed part yields nullopt,
 * while a missing string only leaves its field empty. file_version_words() builds its report line
 * on the same read.
 */
#include "file_version_info.h"

#include <windows.h>

#include <vector>

namespace {

// One string of the U.S. English, Unicode table that the resources carry.
std::wstring version_string(const std::vector<unsigned char> &block, const wchar_t *name)
{
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) {
        return {};
    }
    // The length counts characters, not bytes, and normally includes the terminating null, which
    // would otherwise stay in the wstring and upset comparisons; the loop drops padding nulls too.
    std::wstring text(static_cast<const wchar_t *>(value), length);
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

std::array<unsigned, 4> version_words(DWORD most_significant, DWORD least_significant)
{
    // Each DWORD packs two 16-bit numbers, the high one first: 0x00010002 and 0x00030004 give {1,
    // 2, 3, 4}.
    return {HIWORD(most_significant), LOWORD(most_significant), HIWORD(least_significant),
            LOWORD(least_significant)};
}

}  // namespace

std::optional<FileVersionInfo> read_file_version_info(const std::wstring &path)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    void *value = nullptr;
    UINT length = 0;
    // The root query returns a pointer into block, not a copy, so block must stay alive and
    // unchanged while fixed is in use.
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    FileVersionInfo info;
    info.file_version = version_words(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    info.product_version = version_words(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    info.file_version_text = version_string(block, L"FileVersion");
    info.product_version_text = version_string(block, L"ProductVersion");
    info.product_name = version_string(block, L"ProductName");
    info.file_description = version_string(block, L"FileDescription");
    info.original_filename = version_string(block, L"OriginalFilename");
    return info;
}

std::string file_version_words(const std::wstring &path)
{
    std::optional<FileVersionInfo> info = read_file_version_info(path);
    if (!info) {
        return "no version resource";
    }
    const auto &words = info->file_version;
    return "version " + std::to_string(words[0]) + "." + std::to_string(words[1]) + "." + std::to_string(words[2]);
}
