/*
 * Hands an address to the Windows shell, which picks the program to open it, and turns the shell's
 * numeric result into an empty string or a phrase for the player.
 */
#include "browser_open.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// ShellExecute's failures, for the player, in words.
std::string shell_open_failure(INT_PTR result)
{
    switch (result) {
    case 0:
    case SE_ERR_OOM:
        return "out of memory";
    case SE_ERR_FNF:
        return "the browser's program was not found";
    case SE_ERR_PNF:
        return "the browser's folder was not found";
    case SE_ERR_ACCESSDENIED:
        return "access denied";
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
        return "no program is set to open web addresses";
    default:
        return "ShellExecute error " + std::to_string(result);
    }
}

}  // namespace

std::string open_in_browser(const std::string &url)
{
    std::wstring wide(url.begin(), url.end());  // the URL is plain ASCII
    // ShellExecuteW returns a plain number typed as a handle, hence the cast: above 32 means
    // success, anything else is an error code.
    auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? std::string() : shell_open_failure(result);
}
