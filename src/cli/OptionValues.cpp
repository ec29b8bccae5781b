/*
 * Turns the text of one option's value into a number, colour, size, length or scale, or raises
 * UsageError with a message that names the option and quotes the text. Most of the functions do
 * their own check of the form first and leave the reading to a shared parser such as ParsePaper,
 * ParseLength or ParseScale, which reports failure as an empty optional. They know nothing of
 * other options; the option table's rows call them and store what they return.
 */
#include "OptionValues.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "Calibration.h"
#include "ComposerHost.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which a plain char can hold for bytes outside ASCII.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that is no digit, so comparing stop with end refuses
  // "4x". It skips no spaces and takes no plus sign, and a number too large for int comes back as
  // an error, not as a wrapped value.
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    throw UsageError(option + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

int ParseBorder(const std::string& text) {
  const std::string word = Lower(text);
  if (word == "none") return bkNone;
  if (word == "box") return bkBox;
  if (word == "stamp") return bkStamp;
  throw UsageError("--border wants none, box or stamp, not '" + text + "'");
}

TColor ParseColorOption(const std::string& text) {
  // QColor reads other forms too, such as #RGB and #AARRGGBB. Letting through only seven
  // characters or plain letters keeps the option to what its message promises.
  const bool hex = text.size() == 7 && text.front() == '#' &&
                   std::all_of(text.begin() + 1, text.end(),
                               [](unsigned char c) { return std::isxdigit(c) != 0; });
  const bool name = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalpha(c) != 0;
  });
  if (hex || name) {
    const QColor color = QColor::fromString(QString::fromStdString(text));
    // The alpha test refuses "transparent", a name QColor accepts but which has no colour to
    // print.
    if (color.isValid() && color.alpha() == 255)
      return RGB(color.red(), color.green(), color.blue());
  }
  throw UsageError("--color wants #RRGGBB or a colour name such as red or navy, not '" + text +
                   "'");
}

PaperSize ParsePaperOption(const std::string& text) {
  const std::optional<PaperSize> paper = ParsePaper(text);
  if (!paper) {
    throw UsageError(
        "--paper wants a4, letter, legal, WIDTHxHEIGHTmm or WIDTHxHEIGHTin (each side at most "
        "1000 in, 25400 mm), not '" +
        text + "'");
  }
  return *paper;
}

Length ParseMarginOption(const std::string& text) {
  // Checked first so that a minus sign gets its own message instead of the general one about
  // units.
  if (!text.empty() && text.front() == '-')
    throw UsageError("--margin cannot be negative: '" + text + "'");
  const std::optional<Length> margin = ParseLength(text, LengthUnit::Millimetre);
  if (!margin) {
    throw UsageError(
        "--margin wants a length in millimetres, or inches with an 'in' suffix, not '" + text +
        "'");
  }
  return *margin;
}

void ParseOffsetOption(const std::string& text, Length& across, Length& down) {
  const auto signedLength = [](std::string_view part) -> std::optional<Length> {
    const bool negative = !part.empty() && part.front() == '-';
    if (negative) part.remove_prefix(1);
    // One minus has been taken off by now, so a second sign, as in "--5" or "-+5", is refused here
    // whatever ParseLength makes of signs.
    if (!part.empty() && (part.front() == '-' || part.front() == '+')) return std::nullopt;
    std::optional<Length> length = ParseLength(part, LengthUnit::Millimetre);
    if (length && negative) length->Units = -length->Units;
    return length;
  };
  const std::size_t comma = text.find(',');
  std::optional<Length> first;
  std::optional<Length> second;
  if (comma != std::string::npos) {
    first = signedLength(std::string_view(text).substr(0, comma));
    second = signedLength(std::string_view(text).substr(comma + 1));
  }
  if (!first || !second) {
    throw UsageError(
        "--offset wants ACROSS,DOWN, two lengths in millimetres or inches with an 'in' "
        "suffix, either perhaps negative, not '" +
        text + "'");
  }
  // Both results are written only once both halves have been read, so a refused text leaves the
  // caller's lengths as they were.
  across = *first;
  down = *second;
}

PrinterScale ParseScaleOption(const std::string& text) {
  const std::size_t by = text.find_first_of("xX");
  const std::string acrossText = text.substr(0, by);
  // One number serves both directions: without an x, substr has taken the whole text as across and
  // down copies it, so "0.99" means 0.99x0.99.
  const std::string downText = by == std::string::npos ? acrossText : text.substr(by + 1);
  const std::optional<double> across = ParseScale(acrossText);
  const std::optional<double> down = ParseScale(downText);
  if (!across || !down)
    throw UsageError("--scale wants ACROSSxDOWN or one number, such as 0.996x1.003, not '" + text +
                     "'");
  for (const auto& [value, what] :
       {std::pair{*across, "--scale across"}, std::pair{*down, "--scale down"}}) {
    // The range is checked apart from the form, so the message can say which direction is out of
    // bounds; across is reported first when both are.
    const std::string refusal = ScaleRefusal(value, what);
    if (!refusal.empty()) throw UsageError(refusal);
  }
  return PrinterScale{*across, *down};
}

void ParseMeasuredOption(const std::string& text, Length& across, Length& down) {
  // Neither mm nor in contains an x, so the first one separates the lengths: "7.97inx10.03in"
  // splits into "7.97in" and "10.03in".
  const std::size_t by = text.find_first_of("xX");
  const std::optional<Length> first = by == std::string::npos
                                          ? std::nullopt
                                          : ParseLength(text.substr(0, by), LengthUnit::Millimetre);
  const std::optional<Length> second =
      by == std::string::npos ? std::nullopt
                              : ParseLength(text.substr(by + 1), LengthUnit::Millimetre);
  // A zero length is refused because a scale worked out from it would mean nothing. Unlike
  // --scale, a single value is not enough.
  if (!first || !second || first->Units == 0 || second->Units == 0)
    throw UsageError(
        "--measured wants ACROSSxDOWN, two lengths in mm or in such as 7.97inx10.03in, not '" +
        text + "'");
  across = *first;
  down = *second;
}

PaperSize ParseCellOption(const std::string& text) {
  // ParsePaper also knows names such as a4 and letter; asking for a digit first limits a cell to
  // written-out dimensions.
  const std::optional<PaperSize> size =
      !text.empty() && text.front() >= '0' && text.front() <= '9' ? ParsePaper(text) : std::nullopt;
  if (!size)
    throw UsageError("--cell wants WIDTHxHEIGHT in mm or in, such as 35x45mm, not '" + text + "'");
  return *size;
}

std::string RequireName(const char* option, const std::string& text, const char* what) {
  if (text.empty()) throw UsageError(std::string(option) + " wants " + what);
  return text;
}
