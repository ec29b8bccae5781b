#pragma once
// The printer setup dialog's lists, found by their object names, once they are filled.

#include <QComboBox>
#include <QLatin1String>
#include <QTest>

#include "PrinterSetupWindow.h"

inline QComboBox* List(const PrinterSetupWindow& dialog, const char* name) {
  return dialog.findChild<QComboBox*>(QLatin1String(name));
}

// Runs the event loop until the printing system has answered the dialog's questions (each is
// bounded by the connection's timeouts); false when it has not within half a minute.
inline bool AnswersCame(const PrinterSetupWindow& dialog) {
  return QTest::qWaitFor([&dialog] { return !dialog.Asking(); }, 30000);
}
