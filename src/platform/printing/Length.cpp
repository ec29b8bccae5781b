/*
 * Reads lengths into whole units and writes them back as text, with integer arithmetic throughout.
 * Parsing peels off the sign, then the unit suffix, and reads the rest as a plain number. Rounding
 * happens only in LengthToPixels, where a resolution comes in.
 */
#include "printing/Length.h"

#include <cctype>
#include <cstdlib>

namespace {

constexpr std::int64_t kLargestLength = 1000 * Length::kUnitsPerInch;

bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerCaseSuffix) {
  if (text.size() < lowerCaseSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerCaseSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != lowerCaseSuffix[i]) return false;
  }
  return true;
}

// units as a decimal number of wholes of unitsPerWhole, with no more decimals than it needs.
std::string Decimal(std::int64_t units, std::int64_t unitsPerWhole) {
  const std::int64_t magnitude = std::llabs(units);
  // The sign is written apart, because the whole part of -25400 units is 0 and would lose it.
  std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / unitsPerWhole);
  std::int64_t fraction = magnitude % unitsPerWhole;
  if (fraction == 0) return text;
  text += '.';
  // Stops once nothing is left, so there are no trailing zeros: 25400 of 100000 gives 2, 5, 4,
  // hence "0.254".
  for (std::int64_t place = unitsPerWhole / 10; fraction != 0 && place > 0; place /= 10) {
    text += static_cast<char>('0' + fraction / place);
    fraction %= place;
  }
  return text;
}

}  // namespace

std::int64_t LengthToPixels(Length length, int dpi) {
  const std::int64_t scaled = length.Units * dpi;
  // Integer division cuts towards zero, so a negative length is rounded by its magnitude: at 100
  // dpi, 12700 units are half a pixel and give 1, and -12700 gives -1.
  const std::int64_t half = Length::kUnitsPerInch / 2;
  return scaled >= 0 ? (scaled + half) / Length::kUnitsPerInch
                     : -((-scaled + half) / Length::kUnitsPerInch);
}

std::optional<LengthUnit> TakeLengthUnit(std::string_view& text) {
  if (EndsWithIgnoringCase(text, "mm")) {
    text.remove_suffix(2);
    return LengthUnit::Millimetre;
  }
  if (EndsWithIgnoringCase(text, "in")) {
    text.remove_suffix(2);
    return LengthUnit::Inch;
  }
  return std::nullopt;
}

std::optional<Length> ParseLengthNumber(std::string_view text, LengthUnit unit) {
  const std::int64_t unitsPerWhole =
      unit == LengthUnit::Inch ? Length::kUnitsPerInch : Length::kUnitsPerMillimetre;
  // Within these limits the last decimal is worth 254 units for inches and 1 for millimetres, so
  // the division by fractionScale leaves no remainder.
  const int maxDecimals = unit == LengthUnit::Inch ? 4 : 5;

  std::int64_t whole = 0;
  std::int64_t fraction = 0;
  std::int64_t fractionScale = 1;
  int digits = 0;
  int decimals = 0;
  bool seenPoint = false;
  for (const char c : text) {
    if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
      if (seenPoint) {
        if (++decimals > maxDecimals) return std::nullopt;
        fraction = fraction * 10 + (c - '0');
        fractionScale *= 10;
      } else {
        whole = whole * 10 + (c - '0');
        // Checked at each digit, so that a long number is refused before whole can overflow.
        if (whole * unitsPerWhole > kLargestLength) return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  const Length length{whole * unitsPerWhole + fraction * unitsPerWhole / fractionScale};
  // The loop bounds only the whole part: "1000.5" inches passes there and is refused here.
  if (length.Units > kLargestLength) return std::nullopt;
  return length;
}

std::optional<Length> ParseLength(std::string_view text, LengthUnit defaultUnit) {
  // TakeLengthUnit also shortens text, so it has to run before the number is read.
  const LengthUnit unit = TakeLengthUnit(text).value_or(defaultUnit);
  return ParseLengthNumber(text, unit);
}

std::optional<Length> ParseSignedLength(std::string_view text, LengthUnit defaultUnit) {
  const bool negative = !text.empty() && text.front() == '-';
  // Only one sign is removed; ParseLengthNumber refuses a second, so "--1" gives nothing.
  if (negative) text.remove_prefix(1);
  std::optional<Length> length = ParseLength(text, defaultUnit);
  if (length && negative) length->Units = -length->Units;
  return length;
}

std::string LengthText(Length length) {
  return Decimal(length.Units, Length::kUnitsPerMillimetre) + "mm";
}
