/*
 * Turns a picture's header into a decode plan, or throws before any pixels are allocated. The size
 * and data checks use the full upright size, while the memory check uses the reduced size that
 * will be decoded.
 */
#include "decoders/PictureBudget.h"

#include <algorithm>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

namespace {

// A side of length decoded at numerator / denominator, as libjpeg rounds it: up.
int ScaledSide(int length, unsigned numerator, unsigned denominator) {
  // Multiplied in 64 bits; 1001 at 3/8 is 375.375 and gives 376.
  return static_cast<int>((std::int64_t{length} * numerator + denominator - 1) / denominator);
}

// The largest reduction that still keeps least in each direction of the upright picture.
unsigned ScaleNumeratorFor(DecodeSize size, unsigned denominator, DecodeSize least) {
  // Counting up makes the first fit the smallest: 4000 x 3000 with least 1000 x 700 in eighths
  // fails at 1 (500 x 375) and returns 2 (1000 x 750).
  for (unsigned numerator = 1; numerator < denominator; ++numerator) {
    if (ScaledSide(size.Width, numerator, denominator) >= least.Width &&
        ScaledSide(size.Height, numerator, denominator) >= least.Height)
      return numerator;
  }
  return denominator;
}

}  // namespace

DecodeSize UprightSizeOf(const PictureHeader& header) {
  return SwapsSides(header.Orientation) ? DecodeSize{header.StoredHeight, header.StoredWidth}
                                        : DecodeSize{header.StoredWidth, header.StoredHeight};
}

DecodePlan PlanDecode(const PictureHeader& header, const LeastDecodeSize& least) {
  const DecodeSize upright = UprightSizeOf(header);
  TBitmap::CheckPictureSize(upright.Width, upright.Height);
  if (TBitmap::NeedsDataCheck(upright.Width, upright.Height) && !header.DataCanHoldPixels)
    TBitmap::RefuseUnbackedPicture(upright.Width, upright.Height, header.FileBytes);
  const unsigned denominator = std::max(header.ScaleDenominator, 1u);
  DecodePlan plan;
  plan.ScaleNumerator =
      denominator > 1 && least
          ? ScaleNumeratorFor(upright, denominator, least(upright.Width, upright.Height))
          : denominator;
  // Stored sides, not upright ones: the JPEG decoder compares them with libjpeg's output size and
  // throws on a mismatch.
  plan.StoredWidth = ScaledSide(header.StoredWidth, plan.ScaleNumerator, denominator);
  plan.StoredHeight = ScaledSide(header.StoredHeight, plan.ScaleNumerator, denominator);
  const std::int64_t pictureBytes = BitmapBytes(plan.StoredWidth, plan.StoredHeight);
  // A turned picture delivered whole exists twice at once, stored and upright, so its bytes count
  // double.
  const bool storedCopy =
      header.Orientation != ExifOrientation::kUpright && header.Delivery == RowDelivery::WholeFrame;
  RequirePixelBytes(pictureBytes * (storedCopy ? 2 : 1) + header.LibraryBytes,
                    PictureTooLargeText(upright.Width, upright.Height));
  // Kept at 1 or more because the JPEG decoder passes it to libjpeg as a limit, where 0 means
  // unlimited.
  plan.LibraryBytesLeft = std::max<std::int64_t>(PixelBytesLeft() - pictureBytes, 1);
  return plan;
}
