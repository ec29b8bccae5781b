/*
 * Turns paper text into a size, trying the known names first and WIDTHxHEIGHT second, and passes a
 * paper with one margin for all sides on to the page geometry.
 */
#include "PaperSize.h"

#include <cctype>
#include <string>

std::optional<PaperSize> ParsePaper(std::string_view text) {
  std::string lowerCase(text);
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const std::optional<PaperSize> named = NamedPaper(lowerCase)) return named;

  const std::optional<LengthUnit> unit = TakeLengthUnit(text);
  if (!unit) return std::nullopt;
  // The size is read from text, not from the lower-case copy, so both x and X must separate the
  // sides. A second x would stay in the height's part.
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<Length> width = ParseLengthNumber(text.substr(0, cross), *unit);
  const std::optional<Length> height = ParseLengthNumber(text.substr(cross + 1), *unit);
  if (!width || !height || width->Units == 0 || height->Units == 0) return std::nullopt;
  return PaperSize{*width, *height};
}

std::optional<PageGeometry> FilePageGeometry(const PaperSize& paper, Length margin, int dpi,
                                             bool landscape) {
  return FilePageGeometry(FilePage{paper,
                                   landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   UniformMargins(margin), dpi});
}
