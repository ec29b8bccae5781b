#pragma once
// Whether two names lead to one file, whatever links and dots they go through.

#include <string>

// Two names of one file: the same inode where both are there, else the same resolved target, so
// that "v.png", "./v.png", its absolute name, "../w/v.png" and a link to it are one file.
bool SameFile(const std::string& first, const std::string& second);
