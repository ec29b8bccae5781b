#pragma once
// Paper sizes and lengths as the command line gives them ("a4", "8x10.6in", "3.5", "0.25in"), kept
// exact until they are turned into device pixels once, at the chosen resolution.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "printing/Printer.h"

// A length in 1/2540000 inch: every millimetre value with up to 5 decimals and every inch value
// with up to 4 decimals is a whole number of these.
struct Length {
  static constexpr std::int64_t kUnitsPerInch = 2540000;
  static constexpr std::int64_t kUnitsPerMillimetre = 100000;

  std::int64_t Units = 0;

  static constexpr Length Millimetres(std::int64_t mm) { return Length{mm * kUnitsPerMillimetre}; }
  static constexpr Length Inches(std::int64_t in) { return Length{in * kUnitsPerInch}; }
  bool operator==(const Length&) const = default;
};

enum class LengthUnit { Millimetre, Inch };

// A non-negative decimal number followed by "mm" or "in", or by nothing, which means defaultUnit.
// Empty when the text is not such a length or names more than 1000 inches.
std::optional<Length> ParseLength(std::string_view text, LengthUnit defaultUnit);

// length x dpi, rounded to the nearest pixel (halves away from zero).
std::int64_t LengthToPixels(Length length, int dpi);

struct PaperSize {
  Length Width;
  Length Height;
  bool operator==(const PaperSize&) const = default;
};

// "a4", "letter", "legal" (any case), or WIDTHxHEIGHT followed by "mm" or "in"
// ("210x297mm", "8x10.6in"). Empty when the text is none of these or a side is 0.
std::optional<PaperSize> ParsePaper(std::string_view text);

inline constexpr PaperSize kLetterPaper{Length{85 * Length::kUnitsPerInch / 10},
                                        Length::Inches(11)};

// The page of a file printer: the paper (turned when landscape) minus margin on every side, each
// length converted once at dpi. Empty when the margins leave no printable area.
std::optional<PageGeometry> FilePageGeometry(const PaperSize& paper, Length margin, int dpi,
                                             bool landscape);
