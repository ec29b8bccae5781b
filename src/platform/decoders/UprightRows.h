#pragma once
// The sink every decoder writes into: the one place a picture is turned upright (by its Exif or
// TIFF orientation) and converted to sRGB (by its ICC profile or Exif colour space), in that
// order, whatever its format. Rows handed over in batches are converted on a second thread while
// the decoder goes on (RowHandOff); a picture handed over whole, or turned, is converted in two
// halves once it stands upright.

#include <memory>
#include <string>

#include "colour/ColorProfile.h"
#include "decoders/PictureDecoder.h"
#include "graphics/Bitmap.h"

class RowHandOff;

class UprightRows final : public RowSink {
 public:
  // The upright picture goes to upright; fileName names the picture in colour warnings.
  UprightRows(const PictureHeader& header, const DecodePlan& plan, TBitmap& upright,
              std::string fileName);
  ~UprightRows() override;
  UprightRows(const UprightRows&) = delete;
  UprightRows& operator=(const UprightRows&) = delete;

  void ReviseColour(ColourSource colour) override;
  unsigned char* Rows(int first, int count, std::ptrdiff_t& stride) override;
  void Written(int first, int count) override;
  TBitmap& Frame() override;
  void TakeFrame(QImage image) override;

  // Once the decoder is done: the last rows upright and converted. Warns, naming the file, of a
  // profile the file carries that could not be read.
  void Finish();

 private:
  bool Turned() const { return orientation_ != ExifOrientation::kUpright; }
  void StartColour();
  // The bitmap stored rows land in: the upright one, or the stored copy of a turned picture.
  TBitmap& StoredBitmap();
  void ConvertWhole();

  ExifOrientation orientation_;
  RowDelivery delivery_;
  int storedWidth_;
  int storedHeight_;
  int rowsPerBatch_;
  TBitmap& upright_;
  std::string fileName_;
  ColourSource colour_;
  bool colourStarted_ = false;
  PendingColorTransform transform_;
  bool convertLater_ = false;
  TBitmap stored_;                          // a turned picture delivered whole, as stored
  std::unique_ptr<std::uint32_t[]> batch_;  // a turned picture's batch of stored rows
  std::unique_ptr<RowHandOff> handOff_;
};
