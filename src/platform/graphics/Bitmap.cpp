/*
 * Holds a picture as a QImage with its reported size beside it, and keeps the two in step through
 * TakeImage. Sizing, copying and decoding ask RequirePixelBytes before they allocate. SetSize and
 * Assign fill a separate image and install it last, so a throw on the way leaves the old picture
 * in place; AllocateForDecode gives the old one up first.
 */
#include "graphics/Bitmap.h"

#include <algorithm>

#include <stdexcept>
#include <string>
#include <utility>

#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "graphics/PixelMemory.h"
#include "graphics/RasterTarget.h"

// Defined here because the unique_ptr members need the complete RasterTarget and TCanvas, which
// the header only declares.
TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::CheckPictureSize(std::int64_t width, std::int64_t height) {
  // Dividing avoids the overflow that width * height * 4 could cause. The limit is 268435456
  // pixels, so a width of 20000 allows heights up to 13421.
  if (width < 0 || height < 0 || (width > 0 && height > kMaxPixelBytes / 4 / width)) {
    throw EPictureTooLarge(width, height);
  }
}

void TBitmap::RefuseUnbackedPicture(std::int64_t width, std::int64_t height,
                                    std::size_t fileBytes) {
  throw EPictureUnbacked(width, height, fileBytes);
}

void TBitmap::SetWidth(int width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int height) { SetSize(Width(), height); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  // The pixels go for good here: setting the height to 0 and back again gives a white picture.
  if (width == 0 || height == 0) {
    image_ = QImage();
    width_ = width;
    height_ = height;
    return;
  }
  CheckPictureSize(width, height);
  RequirePixelBytes(BitmapBytes(width, height), "A bitmap of " + std::to_string(width) + " x " +
                                                    std::to_string(height) + " pixels");
  QImage resized = AllocateRgb32(width, height);
  if (resized.isNull()) throw EOutOfMemory();
  // The fill comes before the copy, so only what the old rows do not cover stays white: growing 2
  // x 2 to 3 x 2 leaves column 2 white.
  resized.fill(Qt::white);
  if (!image_.isNull()) {
    const int keepWidth = std::min(width, image_.width());
    const int keepHeight = std::min(height, image_.height());
    for (int y = 0; y < keepHeight; ++y) {
      std::copy_n(reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y)), keepWidth,
                  reinterpret_cast<std::uint32_t*>(resized.scanLine(y)));
    }
  }
  TakeImage(std::move(resized));
}

void TBitmap::TakeImage(QImage image) {
  image_ = std::move(image);
  // The size is read from image_, since the parameter has been moved from. A null image gives 0 x
  // 0.
  width_ = image_.width();
  height_ = image_.height();
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  QImage copy;
  if (!source.image_.isNull()) {
    // Through our own allocator, so that the copy counts against the memory budget too.
    const int width = source.image_.width();
    const int height = source.image_.height();
    RequirePixelBytes(BitmapBytes(width, height), "A copy of " + std::to_string(width) + " x " +
                                                      std::to_string(height) + " pixels");
    copy = AllocateRgb32(width, height);
    if (copy.isNull()) throw EOutOfMemory();
    for (int y = 0; y < height; ++y) {
      std::copy_n(reinterpret_cast<const std::uint32_t*>(source.image_.constScanLine(y)), width,
                  reinterpret_cast<std::uint32_t*>(copy.scanLine(y)));
    }
  }
  TakeImage(std::move(copy));
  // TakeImage has just set 0 x 0 if the source holds no pixels, so the sizes are copied after it;
  // a 5 x 0 source stays 5 x 0.
  width_ = source.width_;
  height_ = source.height_;
  handleType_ = source.handleType_;
}

// Tests against the image, not width_ and height_: a 5 x 0 bitmap has a null image and refuses
// every coordinate.
static void CheckInside(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") outside a " + std::to_string(image.width()) + " x " +
                            std::to_string(image.height()) + " bitmap");
  }
}

TColor TBitmap::Pixel(int x, int y) const {
  CheckInside(image_, x, y);
  return PixelToColor(reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y))[x]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  CheckInside(image_, x, y);
  reinterpret_cast<std::uint32_t*>(image_.scanLine(y))[x] = ColorToPixel(color);
}

// Only y is checked, so the caller keeps x below Width(). The pointer must not be used after a
// call that replaces the image, such as SetSize or Adopt.
std::uint32_t* TBitmap::ScanLine(int y) {
  CheckInside(image_, 0, y);
  return reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
}

const std::uint32_t* TBitmap::ScanLine(int y) const {
  CheckInside(image_, 0, y);
  return reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y));
}

void TBitmap::Adopt(QImage image) {
  // Row access reads pixels as 32-bit words, so any other format has to be converted before the
  // image is installed.
  if (!image.isNull() && image.format() != QImage::Format_RGB32)
    image = std::move(image).convertToFormat(QImage::Format_RGB32);
  // Pixels Qt allocated count against the budget as much as our own.
  TakeImage(CountedImage(std::move(image)));
}

void TBitmap::AllocateForDecode(int width, int height) {
  // Runs before the old picture is dropped, so a refused size leaves the bitmap as it was, while a
  // failure further down leaves it empty.
  CheckPictureSize(width, height);
  if (width == 0 || height == 0) {
    // Unlike SetSize, this keeps neither side: 5 x 0 becomes 0 x 0.
    TakeImage(QImage());
    return;
  }
  // The picture this bitmap held goes first: it is being replaced, and must not count twice.
  TakeImage(QImage());
  RequirePixelBytes(BitmapBytes(width, height), PictureTooLargeText(width, height));
  QImage image = AllocateRgb32(width, height);
  if (image.isNull()) throw EOutOfMemory();
  TakeImage(std::move(image));
}

TCanvas& TBitmap::Canvas() {
  // Both are built on first use and kept. The canvas holds a plain pointer to the target, which is
  // declared before it in the class and so is destroyed after it.
  if (!canvas_) {
    target_ = std::make_unique<RasterTarget>(*this);
    canvas_ = std::make_unique<TCanvas>(target_.get());
  }
  return *canvas_;
}
