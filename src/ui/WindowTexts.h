#pragma once
// The fixed wording of the main window beyond its control captions: the status bar, the
// instructions on the "Control" tab and the about text.

#include <QStringList>

// The rights notice of the first status-bar panel.
QString RightsNoticeText();
// The version and release date of the second status-bar panel.
QString VersionText();
// The instructions, one entry per line.
QStringList InstructionLines();
// The about text, 24 lines.
QStringList AboutLines();
