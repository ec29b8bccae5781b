/*
 * Finds the paper size inside a media name by trying its underscore-separated parts from the end
 * until one reads as width, x, height and unit.
 */
#include "printing/MediaSize.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace {

// "210x297mm" or "8.5x11in", possibly followed by a variant suffix; invalid otherwise.
QPageSize SizeOfDimensionToken(const QString& token) {
  const qsizetype cross = token.indexOf(QLatin1Char('x'));
  if (cross <= 0) return QPageSize();
  const QString rest = token.mid(cross + 1);
  qsizetype unitAt = rest.indexOf(QLatin1String("mm"));
  QPageSize::Unit unit = QPageSize::Millimeter;
  const qsizetype inchAt = rest.indexOf(QLatin1String("in"));
  // Whichever unit comes first ends the height, and the text after it is ignored. With neither
  // present unitAt stays -1 and is refused below.
  if (unitAt < 0 || (inchAt >= 0 && inchAt < unitAt)) {
    unitAt = inchAt;
    unit = QPageSize::Inch;
  }
  if (unitAt <= 0) return QPageSize();
  bool widthOk = false;
  bool heightOk = false;
  const double width = token.left(cross).toDouble(&widthOk);
  const double height = rest.left(unitAt).toDouble(&heightOk);
  if (!widthOk || !heightOk || width <= 0 || height <= 0) return QPageSize();
  return QPageSize(QSizeF(width, height), unit, QString(), QPageSize::ExactMatch);
}

}  // namespace

QPageSize MediaKeywordSize(const std::string& keyword) {
  // The dimensions are the last underscore-separated part that starts with a digit.
  const QStringList parts = QString::fromStdString(keyword).split(QLatin1Char('_'));
  for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
    // In "na_index-4x6_4x6in_borderless" the last part is skipped for its letter, then "4x6in"
    // gives 4 by 6 inches.
    if (part->isEmpty() || !part->front().isDigit()) continue;
    const QPageSize size = SizeOfDimensionToken(*part);
    if (size.isValid()) return size;
  }
  return QPageSize();
}
