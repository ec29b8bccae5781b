/*
 * Computes page geometry in device pixels, either from a queue's sheet in points or from a file
 * page in exact lengths, and converts papers and margins between Qt's types and those exact
 * lengths. The two geometry paths differ in rounding: a sheet's printable size is rounded as a
 * length of its own, while a file page's is what remains after its rounded margins. They also
 * differ on failure, since a sheet without printable area raises a printer error and a file page
 * gives an empty result. One small table of named papers serves both the lookup by name and the
 * conversion to Qt.
 */
#include "printing/SheetGeometry.h"

#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "graphics/Errors.h"

namespace {

// Points to device pixels, to the nearest pixel. The tolerance keeps a length that is a whole
// number of pixels in exact arithmetic (20320 hundredths of a millimetre at 600 dpi) from being
// pushed to either side by the binary fractions of its conversions.
int PointsToPixels(double points, int dpi) {
  const double pixels = points * dpi / 72;
  // Adding a half and taking the floor rounds to the nearest pixel, and the 1e-6 lifts values just
  // short of a half: 10.4999999 becomes 11.0000009 and gives 11.
  return static_cast<int>(std::floor(pixels + 0.5 + 1e-6));
}

Length LengthOf(double value, std::int64_t unitsPerWhole) {
  // Rounding matters because a plain cast would lose a whole unit whenever the product lands just
  // below an integer.
  return Length{
      static_cast<std::int64_t>(std::llround(value * static_cast<double>(unitsPerWhole)))};
}

struct Named {
  std::string_view Name;
  PaperSize Size;
  QPageSize::PageSizeId Id;
};

// Names are in lower case because NamedPaper compares them exactly. Sizes are portrait and are
// matched exactly by QtPaperSize.
const Named kNamedPapers[] = {
    {"a4", {Length::Millimetres(210), Length::Millimetres(297)}, QPageSize::A4},
    {"letter", kLetterPaper, QPageSize::Letter},
    {"legal", {kLetterPaper.Width, Length::Inches(14)}, QPageSize::Legal},
};

}  // namespace

PageGeometry MakeGeometry(const SheetPoints& sheet, QPageLayout::Orientation orientation, int dpiX,
                          int dpiY) {
  SheetPoints page = sheet;
  if (orientation == QPageLayout::Landscape) {
    // The values follow the member order Width, Length, Left, Top, Right, Bottom. A 612 x 792
    // sheet with a bottom margin of 36 becomes a 792 x 612 page with a left margin of 36.
    page = SheetPoints{sheet.Length, sheet.Width, sheet.Bottom, sheet.Left, sheet.Top, sheet.Right};
    // The device's resolutions are the sheet's: across a turned page is down the sheet.
    std::swap(dpiX, dpiY);
  }
  PageGeometry geometry;
  geometry.DpiX = dpiX;
  geometry.DpiY = dpiY;
  geometry.PhysicalWidth = PointsToPixels(page.Width, dpiX);
  geometry.PhysicalHeight = PointsToPixels(page.Length, dpiY);
  geometry.OffsetX = PointsToPixels(page.Left, dpiX);
  geometry.OffsetY = PointsToPixels(page.Top, dpiY);
  // Offset and width are rounded separately and can add up to one pixel too many, so the width is
  // capped at the sheet's edge. At 72 dpi, a width of 100 with a left margin of 10.5 gives offset
  // 11 and width 90; the cap makes it 89. The height is treated the same way.
  geometry.PageWidth = std::min(PointsToPixels(page.Width - page.Left - page.Right, dpiX),
                                geometry.PhysicalWidth - geometry.OffsetX);
  geometry.PageHeight = std::min(PointsToPixels(page.Length - page.Top - page.Bottom, dpiY),
                                 geometry.PhysicalHeight - geometry.OffsetY);
  // Margins that meet or cross give zero or less here, and so does a printable strip that rounds
  // to no pixels.
  if (geometry.PageWidth <= 0 || geometry.PageHeight <= 0) {
    ThrowPrinterNotValid("the margins leave no printable area on the paper");
  }
  return geometry;
}

std::optional<PaperSize> NamedPaper(std::string_view lowerCaseName) {
  for (const Named& named : kNamedPapers) {
    if (named.Name == lowerCaseName) return named.Size;
  }
  return std::nullopt;
}

