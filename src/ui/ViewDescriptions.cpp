/*
 * Builds the sentences that describe the two views from plain numbers, keeping no state.
 * VignelDescription joins the sizes, border and colour by way of the helpers and ColorName;
 * PreviewDescription takes the paper as ready text, in the form PaperName returns.
 */
#include "ViewDescriptions.h"

#include <QPageSize>
#include <QSizeF>

#include "ComposerHost.h"

namespace {

struct NamedColor {
  TColor Color;
  const char* Name;
};

// The basic colours a colour dialog offers first, by their usual names.
constexpr NamedColor kBasicColors[] = {
    {RGB(0, 0, 0), "black"},       {RGB(128, 0, 0), "maroon"},    {RGB(0, 128, 0), "green"},
    {RGB(128, 128, 0), "olive"},   {RGB(0, 0, 128), "navy"},      {RGB(128, 0, 128), "purple"},
    {RGB(0, 128, 128), "teal"},    {RGB(128, 128, 128), "gray"},  {RGB(192, 192, 192), "silver"},
    {RGB(255, 0, 0), "red"},       {RGB(0, 255, 0), "lime"},      {RGB(255, 255, 0), "yellow"},
    {RGB(0, 0, 255), "blue"},      {RGB(255, 0, 255), "fuchsia"}, {RGB(0, 255, 255), "aqua"},
    {RGB(255, 255, 255), "white"},
};

// Always two decimals, so 1.3125 reads "1.31" and 2 reads "2.00".
QString Inches(double inches) { return QString::number(inches, 'f', 2); }

QString BorderName(int borderStyle) {
  switch (BorderKindOf(borderStyle)) {
    case bkNone:
      return QStringLiteral("no border");
    case bkBox:
      return QStringLiteral("box border");
    case bkStamp:
      break;
  }
  // The stamp case leaves the switch to arrive here, so the function returns a name on every path.
  return QStringLiteral("stamp border");
}

}  // namespace

QString ColorName(TColor color) {
  // Only an exact match gets a name: 255, 0, 0 is "red", but 254, 0, 0 becomes "red 254 green 0
  // blue 0".
  for (const NamedColor& named : kBasicColors) {
    if (named.Color == color) return QString::fromLatin1(named.Name);
  }
  return QStringLiteral("red %1 green %2 blue %3")
      .arg(GetRValue(color))
      .arg(GetGValue(color))
      .arg(GetBValue(color));
}

QString PaperName(double widthInches, double heightInches) {
  const bool landscape = widthInches > heightInches;
  // Sheets are matched upright, so 11 x 8.5 is looked up as 8.5 x 11 and becomes "Letter
  // landscape". A square sheet counts as upright.
  const QSizeF upright =
      landscape ? QSizeF(heightInches, widthInches) : QSizeF(widthInches, heightInches);
  // The fuzzy match lets a size that is slightly off through rounding still find its standard
  // sheet. A sheet without a match is given by its upright sides, with up to four significant
  // digits and no trailing zeros.
  const QPageSize size(upright, QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  // Qt names some sheets by both their traditions ("Letter / ANSI A"); the first is the one
  // people say.
  QString name = size.id() == QPageSize::Custom
                     ? QStringLiteral("%1 x %2 in")
                           .arg(QString::number(upright.width(), 'g', 4),
                                QString::number(upright.height(), 'g', 4))
                     : QPageSize::name(size.id()).section(QStringLiteral(" / "), 0, 0);
  if (landscape) name += QStringLiteral(" landscape");
  return name;
}

QString VignelDescription(double widthInches, double heightInches, int borderStyle, TColor color) {
  // The four texts go into one arg call, which fills all the places in a single pass and never
  // rescans inserted text for place markers.
  return QStringLiteral("Vignel, %1 x %2 in, %3, %4")
      .arg(Inches(widthInches), Inches(heightInches), BorderName(borderStyle), ColorName(color));
}

QString PreviewDescription(int across, int rows, const QString& paper) {
  QString text = QStringLiteral("Page preview: %1 across, %2 %3")
                     .arg(across)
                     .arg(rows)
                     .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
  // The paper is appended rather than passed to arg, so an empty one leaves no stray comma: 4 and
  // 1 give "Page preview: 4 across, 1 row".
  if (!paper.isEmpty()) text += QStringLiteral(", ") + paper;
  return text;
}
