/*
 * Converts a printer's calibration between numbers and the text kept in the settings, and checks
 * it on the way in. ReadCalibration and WriteCalibration reach the settings only through
 * callbacks, which CalibrationOf and SetCalibration bind to one queue's group. KeptCalibration and
 * KeepCalibration wrap those two with reading and writing the settings file. A missing key stands
 * for no correction: offset 0 or scale 1.
 */
#include "Calibration.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "graphics/Errors.h"
#include "printing/Length.h"
#include "settings/PrinterSettings.h"

namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale. It adds no terminating null, hence the string built up to end.
std::string Number(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

std::optional<double> ParseScale(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // The fixed format takes no exponent, and from_chars skips no leading space. Text left over, as
  // in "0.996x", leaves stop short of end and is refused; the finite check turns away "inf" and
  // "nan", which the format does accept.
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

namespace {

std::int64_t ReadOffset(const SettingValue& value, const char* key, const std::string& where) {
  const std::optional<std::string> text = value(key);
  if (!text) return 0;
  // A number without a unit is read as millimetres.
  const std::optional<Length> length = ParseSignedLength(*text, LengthUnit::Millimetre);
  if (!length)
    throw Exception("The " + std::string(key) + " of " + where + ", '" + *text +
                    "', is not a length in millimetres, or inches with 'in'");
  return length->Units;
}

double ReadScale(const SettingValue& value, const char* key, const std::string& where) {
  const std::optional<std::string> text = value(key);
  if (!text) return 1.0;
  const std::optional<double> scale = ParseScale(*text);
  // Both failures, not a number and out of range, end up in one text, so an empty refusal also
  // means that scale holds a value and may be dereferenced below.
  const std::string refusal =
      scale ? ScaleRefusal(*scale, std::string("the ") + key + " of " + where)
            : "the " + std::string(key) + " of " + where + ", '" + *text + "', is not a number";
  if (!refusal.empty()) {
    std::string message = refusal;
    // Either refusal begins with "the", worded for mid-sentence use; here it opens the message.
    message.front() = 'T';
    throw Exception(message);
  }
  return *scale;
}

std::optional<std::string> OffsetText(std::int64_t units) {
  if (units == 0) return std::nullopt;
  return LengthText(Length{units});
}

std::optional<std::string> ScaleText(double scale) {
  // An exact comparison is enough, as 1.0 is the very value ReadScale gives for a missing key;
  // anything else, however close, is written out.
  if (scale == 1.0) return std::nullopt;
  return Number(scale);
}

std::string Where(const PrinterSettings& settings, const std::string& queue) {
  return "printer " + queue + " in " + settings.FileName();
}

}  // namespace

std::string ScaleRefusal(double scale, const std::string& what) {
  // Both bounds are allowed: 0.9 and 1.1 pass, 1.11 does not.
  if (std::isfinite(scale) && scale >= kLeastScale && scale <= kGreatestScale) return {};
  return what + ", " + Number(scale) + ", is not from " + Number(kLeastScale) + " to " +
         Number(kGreatestScale) + ": a printer is never that far off, so it looks mismeasured";
}

double ScaleFromMeasured(std::int64_t measuredUnits, std::int64_t askedUnits) {
  // A line asked to be 100 mm long that measures 99.6 mm gives 0.996. The casts keep the fraction,
  // and askedUnits must not be zero.
  return static_cast<double>(measuredUnits) / static_cast<double>(askedUnits);
}

PrinterCalibration ReadCalibration(const SettingValue& value, const std::string& where) {
  // The first bad value raises, so a caller gets a complete calibration or none.
  PrinterCalibration calibration;
  calibration.Offset.AcrossUnits = ReadOffset(value, kOffsetAcrossKey, where);
  calibration.Offset.DownUnits = ReadOffset(value, kOffsetDownKey, where);
  calibration.Scale.Across = ReadScale(value, kScaleAcrossKey, where);
  calibration.Scale.Down = ReadScale(value, kScaleDownKey, where);
  return calibration;
}

void WriteCalibration(const PrinterCalibration& calibration, const SetSetting& set) {
  set(kOffsetAcrossKey, OffsetText(calibration.Offset.AcrossUnits));
  set(kOffsetDownKey, OffsetText(calibration.Offset.DownUnits));
  set(kScaleAcrossKey, ScaleText(calibration.Scale.Across));
  set(kScaleDownKey, ScaleText(calibration.Scale.Down));
}

PrinterCalibration CalibrationOf(const PrinterSettings& settings, const std::string& queue) {
  return ReadCalibration([&](const std::string& key) { return settings.Value(queue, key); },
                         Where(settings, queue));
}

void SetCalibration(PrinterSettings& settings, const std::string& queue,
                    const PrinterCalibration& calibration) {
  WriteCalibration(calibration,
                   [&](const std::string& key, const std::optional<std::string>& text) {
                     // An absent text removes the key, so going back to no correction also clears
                     // a value kept earlier.
                     if (text)
                       settings.SetValue(queue, key, *text);
                     else
                       settings.RemoveValue(queue, key);
                   });
}

PrintExtras WithCalibration(PrintExtras extras, const PrinterCalibration& calibration) {
  // Both parts are replaced, not added to; the rest of the extras passes through.
  extras.Offset = calibration.Offset;
  extras.Scale = calibration.Scale;
  return extras;
}

PrinterCalibration KeptCalibration(const std::string& queue) {
  return CalibrationOf(PrinterSettings::Read(), queue);
}

void KeepCalibration(const std::string& queue, const PrinterCalibration& calibration) {
  // Starts from the file's present contents, so that Write puts out this queue's change together
  // with the settings already there.
  PrinterSettings settings = PrinterSettings::Read();
  SetCalibration(settings, queue, calibration);
  settings.Write();
}
