/*
 * Shows a PrintExtras value in a group of boxes and reads the boxes back on request. Between those
 * two moments the widgets themselves hold the values, so what a caller gets is what the boxes can
 * show, after their ranges and decimals are applied. Offsets are whole units outside and
 * millimetres on screen: the make and show steps divide by the units in a millimetre, and ToUnits
 * goes back.
 */
#include "PrintExtrasGroup.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace {

// A printer that is off by more than this has a fault no offset should hide.
constexpr double kLargestOffsetMillimetres = 25.0;

// More places than any sheet has; a start past the sheet's own places is refused when it prints.
constexpr int kMostStartPlace = 999;

// The range is set before the value because a new spin box starts at 0 and would clamp a negative
// offset. An offset outside the range is shown, and later read back, as the nearest limit.
QDoubleSpinBox* MakeOffsetBox(QWidget* parent, const char* name, std::int64_t units) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(-kLargestOffsetMillimetres, kLargestOffsetMillimetres);
  box->setDecimals(2);
  box->setSingleStep(0.1);
  box->setSuffix(QStringLiteral(" mm"));
  box->setValue(static_cast<double>(units) / PrinterOffset::kUnitsPerMillimetre);
  return box;
}

// A scale with the four decimals a measurement to a tenth of a millimetre over a page gives.
QDoubleSpinBox* MakeScaleBox(QWidget* parent, const char* name, double scale) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(kLeastScale, kGreatestScale);
  // Must come before setValue: the box rounds to its decimals, two unless told otherwise, and a
  // scale of 1.0025 would turn into 1.00.
  box->setDecimals(4);
  box->setSingleStep(0.001);
  box->setValue(scale);
  return box;
}

// Hundredths of a millimetre are what the box shows; they are whole numbers of offset units.
std::int64_t ToUnits(const QDoubleSpinBox* box) {
  // Rounding matters because decimal fractions are not exact in a double: 0.29 * 100 comes out
  // just under 29, which a plain cast would cut to 28. The whole hundredths are then multiplied by
  // the units in one hundredth.
  return std::llround(box->value() * 100) * (PrinterOffset::kUnitsPerMillimetre / 100);
}

}  // namespace

PrintExtrasGroup::PrintExtrasGroup(QWidget* parent, const PrintExtras& initial)
    : QGroupBox(tr("Sheet"), parent),
      cutGuides_(new QCheckBox(tr("Cut guides"), this)),
      offsetAcross_(MakeOffsetBox(this, "OffsetAcross", initial.Offset.AcrossUnits)),
      offsetDown_(MakeOffsetBox(this, "OffsetDown", initial.Offset.DownUnits)),
      scaleAcross_(MakeScaleBox(this, "ScaleAcross", initial.Scale.Across)),
      scaleDown_(MakeScaleBox(this, "ScaleDown", initial.Scale.Down)),
      startPlace_(new QSpinBox(this)) {
  setObjectName(QStringLiteral("PrintExtras"));
  cutGuides_->setObjectName(QStringLiteral("CutGuides"));
  cutGuides_->setChecked(initial.CutGuides);
  offsetAcross_->setToolTip(tr("Moves everything printed to the right; negative: to the left"));
  offsetDown_->setToolTip(tr("Moves everything printed down; negative: up"));
  offsetAcross_->setAccessibleName(tr("Offset across"));
  offsetDown_->setAccessibleName(tr("Offset down"));
  const QString scaleTip =
      tr("The length the printer prints over the length asked, as measured on the test page's "
         "rulers; kept for this printer");
  scaleAcross_->setToolTip(scaleTip);
  scaleDown_->setToolTip(scaleTip);
  scaleAcross_->setAccessibleName(tr("Scale across"));
  scaleDown_->setAccessibleName(tr("Scale down"));
  startPlace_->setObjectName(QStringLiteral("StartPlace"));
  startPlace_->setRange(1, kMostStartPlace);
  startPlace_->setValue(initial.StartPlace);
  startPlace_->setToolTip(
      tr("The places before it, counted across then down, stay empty (a partly used sheet)"));
  startPlace_->setAccessibleName(tr("Start at vignel"));

  // The two row layouts are made without a parent; addRow hands them to the form, which then owns
  // them.
  auto* offsets = new QHBoxLayout;
  offsets->addWidget(offsetAcross_);
  offsets->addWidget(new QLabel(QStringLiteral("/"), this));
  offsets->addWidget(offsetDown_);
  auto* scales = new QHBoxLayout;
  scales->addWidget(scaleAcross_);
  scales->addWidget(new QLabel(QStringLiteral("/"), this));
  scales->addWidget(scaleDown_);
  auto* form = new QFormLayout(this);
  form->addRow(cutGuides_);
  form->addRow(tr("Offset across / down:"), offsets);
  form->addRow(tr("Scale across / down:"), scales);
  form->addRow(tr("Start at vignel:"), startPlace_);
}

// Offset and scale come through Calibration(), so the unit conversion stays in one place for this
// and for callers that want the calibration alone.
PrintExtras PrintExtrasGroup::Extras() const {
  PrintExtras extras;
  extras.CutGuides = cutGuides_->isChecked();
  extras.StartPlace = startPlace_->value();
  return WithCalibration(extras, Calibration());
}

PrinterCalibration PrintExtrasGroup::Calibration() const {
  return PrinterCalibration{PrinterOffset{ToUnits(offsetAcross_), ToUnits(offsetDown_)},
                            PrinterScale{scaleAcross_->value(), scaleDown_->value()}};
}

// Cut guides and start place are left as they are, so showing another printer's calibration does
// not undo what the user set there.
void PrintExtrasGroup::ShowCalibration(const PrinterCalibration& calibration) {
  offsetAcross_->setValue(static_cast<double>(calibration.Offset.AcrossUnits) /
                          PrinterOffset::kUnitsPerMillimetre);
  offsetDown_->setValue(static_cast<double>(calibration.Offset.DownUnits) /
                        PrinterOffset::kUnitsPerMillimetre);
  scaleAcross_->setValue(calibration.Scale.Across);
  scaleDown_->setValue(calibration.Scale.Down);
}
