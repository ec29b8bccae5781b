#pragma once
// One decoder per picture format, behind one interface, in two steps as libvips's loaders and
// image-rs's ImageDecoder have them: first the header (fields only, nothing of the picture
// allocated), then the pixels, as rows into a sink. Everything between the two steps is decided
// once, for every format, in PictureRead.cpp: the size cap, the bytes behind the claim, the memory
// budget, the reduced size to decode at; and after the rows: turning upright and converting to
// sRGB, in that order. A decoder reads only from the PictureFile it was made with, never by name.

#include <cstdint>
#include <string>

#include "colour/ColorProfile.h"
#include "exif/ExifOrientation.h"

class QImage;
class TBitmap;

// How a decoder's library hands over pixels: a few rows at a time (libjpeg), or a whole picture
// it holds at once (Qt's readers, libtiff's RGBA raster, libheif, our BMP reader). A turned
// picture delivered whole needs a stored copy beside the upright one; the budget counts it.
enum class RowDelivery { Batches, WholeFrame };

struct PictureHeader {
  // As the file stores the pixels, before turning: the decoder's rows are this wide.
  int StoredWidth = 0;
  int StoredHeight = 0;
  ExifOrientation Orientation = ExifOrientation::kUpright;
  // The ICC profile, Exif colour space and pixel layout as far as the header tells them; a
  // decoder may revise them through the sink before its first rows (a WebP found grey). A further
  // colour description (a HEIF's nclx box) has its place in ColourSource.
  ColourSource Colour;
  // libjpeg's DCT scaling: the picture may be decoded at n / ScaleDenominator of its size for n
  // from 1 up; 1 for a decoder that decodes at its own size only.
  unsigned ScaleDenominator = 1;
  // What the library holds beside our bitmap at its peak, for the picture at its own size.
  std::int64_t LibraryBytes = 0;
  RowDelivery Delivery = RowDelivery::WholeFrame;
  // For Batches: the most rows the decoder asks for at once.
  int RowsPerBatch = 0;
  // Whether the file's data can back the size it claims (each format knows how densely it packs),
  // and the bytes it has, for the refusal's words.
  bool DataCanHoldPixels = true;
  std::uint64_t FileBytes = 0;
};

// What the pipeline settled on after the header, for the pixels step.
struct DecodePlan {
  unsigned ScaleNumerator = 1;  // over the header's ScaleDenominator
  int StoredWidth = 0;          // of the decoded rows, the reduction applied
  int StoredHeight = 0;
  // What the library may allocate on its own within the memory budget (libjpeg's limit).
  std::int64_t LibraryBytesLeft = 0;
};

// Where a decoder puts its rows: stored pixels in the layout of the (possibly revised) colour
// source, 0xFFRRGGBB words or Adobe CMYK bytes. The sink turns them upright and converts their
// colours; a later sink may pass rows on as they come or keep the decoded picture for reuse.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The colours differ from the header's word: called before the first rows, at most once.
  virtual void ReviseColour(ColourSource colour) = 0;
  // Memory for stored rows first .. first + count - 1, stride bytes apart; count at most the
  // header's RowsPerBatch (Batches), or any rows of the picture (WholeFrame).
  virtual unsigned char* Rows(int first, int count, std::ptrdiff_t& stride) = 0;
  // Rows first .. first + count - 1 are written.
  virtual void Written(int first, int count) = 0;
  // WholeFrame: the stored picture as a bitmap of the plan's size, for a reader that fills one;
  // Written(0, height) follows.
  virtual TBitmap& Frame() = 0;
  // WholeFrame: a picture a library decoded, already in Format_RGB32, taken over whole.
  virtual void TakeFrame(QImage image) = 0;
};

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Reads the header alone. Refusals of the format's own (not a picture of this kind, cut short
  // in its header) are thrown here.
  virtual PictureHeader Header() = 0;
  // Decodes the pixels into sink as planned, after Header.
  virtual void Decode(const DecodePlan& plan, RowSink& sink) = 0;
};
