// Where screenshots go: the desktop's Pictures folder, as the environment or the desktop's
// user-dirs.dirs file names it, in a brikfall subfolder; the player's folder when there is none.
#pragma once

#include <string>
#include <string_view>

namespace port {

// The Pictures folder named in a user-dirs.dirs text (XDG_PICTURES_DIR="$HOME/Pictures"), with
// $HOME replaced by home; empty when the text names none, names a relative path, or names the
// home folder itself (the desktop's way of saying there is no such folder).
std::string PicturesFromUserDirs(std::string_view text, const std::string& home);

// $XDG_PICTURES_DIR when absolute, else the user-dirs.dirs file's entry
// ($XDG_CONFIG_HOME/user-dirs.dirs or ~/.config/user-dirs.dirs); empty when neither is known.
std::string PicturesFolder();

// PicturesFolder()/brikfall when there is a Pictures folder, else the player's folder.
std::string ScreenshotFolder();

} // namespace port
