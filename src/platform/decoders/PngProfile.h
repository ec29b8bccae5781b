#pragma once
// The ICC profile a PNG file carries in its iCCP chunk, read here because Qt's reader keeps only
// profiles it can use itself and drops the rest without a word.

#include <cstdint>
#include <vector>

class PictureFile;

// The profile's bytes, inflated; empty when the file has no iCCP chunk before its pixels, or the
// chunk is malformed (then unreadable is set), or the file cannot be read. At most 16 MiB of
// profile is read.
std::vector<std::uint8_t> PngIccProfile(PictureFile& file, bool& unreadable);
