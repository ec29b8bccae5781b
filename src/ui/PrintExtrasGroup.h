#pragma once
// The printer setup dialog's group for what goes on the page besides the sheet: the "Cut guides"
// check box, the printer offset, "Offset across / down" in millimetres, and the place the sheet
// starts at, "Start at vignel". Kept for the session by
// whoever keeps the dialog's choice; nothing is saved between runs.

#include <QGroupBox>

#include "SheetExtras.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

class PrintExtrasGroup : public QGroupBox {
 public:
  PrintExtrasGroup(QWidget* parent, const PrintExtras& initial);

  PrintExtras Extras() const;

 private:
  QCheckBox* cutGuides_;
  QDoubleSpinBox* offsetAcross_;
  QDoubleSpinBox* offsetDown_;
  QSpinBox* startPlace_;
};
