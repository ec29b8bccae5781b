#pragma once
// The fixed wording of the main window beyond its control captions: the status bar, the
// instructions on the "Control" tab and the about text.

#include <QStringList>

#include <string>

#include "ComposerHost.h"

// The window's caption, put back by every composition.
extern const char* const ApplicationTitle;

// The rights notice of the first status-bar panel.
QString RightsNoticeText();
// The version and release date of the second status-bar panel.
QString VersionText();
// The instructions, one entry per line.
QStringList InstructionLines();
// The about text, 24 lines.
QStringList AboutLines();
// The name a print job is listed under in the printer's queue: the picture file's name (the
// program's when none is chosen) and the job, as in "photo.jpg - sheet".
std::string PrintJobTitle(const std::string& pictureFile, PrintJobKind job);
// The status bar's line while "Print to File (PDF)" into pdfFileName stands in for the default
// printer the system does not have yet, and why it has none.
QString StandInPrinterText(const std::string& pdfFileName, const std::string& why);
