#pragma once
// What a HEIF or AVIF file lists before libheif reads it. libheif 1.15 takes time that grows
// faster than the number of items the file lists (a grid's tiles are items): a file of a megabyte
// listing twenty thousand tiles keeps it parsing for many seconds before it could be refused.

#include <cstddef>
#include <cstdint>

// The number of items (pictures, their tiles, thumbnails, metadata) that the file's "meta" box lists
// in its item information box ("iinf", ISO/IEC 14496-12 8.11.6); 0 when the boxes cannot be followed
// that far, which libheif then reports in its own words.
std::uint32_t HeifItemCount(const std::uint8_t* data, std::size_t size);
