#pragma once
// The folder the picture-open dialog starts in before a picture has been chosen in this run: the
// one a picture was last chosen from in the dialog, in this run or an earlier one. It is kept in
// window.conf in the configuration folder (ConfigFolder()), group [Open Picture], key Folder.

#include <string>

// The folder kept; empty when none is, or when the file cannot be read.
std::string LastPictureFolder();

// Keeps folder for the next dialog and the next run.
void KeepPictureFolder(const std::string& folder);
