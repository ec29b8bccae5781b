#pragma once
// PNG, WebP and GIF files (and TIFF, for TiffPicture), read through Qt's image readers over the
// open file (TIFF and WebP come from the qt6-image-formats-plugins package). BMP and JPEG never
// come this way: our own readers and their messages stay in charge of those.

#include <cstdint>
#include <memory>

#include "colour/ColorProfile.h"
#include "decoders/PictureDecoder.h"
#include "decoders/PictureFormat.h"

class PictureFile;
class QImage;
class QImageReader;

// The decoder for format (Png, WebP or Gif) over file: the first frame of an animation, turned
// upright by its Exif orientation (a PNG's eXIf, a WebP's EXIF), transparent parts laid on white.
// The header checks before Qt allocates anything: a PNG with a chunk before its pixels that runs
// past the end of the file raises EReadError; a GIF's size is its logical screen's when larger
// (Qt paints the picture onto it). A file Qt cannot decode, or a GIF or WebP cut off inside its
// picture, raises Exception "NAME cannot be read as FORMAT: reason", with what the image
// libraries said folded in.
std::unique_ptr<PictureDecoder> MakeQtDecoder(PictureFile& file, PictureFormat format);

// What Qt's reader will hold beside our bitmap for a width x height picture: its own picture
// unless it is 32-bit already (then converted in place).
std::int64_t QtLibraryBytes(const QImageReader& reader, std::int64_t width, std::int64_t height);

// Qt's own cap on the picture it allocates, as a second guard behind the budget: the file may
// hold a larger picture than its header said.
void LimitQtAllocation(QImageReader& reader, const DecodePlan& plan);

// Hands a picture Qt decoded to sink as 32-bit pixels laid on white, in the colours of Qt's
// profile, else fileColour's (the file's own chunks, read where Qt drops what it cannot use), and
// as grey levels when the picture is grey.
void HandQtImage(QImage image, ColourSource fileColour, RowSink& sink);
