/*
 * Matches file names and destinations against one table of kinds. Questions about a name go
 * through Match, which looks only at the last part of the path and yields both the kind and the
 * length of its extension. The table is built on first use and never changes, so the pointers
 * handed out stay valid.
 */
#include "OutputKinds.h"

#include <algorithm>
#include <cctype>

#include "writers/BmpWriter.h"
#include "writers/JpegWriter.h"
#include "writers/PngWriter.h"
#include "writers/TiffWriter.h"

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerCaseSuffix) {
  if (text.size() < lowerCaseSuffix.size()) return false;
  // Comparing from the back needs the size check above, or it would run past the front of text.
  // Only text is lowered, so a suffix with capitals would never match.
  return std::equal(lowerCaseSuffix.rbegin(), lowerCaseSuffix.rend(), text.rbegin(),
                    [](char suffixChar, char textChar) {
                      return suffixChar ==
                             static_cast<char>(std::tolower(static_cast<unsigned char>(textChar)));
                    });
}

// The extension of fileName that names a kind, and that kind; the name's last part must hold more
// than the extension.
std::pair<const OutputKind*, std::size_t> Match(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::string_view lastPart =
      std::string_view(fileName).substr(slash == std::string::npos ? 0 : slash + 1);
  for (const OutputKind& kind : OutputKinds()) {
    for (const std::string_view extension : kind.Extensions) {
      // For "scans/.png" the last part is ".png", 4 characters against 4, so it chooses no kind.
      if (lastPart.size() > extension.size() && EndsWithIgnoringCase(lastPart, extension))
        return {&kind, extension.size()};
    }
  }
  return {nullptr, 0};
}

}  // namespace

const std::vector<OutputKind>& OutputKinds() {
  static const std::vector<OutputKind> kinds{
      {SheetDestination::PdfFile, {".pdf"}, nullptr},
      {SheetDestination::PngFile, {".png"}, WritePng},
      {SheetDestination::BmpFile, {".bmp"}, WriteBmp},
      {SheetDestination::TiffFile, {".tif", ".tiff"}, WriteTiff},
      {SheetDestination::JpegFile, {".jpg", ".jpeg"}, WriteJpeg},
  };
  return kinds;
}

const OutputKind* OutputKindOf(const std::string& fileName) { return Match(fileName).first; }

const OutputKind* OutputKindFor(SheetDestination destination) {
  for (const OutputKind& kind : OutputKinds()) {
    if (kind.Destination == destination) return &kind;
  }
  return nullptr;
}

std::string KindExtension(const std::string& fileName) {
  const std::size_t length = Match(fileName).second;
  // A length of 0 starts substr at the very end, which gives an empty string.
  return fileName.substr(fileName.size() - length);
}

std::string ExtensionList(KindsListed listed) {
  std::vector<std::string_view> extensions;
  for (const OutputKind& kind : OutputKinds()) {
    if (listed == KindsListed::PicturesOnly && kind.Write == nullptr) continue;
    extensions.insert(extensions.end(), kind.Extensions.begin(), kind.Extensions.end());
  }
  std::string list;
  for (std::size_t k = 0; k < extensions.size(); ++k) {
    // With PicturesOnly six extensions remain, so k = 5 gets the " or ": ".png, .bmp, .tif, .tiff,
    // .jpg or .jpeg".
    if (k > 0) list += k + 1 == extensions.size() ? " or " : ", ";
    list += extensions[k];
  }
  return list;
}

const OutputKind& BmpKind() { return *OutputKindOf("a.bmp"); }
