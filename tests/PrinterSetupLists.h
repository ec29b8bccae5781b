#pragma once
// The printer setup dialog's lists, found by their object names.

#include <QComboBox>
#include <QLatin1String>

#include "PrinterSetupWindow.h"

inline QComboBox* List(const PrinterSetupWindow& dialog, const char* name) {
  return dialog.findChild<QComboBox*>(QLatin1String(name));
}
