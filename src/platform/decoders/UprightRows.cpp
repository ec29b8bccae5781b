/*
 * Takes a decoder's stored rows to the upright bitmap by one of two routes. Unturned rows are
 * written straight into it, and batches of them are converted there through RowHandOff. Turned
 * rows wait in batch_ or stored_, are moved by PlaceUpright and are converted afterwards. Rows or
 * Frame lends the memory, Written must follow once it is filled, and Finish ends the work. The
 * colour transform is started once, at the first request for memory, and the conversions wait for
 * it.
 */
#include "decoders/UprightRows.h"

#include <QImage>

#include <stdexcept>
#include <utility>

#include "colour/RowHandOff.h"
#include "graphics/Errors.h"

namespace {

// Adobe-inverted CMYK (255 is no ink), rendered as RGB the way libjpeg's own ppm writer does for a
// picture without a profile: R = round(C * K / 255), and so on. 255 is odd, so there are no ties
// and the integer form rounds exactly like the floating-point one.
void CmykRowsToRgb(unsigned char* row, std::ptrdiff_t stride, int rows, int width) {
  // Works in place: a pixel's four inks are read before its colour is written over the same four
  // bytes. With C = 200 and K = 128, (25600 + 127) / 255 gives a red of 100.
  for (int r = 0; r < rows; ++r, row += stride) {
    auto* pixel = reinterpret_cast<std::uint32_t*>(row);
    const unsigned char* sample = row;
    for (int x = 0; x < width; ++x, sample += 4) {
      const unsigned k = sample[3];
      const unsigned red = (sample[0] * k + 127) / 255;
      const unsigned green = (sample[1] * k + 127) / 255;
      const unsigned blue = (sample[2] * k + 127) / 255;
      pixel[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
  }
}

// Copies count stored rows, from first on, packed one after the other in rows, to their places in
// the upright picture.
void PlaceUpright(ExifOrientation orientation, const std::uint32_t* rows, std::ptrdiff_t rowPixels,
                  int first, int count, int storedWidth, int storedHeight, TBitmap& upright) {
  QImage& image = upright.Image();
  auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
  const std::ptrdiff_t pixelsPerRow = image.bytesPerLine() / 4;
  for (int r = 0; r < count; ++r) {
    // rows begins with stored row first, so r alone finds the source while first + r finds the
    // place.
    const std::uint32_t* stored = rows + r * rowPixels;
    const UprightRow place = UprightRowOf(orientation, first + r, storedWidth, storedHeight);
    std::uint32_t* target = pixels + place.firstY * pixelsPerRow + place.firstX;
    // One stored pixel to the right moves target by step words. With stepY 1 and stepX 0 that is a
    // whole upright row, so the stored row becomes a column.
    const std::ptrdiff_t step = place.stepY * pixelsPerRow + place.stepX;
    for (int x = 0; x < storedWidth; ++x, target += step) *target = stored[x];
  }
}

}  // namespace

UprightRows::UprightRows(const PictureHeader& header, const DecodePlan& plan, TBitmap& upright,
                         std::string fileName)
    : orientation_(header.Orientation),
      delivery_(header.Delivery),
      storedWidth_(plan.StoredWidth),
      storedHeight_(plan.StoredHeight),
      rowsPerBatch_(header.RowsPerBatch),
      upright_(upright),
      fileName_(std::move(fileName)),
      colour_(header.Colour) {}

// Defined here, where RowHandOff is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
UprightRows::~UprightRows() = default;

// Has to come before the first Rows, Frame or TakeFrame: StartColour makes the transform once,
// from the colours held at that moment.
void UprightRows::ReviseColour(ColourSource colour) { colour_ = std::move(colour); }

void UprightRows::StartColour() {
  if (colourStarted_) return;
  colourStarted_ = true;
  // lcms makes the conversion aside while the decoder works on the first rows.
  if (colour_.Wanted()) transform_ = MakeColorTransformAside(colour_, fileName_);
}

TBitmap& UprightRows::StoredBitmap() {
  TBitmap& target = Turned() ? stored_ : upright_;
  // Allocated at the first call only, so later calls keep the rows already written.
  if (target.Empty()) target.AllocateForDecode(storedWidth_, storedHeight_);
  return target;
}

unsigned char* UprightRows::Rows(int first, int count, std::ptrdiff_t& stride) {
  StartColour();
  // Each batch is lent from the start of batch_, whatever first is, so Written must place one
  // batch before the next is filled.
  if (Turned() && delivery_ == RowDelivery::Batches) {
    if (count > rowsPerBatch_) throw std::logic_error("more rows at once than the header said");
    if (!batch_) {
      batch_ = std::make_unique<std::uint32_t[]>(std::size_t(storedWidth_) * rowsPerBatch_);
      const bool swaps = SwapsSides(orientation_);
      upright_.AllocateForDecode(swaps ? storedHeight_ : storedWidth_,
                                 swaps ? storedWidth_ : storedHeight_);
    }
    stride = std::ptrdiff_t{storedWidth_} * 4;
    return reinterpret_cast<unsigned char*>(batch_.get());
  }
  QImage& image = StoredBitmap().Image();
  stride = image.bytesPerLine();
  return image.bits() + stride * first;
}

void UprightRows::Written(int first, int count) {
  if (count <= 0) return;
  const bool cmyk = colour_.Layout == PixelLayout::AdobeCmyk;
  // Without a conversion through a profile, CMYK is rendered plainly as it comes.
  const bool converts = colour_.Wanted() && (!cmyk || AwaitColorTransform(transform_) != nullptr);
  std::ptrdiff_t stride = 0;
  // Asking for zero rows passes the batch limit and just finds where the written rows stand.
  unsigned char* rows = Rows(first, 0, stride);
  if (cmyk && !converts) CmykRowsToRgb(rows, stride, count, storedWidth_);
  if (Turned() && delivery_ == RowDelivery::Batches) {
    // Pixels move as whole 32-bit words, so inks or colours not yet converted can be turned first
    // and converted by Finish.
    PlaceUpright(orientation_, batch_.get(), storedWidth_, first, count, storedWidth_,
                 storedHeight_, upright_);
    convertLater_ = convertLater_ || converts;
    return;
  }
  if (!converts) return;
  if (Turned() || delivery_ == RowDelivery::WholeFrame) {
    convertLater_ = true;
    return;
  }
  // The hand-off keeps the raw address of the upright pixels, so that bitmap must not be
  // reallocated before Finish has ended the hand-off.
  if (!handOff_) {
    QImage& image = upright_.Image();
    unsigned char* const pixels = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int width = image.width();
    const PendingColorTransform transform = transform_;
    handOff_ = std::make_unique<RowHandOff>(
        [transform, pixels, bytesPerLine, width](int firstRow, int rowCount) {
          const ColorTransform* made = AwaitColorTransform(transform);
          if (made != nullptr) made->ConvertRows(pixels, bytesPerLine, width, firstRow, rowCount);
        });
  }
  handOff_->Hand(first, count);
}

TBitmap& UprightRows::Frame() {
  StartColour();
  return StoredBitmap();
}

void UprightRows::TakeFrame(QImage image) {
  StartColour();
  const int height = image.height();
  TBitmap& target = Turned() ? stored_ : upright_;
  target.Adopt(std::move(image));
  // The picture's own size replaces the planned one, so the row loops in Written and PlaceUpright
  // stay within what was really adopted.
  storedWidth_ = target.Width();
  storedHeight_ = target.Height();
  Written(0, height);
}

void UprightRows::ConvertWhole() {
  const ColorTransform* transform = AwaitColorTransform(transform_);
  // Without a transform the pixels stay as they are.
  if (transform == nullptr || upright_.Empty()) return;
  QImage& image = upright_.Image();
  unsigned char* const pixels = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
  WorkRowsInTwo(image.height(), static_cast<std::size_t>(stride),
                [transform, pixels, stride, width](int first, int count) {
                  transform->ConvertRows(pixels, stride, width, first, count);
                });
}

void UprightRows::Finish() {
  // The order matters: handed-over rows are finished first, then a whole stored picture is turned,
  // and only then can ConvertWhole find its pixels in upright_.
  if (handOff_) handOff_->Finish();
  if (Turned() && delivery_ == RowDelivery::WholeFrame && !stored_.Empty()) {
    const bool swaps = SwapsSides(orientation_);
    upright_.AllocateForDecode(swaps ? stored_.Height() : stored_.Width(),
                               swaps ? stored_.Width() : stored_.Height());
    const QImage& image = stored_.Image();
    PlaceUpright(orientation_, reinterpret_cast<const std::uint32_t*>(image.constBits()),
                 image.bytesPerLine() / 4, 0, stored_.Height(), stored_.Width(), stored_.Height(),
                 upright_);
    stored_.AllocateForDecode(0, 0);
  }
  // Rows given to handOff_ do not set this flag, so they are not converted a second time.
  if (convertLater_) ConvertWhole();
  if (colour_.ProfileUnreadable && colour_.Profile.empty()) WarnProfileUnreadable(fileName_);
}
