#pragma once
// The page geometry of a printer, built in one place for the window and the tool alike: a queue's
// sheet as it describes it, and the page of a file (a PDF, or a picture of the sheet) from paper,
// margins and resolution, every length kept exact until it is turned into device pixels once.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <cstdint>
#include <optional>
#include <string_view>

#include "printing/Length.h"
#include "printing/Printer.h"
#include "printing/SheetPoints.h"

// The page in device pixels: every length converted once from its exact value to the nearest pixel
// (the printable width and height as lengths of their own, not as the difference of two rounded
// edges), so that a printable area of 576 pt is 4800 pixels at 600 dpi whatever its margins.
// A landscape page is the sheet turned a quarter counter-clockwise: its left edge is the sheet's
// bottom. dpiX and dpiY are the device's across and down the sheet held portrait, so a turned page
// has them the other way round.
PageGeometry MakeGeometry(const SheetPoints& sheet, QPageLayout::Orientation orientation, int dpiX,
                          int dpiY);

struct PaperSize {
  Length Width;
  Length Height;
  bool operator==(const PaperSize&) const = default;
};

inline constexpr PaperSize kLetterPaper{Length{85 * Length::kUnitsPerInch / 10},
                                        Length::Inches(11)};

// The papers known by name ("a4", "letter", "legal"); empty for another name.
std::optional<PaperSize> NamedPaper(std::string_view lowerCaseName);

// The paper as Qt names it: a named paper keeps its standard size name, which is what a PDF viewer
// and a printer queue know it by; any other is a custom size of exactly its sides.
QPageSize QtPaperSize(const PaperSize& paper);
// Qt's paper in exact lengths, from the units it was defined in.
PaperSize PaperOf(const QPageSize& paper);

// The margins of a file's page as printed (a landscape page's left is the sheet's bottom).
struct PageMargins {
  Length Left, Top, Right, Bottom;
  bool operator==(const PageMargins&) const = default;
};
PageMargins UniformMargins(Length margin);
PageMargins MarginsFromInches(const QMarginsF& inches);

// The page of a file printer: paper, orientation, margins and resolution.
struct FilePage {
  PaperSize Paper = kLetterPaper;
  QPageLayout::Orientation Orientation = QPageLayout::Portrait;
  PageMargins Margins{};
  int Dpi = 300;
};

// The paper (turned when landscape) less each margin, each length converted once at the page's
// resolution; the printable area is what the rounded margins leave. Empty when they leave nothing.
std::optional<PageGeometry> FilePageGeometry(const FilePage& page);
