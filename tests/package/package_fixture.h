// The unzipped release that the contents check leaves behind, and the
// version it must carry, as the build names them.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cwchar>
#include <filesystem>
#include <string>

inline std::wstring environment_text(const wchar_t *name)
{
    wchar_t value[MAX_PATH] = L"";
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// The unzipped folder, which the build names by its Unix path under Wine.
inline std::filesystem::path package_folder()
{
    std::wstring folder = environment_text(L"KESTROVA_PACKAGE_DIR");
    using unix_to_dos = WCHAR *(CDECL *)(const char *);
    auto convert = reinterpret_cast<unix_to_dos>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!folder.empty() && folder[0] == L'/' && convert != nullptr) {
        std::string unix_path(folder.begin(), folder.end());
        // Wine allocates the name on the process heap.
        WCHAR *converted = convert(unix_path.c_str());
        if (converted != nullptr) {
            folder = converted;
            HeapFree(GetProcessHeap(), 0, converted);
        }
    }
    return folder;
}

// MAJOR.MINOR.PATCH as version/number.txt gives it.
inline std::array<unsigned, 3> version_numbers(const std::wstring &text)
{
    std::array<unsigned, 3> numbers{};
    EXPECT_EQ(3, swscanf(text.c_str(), L"%u.%u.%u", &numbers[0], &numbers[1], &numbers[2])) << "version text";
    return numbers;
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.empty()) << "KESTROVA_PACKAGE_DIR names no folder";
        ASSERT_TRUE(std::filesystem::exists(folder / L"SHA256SUMS")) << folder << " holds no unzipped release";
        ASSERT_FALSE(version.empty()) << "KESTROVA_EXPECTED_VERSION is not set";
    }

    const std::filesystem::path folder = package_folder();
    const std::wstring version = environment_text(L"KESTROVA_EXPECTED_VERSION");
};
