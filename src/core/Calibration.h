#pragma once
// A printer's calibration: where it places the page (its offset) and how it scales it (its scale,
// across and down), kept per queue in the printer settings file both programs read, and applied
// to every sheet and test page printed on that queue until it is changed. The values are kept as
// the user would write them: "OffsetAcross=0.5mm", "ScaleAcross=0.996".

#include <functional>
#include <optional>
#include <string>

#include "SheetExtras.h"

class PrinterSettings;

struct PrinterCalibration {
  PrinterOffset Offset;
  PrinterScale Scale;
  bool IsNone() const { return Offset == PrinterOffset{} && Scale.IsNone(); }
  bool operator==(const PrinterCalibration&) const = default;
};

// A scale outside these is a mismeasurement rather than a printer.
inline constexpr double kLeastScale = 0.9;
inline constexpr double kGreatestScale = 1.1;

// Empty when scale can be a printer's, else why not, naming it as `what` ("--scale across"): "the
// scale across, 2, is not from 0.9 to 1.1: a mismeasurement?".
std::string ScaleRefusal(double scale, const std::string& what);

// A scale as the settings file and the command line write it: a plain decimal number ("0.996");
// empty when the text is not one.
std::optional<double> ParseScale(const std::string& text);

// The scale that corrects a printer on which a line asked `asked` long measured `measured`.
double ScaleFromMeasured(std::int64_t measuredUnits, std::int64_t askedUnits);

// The keys of a calibration in a settings group.
inline constexpr const char* kOffsetAcrossKey = "OffsetAcross";
inline constexpr const char* kOffsetDownKey = "OffsetDown";
inline constexpr const char* kScaleAcrossKey = "ScaleAcross";
inline constexpr const char* kScaleDownKey = "ScaleDown";

// A calibration from the values of a settings group (a key not there is none of that part).
// Raises Exception naming `where` ("printer Photo in ~/.config/vignel/printers.conf"), the key and
// what it wants when a value is not a length or a usable scale.
using SettingValue = std::function<std::optional<std::string>(const std::string& key)>;
PrinterCalibration ReadCalibration(const SettingValue& value, const std::string& where);
// Its values, as ReadCalibration reads them back; a part that is none is given as empty, to be
// removed.
using SetSetting = std::function<void(const std::string& key, const std::optional<std::string>&)>;
void WriteCalibration(const PrinterCalibration& calibration, const SetSetting& set);

// The calibration kept for queue; none when nothing is kept.
PrinterCalibration CalibrationOf(const PrinterSettings& settings, const std::string& queue);
// Keeps calibration for queue; one of none removes what was kept. Written with settings.Write().
void SetCalibration(PrinterSettings& settings, const std::string& queue,
                    const PrinterCalibration& calibration);

// The extras with the calibration's offset and scale in place of theirs.
PrintExtras WithCalibration(PrintExtras extras, const PrinterCalibration& calibration);

// The calibration kept for queue in the printer settings file (PrinterSettings::DefaultFileName()):
// what both programs print with on that queue until it is changed.
PrinterCalibration KeptCalibration(const std::string& queue);
// Keeps calibration for queue in that file, written whole; one of none removes what was kept.
void KeepCalibration(const std::string& queue, const PrinterCalibration& calibration);
