#pragma once
// What an Exif block says of a picture's colours when it embeds no profile.

#include <cstddef>
#include <cstdint>

// True when the APP1 payload data ("Exif\0\0" and a TIFF structure) says Adobe RGB: ColorSpace 2,
// or ColorSpace 0xFFFF ("uncalibrated") with the interoperability index "R03", as cameras that
// shoot Adobe RGB write it (DCF 2.0). Anything malformed gives false; no offset is followed outside
// data.
bool ExifSaysAdobeRgb(const std::uint8_t* data, std::size_t size);
