// vignel-render-icon: writes the program's icon at one size as a PNG, for the desktop icon theme.
// The build runs it once per theme size, so the installed icons come from the window's own drawing.
// With --compare it instead checks that a hand-drawn SVG of the icon still shows that drawing.

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "Artwork.h"

namespace {

constexpr const char* kUsage =
    "Usage: vignel-render-icon SIZE OUTPUT.png\n"
    "       vignel-render-icon --compare ICON.svg SIZE\n";

std::optional<int> ParseSize(const char* text) {
  char* end = nullptr;
  const long size = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || size < 16 || size > 1024) {
    std::cerr << "vignel-render-icon: SIZE wants a whole number of pixels from 16 to 1024, not '"
              << text << "'\n";
    return std::nullopt;
  }
  return static_cast<int>(size);
}

int WritePng(int size, const char* output) {
  if (!RenderIcon(size).save(QString::fromLocal8Bit(output), "PNG")) {
    std::cerr << "vignel-render-icon: cannot write " << output << '\n';
    return 1;
  }
  return 0;
}

// Exact only where the SVG's edges fall on whole pixels, which for the 32-unit grid means multiples
// of 32.
int CompareSvg(const char* svgPath, int size) {
  QImageReader reader(QString::fromLocal8Bit(svgPath), "svg");
  reader.setScaledSize(QSize(size, size));
  const QImage svg = reader.read();
  if (svg.isNull()) {
    std::cerr << "vignel-render-icon: cannot read " << svgPath << ": "
              << reader.errorString().toStdString()
              << " (Qt's SVG image plugin, Debian package libqt6svg6, reads it)\n";
    return 2;
  }
  const QImage drawn = RenderIcon(size);
  const QImage rendered = svg.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (rendered.pixel(x, y) != drawn.pixel(x, y)) ++differing;
    }
  }
  if (differing != 0) {
    std::cerr << "vignel-render-icon: " << svgPath << " differs from the drawn icon in "
              << differing << " of " << size * size << " pixels at " << size << " x " << size
              << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--compare") {
    const std::optional<int> size = ParseSize(argv[3]);
    return size ? CompareSvg(argv[2], *size) : 2;
  }
  if (argc == 3) {
    const std::optional<int> size = ParseSize(argv[1]);
    return size ? WritePng(*size, argv[2]) : 2;
  }
  std::cerr << kUsage;
  return 2;
}
