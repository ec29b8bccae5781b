/*
 * Takes a picture from an open file to a finished bitmap: the format picks the decoder, its header
 * yields the plan, and the decoder then delivers rows into a sink built from both. The overloads
 * taking a file or a name end in the one taking a decoder, so its order of steps and its clean-up
 * on failure hold for them too.
 */
#include "decoders/PictureRead.h"

#include "decoders/BmpReader.h"
#include "decoders/HeifPicture.h"
#include "decoders/JpegImage.h"
#include "decoders/PictureBudget.h"
#include "decoders/PictureDecoder.h"
#include "decoders/PictureFile.h"
#include "decoders/QtPicture.h"
#include "decoders/TiffPicture.h"
#include "decoders/UprightRows.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

std::unique_ptr<PictureDecoder> DecoderFor(PictureFormat format, PictureFile& file) {
  switch (format) {
    case PictureFormat::Bmp:
      return MakeBmpDecoder(file);
    case PictureFormat::Jpeg:
      return MakeJpegDecoder(file);
    case PictureFormat::Png:
    case PictureFormat::WebP:
    case PictureFormat::Gif:
      return MakeQtDecoder(file, format);
    case PictureFormat::Tiff:
      return MakeTiffDecoder(file);
    case PictureFormat::Heif:
      return MakeHeifDecoder(file);
    case PictureFormat::Unknown:
      break;
  }
  throw Exception(file.Name() + " is of no format a decoder reads");
}

DecodeSize ReadPicture(PictureDecoder& decoder, const std::string& fileName, TBitmap& bitmap,
                       const LeastDecodeSize& least) {
  bitmap.AllocateForDecode(0, 0);
  try {
    const PictureHeader header = decoder.Header();
    // A 0 x 0 header ends here without a plan or a sink, and the bitmap stays as emptied above.
    if (header.StoredWidth == 0 && header.StoredHeight == 0) return DecodeSize{};
    const DecodePlan plan = PlanDecode(header, least);
    UprightRows sink(header, plan, bitmap, fileName);
    decoder.Decode(plan, sink);
    // Inside the try, so that a failure while finishing empties the bitmap as well.
    sink.Finish();
    return UprightSizeOf(header);
  } catch (...) {
    // A decoder that gave up half way leaves no picture behind.
    bitmap.AllocateForDecode(0, 0);
    throw;
  }
}

DecodeSize ReadPicture(PictureFile& file, PictureFormat format, TBitmap& bitmap,
                       const LeastDecodeSize& least) {
  const std::unique_ptr<PictureDecoder> decoder = DecoderFor(format, file);
  return ReadPicture(*decoder, file.Name(), bitmap, least);
}

DecodeSize ReadPictureFile(const std::string& fileName, PictureFormat format, TBitmap& bitmap) {
  // Declared here so that it outlives the decoder, which keeps reading from it.
  PictureFile file(fileName);
  return ReadPicture(file, format, bitmap);
}
