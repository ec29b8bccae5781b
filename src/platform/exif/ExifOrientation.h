#pragma once
// The Exif Orientation tag (TIFF IFD0, tag 0x0112) of a JPEG's APP1 segment, and what it asks of
// the pixels to show the picture upright.

#include <cstddef>
#include <cstdint>

// 1 to 8 as Exif numbers them; 1 is "as stored".
enum class ExifOrientation : int {
  kUpright = 1,
  kMirrored = 2,     // mirrored left to right
  kUpsideDown = 3,   // turned 180 degrees
  kFlipped = 4,      // mirrored top to bottom
  kTransposed = 5,   // mirrored along the top-left to bottom-right diagonal
  kTurnedLeft = 6,   // stored turned 90 degrees to the left: shown after a quarter turn right
  kTransverse = 7,   // mirrored along the other diagonal
  kTurnedRight = 8,  // stored turned 90 degrees to the right: shown after a quarter turn left
};

// The orientation an APP1 segment's payload (the bytes after its length field) gives. Anything that
// is not an Exif block, or whose tag is missing, malformed or out of range, gives kUpright. Only
// IFD0 is read and no offset is followed twice, so no block can make this loop or read outside
// data.
ExifOrientation OrientationFromApp1(const std::uint8_t* data, std::size_t size);

// Whether the orientation swaps width and height.
constexpr bool SwapsSides(ExifOrientation orientation) {
  return static_cast<int>(orientation) >= static_cast<int>(ExifOrientation::kTransposed);
}

// Where stored pixel (x, y) of a storedWidth x storedHeight picture lands in the upright picture,
// as the upright position of x = 0 and the step for each x further along the row.
struct UprightRow {
  std::int64_t firstX;
  std::int64_t firstY;
  std::int64_t stepX;
  std::int64_t stepY;
};
UprightRow UprightRowOf(ExifOrientation orientation, std::int64_t y, std::int64_t storedWidth,
                        std::int64_t storedHeight);
