#pragma once
// The ICC profile a WebP file carries in its ICCP chunk, read here because Qt's reader keeps only
// profiles it can use itself (RGB ones) and drops the rest without a word.

#include <cstdint>
#include <string>
#include <vector>

// The profile's bytes; empty when the file is no RIFF WebP, has no ICCP chunk before its picture
// data, the chunk runs past the end of the file, or it holds over 16 MiB. Only the chunk headers
// are read on the way.
std::vector<std::uint8_t> WebPIccProfile(const std::string& fileName);
