#include "PaperChoices.h"

#include <QSizeF>
#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace {

// "210x297mm" or "8.5x11in", possibly followed by a variant suffix; invalid otherwise.
QPageSize SizeOfDimensionToken(const QString& token) {
  const qsizetype cross = token.indexOf(QLatin1Char('x'));
  if (cross <= 0) return QPageSize();
  const QString rest = token.mid(cross + 1);
  qsizetype unitAt = rest.indexOf(QLatin1String("mm"));
  QPageSize::Unit unit = QPageSize::Millimeter;
  const qsizetype inchAt = rest.indexOf(QLatin1String("in"));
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

QPageSize Exact(double width, double height, QPageSize::Unit unit, const QString& name) {
  return QPageSize(QSizeF(width, height), unit, name, QPageSize::ExactMatch);
}

}  // namespace

QPageSize MediaKeywordSize(const std::string& keyword) {
  // The dimensions are the last underscore-separated part that starts with a digit.
  const QStringList parts = QString::fromStdString(keyword).split(QLatin1Char('_'));
  for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
    if (part->isEmpty() || !part->front().isDigit()) continue;
    const QPageSize size = SizeOfDimensionToken(*part);
    if (size.isValid()) return size;
  }
  return QPageSize();
}

bool SamePaperSize(const QPageSize& first, const QPageSize& second) {
  if (!first.isValid() || !second.isValid()) return false;
  const QSizeF a = first.size(QPageSize::Millimeter);
  const QSizeF b = second.size(QPageSize::Millimeter);
  return std::abs(a.width() - b.width()) <= 0.1 && std::abs(a.height() - b.height()) <= 0.1;
}

const std::vector<CommonPaper>& CommonPapers() {
  static const std::vector<CommonPaper> papers = [] {
    std::vector<CommonPaper> list;
    for (QPageSize::PageSizeId id : {QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid,
                                     QPageSize::Executive, QPageSize::A3, QPageSize::A4, QPageSize::A5,
                                     QPageSize::A6, QPageSize::B4, QPageSize::B5, QPageSize::B6}) {
      list.push_back({QPageSize::name(id), QPageSize(id)});
    }
    list.push_back({QStringLiteral("4x6 in"), Exact(4, 6, QPageSize::Inch, QStringLiteral("4x6 in"))});
    list.push_back({QStringLiteral("5x7 in"), Exact(5, 7, QPageSize::Inch, QStringLiteral("5x7 in"))});
    list.push_back({QStringLiteral("10x15 cm"), Exact(100, 150, QPageSize::Millimeter, QStringLiteral("10x15 cm"))});
    list.push_back({QStringLiteral("13x18 cm"), Exact(130, 180, QPageSize::Millimeter, QStringLiteral("13x18 cm"))});
    return list;
  }();
  return papers;
}
