// Symbolic links as another program on the cabinet might make them: a game
// folder whose DEVICE is a link to a shared folder, or an ID file that is a
// link. Wine follows the host's own links as Windows follows its links, but
// its CreateSymbolicLinkW makes none, so the host's ln makes the link and its
// rm takes it away (removing a link to a folder from here fails).
#pragma once

#include <string>

class SymbolicLink {
public:
    // Makes `link` (relative to the working directory) a link to `target`,
    // which must exist; it may go afterwards, leaving the link dangling.
    // Throws std::runtime_error when the link does not appear.
    SymbolicLink(const std::string &target, const std::string &link);
    // Removes the link, never its target.
    ~SymbolicLink();
    SymbolicLink(const SymbolicLink &) = delete;
    SymbolicLink &operator=(const SymbolicLink &) = delete;

private:
    std::wstring link_;            // in the form Windows calls take
    std::wstring removal_;         // the rm command
    std::wstring removal_folder_;  // the folder it runs in, where the link was made
};
