#pragma once
// Named printer pages for the tests, and how a failing comparison prints a page.

#include <ostream>

#include "printing/Printer.h"

// Letter paper (2550 x 3300 at 300 dpi) with 8 x 10.6 inches printable: quarter-inch sides, a fifth
// of an inch above and below.
inline constexpr PageGeometry kLetter300{300, 300, 2400, 3180, 2550, 3300, 75, 60};
// The same page at 600 dpi.
inline constexpr PageGeometry kLetter600{600, 600, 4800, 6360, 5100, 6600, 150, 120};
// Letter at 300 dpi, 8 x 10.5 inches printable: margins 75 left and right, 30 above and 120 below.
inline constexpr PageGeometry kLetter300UnevenMargins{300, 300, 2400, 3150, 2550, 3300, 75, 30};
// Letter at 300 dpi with a quarter-inch margin all round.
inline constexpr PageGeometry kLetter300QuarterInch{300, 300, 2400, 3150, 2550, 3300, 75, 75};

inline void PrintTo(const PageGeometry& g, std::ostream* os) {
  *os << "{dpi " << g.DpiX << " x " << g.DpiY << ", page " << g.PageWidth << " x " << g.PageHeight
      << ", sheet " << g.PhysicalWidth << " x " << g.PhysicalHeight << ", offset " << g.OffsetX
      << ", " << g.OffsetY << "}";
}
