#pragma once
// The user's configuration folder for this program, as XDG base directories
// place it: $XDG_CONFIG_HOME/vignel, or ~/.config/vignel where that is unset, empty or not an
// absolute path. Both programs keep their settings there: the printers' settings (printers.conf)
// and the presets.

#include <string>

// The folder's name; the folder itself may not exist yet. Raises Exception when neither
// XDG_CONFIG_HOME nor a home folder can be found.
std::string ConfigFolder();

// Makes the folder, and the folders above it, where missing: new ones only for the user
// (0700), as XDG base directories are made. EFCreateError naming it, with the reason, when it
// cannot.
void MakeConfigFolder(const std::string& folder);
