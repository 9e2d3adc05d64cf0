#include "device_names.h"

#include <array>
#include <string>

namespace {

constexpr std::array<std::string_view, 6> PLAIN_DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

}  // namespace

bool names_a_device(std::string_view path)
{
    if (path.starts_with("\\\\.\\") || path.starts_with("//./")) return true;
    size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The stem: up to the first dot or colon, without trailing spaces.
    std::string_view stem = name.substr(0, name.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    std::string upper;
    for (char c : stem)
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (std::string_view reserved : PLAIN_DEVICE_NAMES) {
        if (upper == reserved) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}
