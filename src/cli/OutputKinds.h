#pragma once
// Where a sheet goes, and the kinds of file the tool writes, one row each: the extensions that
// choose it and how a picture of it is written. The command line, its help, the sheet device, the
// writers and the naming of a batch's pages all read this table.

#include <string>
#include <string_view>
#include <vector>

#include "writers/PictureResolution.h"

class PendingFile;
class PixelRows;

enum class SheetDestination {
  DefaultPrinter,
  NamedPrinter,
  PdfFile,
  PngFile,
  BmpFile,
  TiffFile,
  JpegFile
};

// Writes rows into file, which the caller commits, stating resolution.
using PictureWriter = void (*)(PendingFile& file, PixelRows& rows,
                               const PictureResolution& resolution);

struct OutputKind {
  SheetDestination Destination;
  std::vector<std::string_view> Extensions;  // lower case, with the dot
  // How a page or a vignel is written as a picture of this kind; nullptr for a kind that is no
  // picture (PDF), which --vignel cannot take.
  PictureWriter Write;
};

const std::vector<OutputKind>& OutputKinds();

// The kind a file name chooses by its extension, in any case; nullptr when it chooses none, and
// for a name that is nothing but an extension (".png"), which has no stem to number pages by.
const OutputKind* OutputKindOf(const std::string& fileName);

// The kind of a file destination; nullptr for a printer.
const OutputKind* OutputKindFor(SheetDestination destination);

// The extension of fileName that chose its kind, as written there ("sheet.PNG": ".PNG"); empty
// when it chooses none.
std::string KindExtension(const std::string& fileName);

// ".pdf, .png, .bmp, .tif, .tiff, .jpg or .jpeg": every kind's extensions, or only the pictures'.
enum class KindsListed { All, PicturesOnly };
std::string ExtensionList(KindsListed listed);

// The kind of the recoloured picture the tool saves beside the sheet, a.bmp.
const OutputKind& BmpKind();
