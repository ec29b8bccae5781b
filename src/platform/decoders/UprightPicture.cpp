/*
 * Copies a stored picture pixel by pixel to its upright place: UprightRowOf gives each stored row
 * a start and a step, so a row can land as a column.
 */
#include "decoders/UprightPicture.h"

#include <cstdint>

#include "graphics/Bitmap.h"

void TurnUpright(const TBitmap& stored, ExifOrientation orientation, TBitmap& upright) {
  // upright must be another bitmap than stored, since it is allocated before stored is read.
  const bool swaps = SwapsSides(orientation);
  upright.AllocateForDecode(swaps ? stored.Height() : stored.Width(),
                            swaps ? stored.Width() : stored.Height());
  for (int y = 0; y < stored.Height(); ++y) {
    const std::uint32_t* source = stored.ScanLine(y);
    const UprightRow place = UprightRowOf(orientation, y, stored.Width(), stored.Height());
    for (int x = 0; x < stored.Width(); ++x) {
      const std::int64_t uprightY = place.firstY + place.stepY * x;
      upright.ScanLine(static_cast<int>(uprightY))[place.firstX + place.stepX * x] = source[x];
    }
  }
}
