#include "PaperSize.h"

#include <cctype>
#include <string>

namespace {

constexpr std::int64_t kLargestLength = 1000 * Length::kUnitsPerInch;

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCaseWord) {
  if (text.size() != lowerCaseWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != lowerCaseWord[i]) return false;
  }
  return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerCaseSuffix) {
  return text.size() >= lowerCaseSuffix.size() &&
         EqualsIgnoringCase(text.substr(text.size() - lowerCaseSuffix.size()), lowerCaseSuffix);
}

// Splits a unit suffix off text; text keeps the number.
std::optional<LengthUnit> TakeUnit(std::string_view& text) {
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

// "12", "12.5", ".5", "12." in the given unit; no sign, no exponent.
std::optional<Length> ParseNumber(std::string_view text, LengthUnit unit) {
  const std::int64_t unitsPerWhole =
      unit == LengthUnit::Inch ? Length::kUnitsPerInch : Length::kUnitsPerMillimetre;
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
        if (whole * unitsPerWhole > kLargestLength) return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  const Length length{whole * unitsPerWhole + fraction * unitsPerWhole / fractionScale};
  if (length.Units > kLargestLength) return std::nullopt;
  return length;
}

}  // namespace

std::optional<Length> ParseLength(std::string_view text, LengthUnit defaultUnit) {
  const LengthUnit unit = TakeUnit(text).value_or(defaultUnit);
  return ParseNumber(text, unit);
}

std::optional<PaperSize> ParsePaper(std::string_view text) {
  std::string lowerCase(text);
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const std::optional<PaperSize> named = NamedPaper(lowerCase)) return named;

  const std::optional<LengthUnit> unit = TakeUnit(text);
  if (!unit) return std::nullopt;
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<Length> width = ParseNumber(text.substr(0, cross), *unit);
  const std::optional<Length> height = ParseNumber(text.substr(cross + 1), *unit);
  if (!width || !height || width->Units == 0 || height->Units == 0) return std::nullopt;
  return PaperSize{*width, *height};
}

std::optional<PageGeometry> FilePageGeometry(const PaperSize& paper, Length margin, int dpi,
                                             bool landscape) {
  return FilePageGeometry(FilePage{paper,
                                   landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   UniformMargins(margin), dpi});
}
