/*
 * Turns a font description into a Qt font whose text cell has the requested height, then measures
 * and paints cells with it. Measuring and painting both go through CellFont, so the painted
 * background is as wide as the reported width. Pixel sizes found by search are kept in a map
 * shared by all callers.
 */
#include "graphics/TextCell.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace {

constexpr int kDefaultCellHeight = 13;

QFont BaseFont(const TFont& font) {
  QFont qfont(QString::fromStdString(font.Name));
  qfont.setBold((font.Style & fsBold) != 0);
  return qfont;
}

int CellHeightOf(const QFont& qfont, int pixelSize) {
  QFont sized(qfont);
  sized.setPixelSize(pixelSize);
  const QFontMetrics metrics(sized);
  return metrics.ascent() + metrics.descent();
}

// The largest pixel size whose cell is at most cellHeight; cell height grows with the size, so a
// binary search over [1, cellHeight] finds it.
int PixelSizeForCell(const QFont& qfont, int cellHeight) {
  // Size 1 is never measured: it is the answer when nothing larger fits.
  int low = 1;
  int high = std::max(cellHeight, 1);
  while (low < high) {
    // Rounds up so that the range shrinks: with low 4 and high 5 it tries 5, where rounding down
    // would try 4 and could loop forever.
    const int middle = low + (high - low + 1) / 2;
    if (CellHeightOf(qfont, middle) <= cellHeight) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

int CachedPixelSize(const TFont& font, const QFont& qfont) {
  // A negative height needs no search: -12 gives 12 pixels.
  if (font.Height < 0) return -font.Height;
  const int cellHeight = font.Height == 0 ? kDefaultCellHeight : font.Height;
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, bool>, int> sizes;
  const auto key = std::make_tuple(font.Name, cellHeight, (font.Style & fsBold) != 0);
  // Held during the search too, so threads asking for the same key measure it once.
  const std::lock_guard lock(mutex);
  const auto found = sizes.find(key);
  if (found != sizes.end()) return found->second;
  const int size = PixelSizeForCell(qfont, cellHeight);
  sizes.emplace(key, size);
  return size;
}

QColor ToQColor(TColor color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

QFont CellFont(const TFont& font) {
  QFont qfont = BaseFont(font);
  qfont.setPixelSize(CachedPixelSize(font, qfont));
  return qfont;
}

int TextCellWidth(const std::string& text, const TFont& font) {
  return QFontMetrics(CellFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int TextCellHeight(const TFont& font) {
  // Returned as asked, even when the chosen font's ascent + descent is smaller.
  if (font.Height > 0) return font.Height;
  const QFontMetrics metrics(CellFont(font));
  return metrics.ascent() + metrics.descent();
}

void DrawTextCell(QPainter& painter, int x, int y, const std::string& text, const TFont& font,
                  TColor background) {
  const QFont qfont = CellFont(font);
  const QFontMetrics metrics(qfont);
  const QString string = QString::fromStdString(text);
  const int width = metrics.horizontalAdvance(string);
  const int height = TextCellHeight(font);
  painter.save();
  painter.fillRect(x, y, width, height, ToQColor(background));
  painter.setFont(qfont);
  painter.setPen(ToQColor(font.Color));
  painter.drawText(x, y + metrics.ascent(), string);
  painter.restore();
}
