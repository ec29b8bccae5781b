/*
 * Reads how a JPEG's pixels are turned and works out where a stored row lands in the upright
 * picture. The two functions meet only in the ExifOrientation value, and whatever cannot be read
 * comes out as kUpright, so a caller needs no error path.
 */
#include "exif/ExifOrientation.h"

#include <optional>

#include "exif/ExifTiff.h"

// Orientation is one SHORT (type 3) in IFD0, left-justified in its entry's value field.

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

}  // namespace

ExifOrientation OrientationFromApp1(const std::uint8_t* data, std::size_t size) {
  const std::optional<ExifTiff> reader = ExifTiff::Open(data, size);
  if (!reader) return ExifOrientation::kUpright;
  // The first Orientation entry decides, right or wrong.
  const std::optional<std::size_t> entry = reader->Find(reader->FirstIfd(), kOrientationTag);
  if (!entry) return ExifOrientation::kUpright;
  // Type is at +2, count at +4 and value at +8 of the entry. Find returns only entries that lie
  // wholly inside the block, so these reads need no Has.
  if (reader->U16(*entry + 2) != kTypeShort || reader->U32(*entry + 4) != 1)
    return ExifOrientation::kUpright;
  const int value = reader->U16(*entry + 8);
  if (value < 1 || value > 8) return ExifOrientation::kUpright;
  return static_cast<ExifOrientation>(value);
}

UprightRow UprightRowOf(ExifOrientation orientation, std::int64_t y, std::int64_t storedWidth,
                        std::int64_t storedHeight) {
  const std::int64_t lastX = storedWidth - 1;
  const std::int64_t lastY = storedHeight - 1;
  switch (orientation) {
    case ExifOrientation::kUpright:
      return {0, y, 1, 0};
    case ExifOrientation::kMirrored:
      return {lastX, y, -1, 0};
    case ExifOrientation::kUpsideDown:
      return {lastX, lastY - y, -1, 0};
    case ExifOrientation::kFlipped:
      return {0, lastY - y, 1, 0};
    case ExifOrientation::kTransposed:
      return {y, 0, 0, 1};
    case ExifOrientation::kTurnedLeft:
      // For a 4 x 3 picture stored this way, row 0 starts at (2, 0) and steps down: it becomes the
      // right-hand column of the 3 x 4 upright picture.
      return {lastY - y, 0, 0, 1};
    case ExifOrientation::kTransverse:
      return {lastY - y, lastX, 0, -1};
    case ExifOrientation::kTurnedRight:
      return {y, lastX, 0, -1};
  }
  // Reached only by a value cast from outside 1 to 8.
  return {0, y, 1, 0};
}
