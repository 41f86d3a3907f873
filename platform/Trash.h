#pragma once
// The user's trash: made ready before anything is moved into it.

#include <string>

namespace vellaro {

// Makes sure the user's trash exists, so that a folder moved there lands in it
// and nowhere else. On freedesktop systems this is $XDG_DATA_HOME/Trash
// (by default ~/.local/share/Trash) with its "files" and "info" folders,
// created owner-only when missing, as file managers do; Windows's recycle bin
// always exists. False, with the reason in Korean in `why`, when there is no
// trash to move into: the caller then deletes instead and says so.
bool prepare_trash(std::string &why);

} // namespace vellaro
