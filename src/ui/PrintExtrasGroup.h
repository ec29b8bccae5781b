#pragma once
// The printer setup dialog's group for what goes on the page besides the sheet: the "Cut guides"
// check box, the printer's calibration ("Offset across / down" in millimetres, "Scale across /
// down"), and the place the sheet starts at, "Start at vignel". The calibration shown is the one
// kept for the chosen queue; the rest is kept for the session by whoever keeps the dialog's choice.

#include <QGroupBox>

#include "Calibration.h"
#include "SheetExtras.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

class PrintExtrasGroup : public QGroupBox {
 public:
  PrintExtrasGroup(QWidget* parent, const PrintExtras& initial);

  PrintExtras Extras() const;
  PrinterCalibration Calibration() const;
  void ShowCalibration(const PrinterCalibration& calibration);

 private:
  QCheckBox* cutGuides_;
  QDoubleSpinBox* offsetAcross_;
  QDoubleSpinBox* offsetDown_;
  QDoubleSpinBox* scaleAcross_;
  QDoubleSpinBox* scaleDown_;
  QSpinBox* startPlace_;
};