QPageSize QtPaperSize(const PaperSize& paper) {
  for (const Named& named : kNamedPapers) {
    // Both sides must be equal to the last unit and in portrait order, so a turned Letter becomes
    // a custom size.
    if (named.Size == paper) return QPageSize(named.Id);
  }
  const double millimetres = static_cast<double>(Length::kUnitsPerMillimetre);
  // ExactMatch keeps Qt from replacing a custom size with a standard one that is merely close,
  // which its default matching would do.
  return QPageSize(QSizeF(static_cast<double>(paper.Width.Units) / millimetres,
                          static_cast<double>(paper.Height.Units) / millimetres),
                   QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

PaperSize PaperOf(const QPageSize& paper) {
  // Qt converts between units to two decimals, so a paper is read in the unit it was defined in.
  if (paper.definitionUnits() == QPageSize::Inch) {
    const QSizeF inches = paper.definitionSize();
    return {LengthOf(inches.width(), Length::kUnitsPerInch),
            LengthOf(inches.height(), Length::kUnitsPerInch)};
  }
  // Millimetre papers are read as defined. Those in other units, such as points, go through Qt's
  // conversion and carry its rounding to two decimals.
  const QSizeF millimetres = paper.definitionUnits() == QPageSize::Millimeter
                                 ? paper.definitionSize()
                                 : paper.size(QPageSize::Millimeter);
  return {LengthOf(millimetres.width(), Length::kUnitsPerMillimetre),
          LengthOf(millimetres.height(), Length::kUnitsPerMillimetre)};
}

PageMargins UniformMargins(Length margin) { return {margin, margin, margin, margin}; }

PageMargins MarginsFromInches(const QMarginsF& inches) {
  return {LengthOf(inches.left(), Length::kUnitsPerInch),
          LengthOf(inches.top(), Length::kUnitsPerInch),
          LengthOf(inches.right(), Length::kUnitsPerInch),
          LengthOf(inches.bottom(), Length::kUnitsPerInch)};
}

std::optional<PageGeometry> FilePageGeometry(const FilePage& page) {
  const bool landscape = page.Orientation == QPageLayout::Landscape;
  // Only the paper's sides are swapped for landscape. The margins already belong to the page as
  // printed, so they are used as they are.
  const Length across = landscape ? page.Paper.Height : page.Paper.Width;
  const Length down = landscape ? page.Paper.Width : page.Paper.Height;
  const std::int64_t physicalWidth = LengthToPixels(across, page.Dpi);
  const std::int64_t physicalHeight = LengthToPixels(down, page.Dpi);
  const std::int64_t left = LengthToPixels(page.Margins.Left, page.Dpi);
  const std::int64_t top = LengthToPixels(page.Margins.Top, page.Dpi);
  // Subtracting rounded values makes left margin, printable width and right margin add up exactly
  // to the sheet. Letter at 300 dpi is 2550 x 3300, and margins of half an inch, 150 pixels each,
  // leave 2250 x 3000.
  const std::int64_t pageWidth =
      physicalWidth - left - LengthToPixels(page.Margins.Right, page.Dpi);
  const std::int64_t pageHeight =
      physicalHeight - top - LengthToPixels(page.Margins.Bottom, page.Dpi);
  if (pageWidth <= 0 || pageHeight <= 0) return std::nullopt;
  // The arithmetic stays in 64 bits until this check. With margins of zero or more, the offsets
  // and printable sides cannot exceed the physical ones, so the casts below then fit as well.
  if (physicalWidth > std::numeric_limits<int>::max() ||
      physicalHeight > std::numeric_limits<int>::max())
    return std::nullopt;

  PageGeometry geometry;
  geometry.DpiX = page.Dpi;
  geometry.DpiY = page.Dpi;
  geometry.PhysicalWidth = static_cast<int>(physicalWidth);
  geometry.PhysicalHeight = static_cast<int>(physicalHeight);
  geometry.OffsetX = static_cast<int>(left);
  geometry.OffsetY = static_cast<int>(top);
  geometry.PageWidth = static_cast<int>(pageWidth);
  geometry.PageHeight = static_cast<int>(pageHeight);
  return geometry;
}
