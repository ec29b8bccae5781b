#pragma once
// How a failing comparison prints the printer metrics of the composition.

#include <ostream>

#include "ComposerState.h"

inline void PrintTo(const PrinterMetrics& m, std::ostream* os) {
  *os << "{page " << m.PageWidth << " x " << m.PageHeight << ", sheet " << m.PhysicalWidth << " x "
      << m.PhysicalHeight << ", offset " << m.OffsetX << ", " << m.OffsetY << ", margins right "
      << m.RightMargin << " bottom " << m.BottomMargin << ", centre " << m.CenterX << ", "
      << m.CenterY << "}";
}
