/*
 * Builds the list of common papers once and compares papers by their size in millimetres, whatever
 * unit or name each was made with.
 */
#include "PaperChoices.h"

#include <QSizeF>

#include "printing/QueueOptions.h"

namespace {

// ExactMatch keeps a size merely close to a standard one from being taken for it.
QPageSize Exact(double width, double height, QPageSize::Unit unit, const QString& name) {
  return QPageSize(QSizeF(width, height), unit, name, QPageSize::ExactMatch);
}

}  // namespace

bool SamePaperSize(const QPageSize& first, const QPageSize& second) {
  // An invalid paper matches nothing, not even another invalid one.
  if (!first.isValid() || !second.isValid()) return false;
  // Converting first gives both one unit: 4x6 in is compared as 101.6 by 152.4 mm.
  const QSizeF a = first.size(QPageSize::Millimeter);
  const QSizeF b = second.size(QPageSize::Millimeter);
  return SamePaper(a.width(), a.height(), b.width(), b.height());
}

const std::vector<CommonPaper>& CommonPapers() {
  // Filled on the first call; later calls return the same list, so references to it stay good.
  static const std::vector<CommonPaper> papers = [] {
    std::vector<CommonPaper> list;
    for (QPageSize::PageSizeId id :
         {QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid, QPageSize::Executive,
          QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::A6, QPageSize::B4, QPageSize::B5,
          QPageSize::B6}) {
      list.push_back({QPageSize::name(id), QPageSize(id)});
    }
    list.push_back(
        {QStringLiteral("4x6 in"), Exact(4, 6, QPageSize::Inch, QStringLiteral("4x6 in"))});
    list.push_back(
        {QStringLiteral("5x7 in"), Exact(5, 7, QPageSize::Inch, QStringLiteral("5x7 in"))});
    list.push_back({QStringLiteral("10x15 cm"),
                    Exact(100, 150, QPageSize::Millimeter, QStringLiteral("10x15 cm"))});
    list.push_back({QStringLiteral("13x18 cm"),
                    Exact(130, 180, QPageSize::Millimeter, QStringLiteral("13x18 cm"))});
    return list;
  }();
  return papers;
}
