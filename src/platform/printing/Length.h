#pragma once
// Lengths on paper, kept exact until they meet a printer's resolution: in 1/2540000 inch, in which
// every millimetre value with up to 5 decimals and every inch value with up to 4 decimals is a
// whole number. Written and read as the command line and the settings files give them: "3.5",
// "0.25in", "-1.2mm".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Length {
  static constexpr std::int64_t kUnitsPerInch = 2540000;
  static constexpr std::int64_t kUnitsPerMillimetre = 100000;

  std::int64_t Units = 0;

  static constexpr Length Millimetres(std::int64_t mm) { return Length{mm * kUnitsPerMillimetre}; }
  static constexpr Length Inches(std::int64_t in) { return Length{in * kUnitsPerInch}; }
  bool operator==(const Length&) const = default;
};

// length x dpi, rounded to the nearest pixel (halves away from zero).
std::int64_t LengthToPixels(Length length, int dpi);

enum class LengthUnit { Millimetre, Inch };

// A non-negative decimal number followed by "mm" or "in", or by nothing, which means defaultUnit.
// Empty when the text is not such a length or names more than 1000 inches.
std::optional<Length> ParseLength(std::string_view text, LengthUnit defaultUnit);
// The same, perhaps after one '-'.
std::optional<Length> ParseSignedLength(std::string_view text, LengthUnit defaultUnit);

// Splits a trailing "mm" or "in" (any case) off text, which keeps the number.
std::optional<LengthUnit> TakeLengthUnit(std::string_view& text);
// "12", "12.5", ".5", "12." in unit (up to 5 decimals for millimetres, 4 for inches); no sign, no
// exponent, at most 1000 inches.
std::optional<Length> ParseLengthNumber(std::string_view text, LengthUnit unit);

// The length exactly, in millimetres (every length is a whole number of hundred-thousandths of
// one): "3.5mm", "-0.254mm". ParseSignedLength reads it back to the same length.
std::string LengthText(Length length);
