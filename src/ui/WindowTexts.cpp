#include "WindowTexts.h"

#include <QFile>

#include <filesystem>

#include "VignelApplication.h"
#include "printing/SystemPrinter.h"

// VIGNEL_VERSION comes from the project version in the build.

const char* const ApplicationTitle =
    "Vignel Sheet - framed picture sheets, by the Vignel Sheet authors";

QString RightsNoticeText() {
  return QStringLiteral("Copyright (C) 2026 The Vignel Sheet Authors. All rights reserved.");
}

// VIGNEL_VERSION must expand to a string literal, since it is joined to its neighbours before
// QStringLiteral sees the text.
QString VersionText() { return QStringLiteral("Version " VIGNEL_VERSION ", 16 Dec 2026"); }

QStringList InstructionLines() {
  return {
      "Select 1-4 in any order, then use Print Tab",
      "to select Print Setup to setup your printer",
      "and Print Preview to preview and print.",
      "",
      "If you check the Print Blank Vignels and",
      "print you will print a blank sheet of vignels",
      "the size that would have pirnted if the ",
      "image where used.",
  };
}

// The rights lines are separate literals from RightsNoticeText, so a change to one must be made in
// both.
QStringList AboutLines() {
  return {
      "Vignel Sheet, version " VIGNEL_VERSION,
      "",
      "Prints a sheet of framed copies of one picture,",
      "sized in inches for your own printer.",
      "",
      "Copyright (C) 2026 The Vignel Sheet Authors.",
      "All rights reserved.",
      "",
      "The Vignel Sheet Authors",
      "12 Larkspur Lane, Millbrook Hollow, XY 00000",
      "Write to us at the address above.",
      "",
      "Updates are offered on the project's release",
      "page, where each new version is announced.",
      "",
      "Terms of use of the printed vignels:",
      "You may print vignels for your own personal",
      "use or to give them as a gift.",
      "Printed vignels may not be reproduced by any",
      "mechanical means, nor sold.",
      "",
      "Thank you for using Vignel Sheet.",
      "",
      "Select a picture on the Control tab to begin.",
  };
}

// Only the last part of the path is kept: "/home/a/photo.jpg" with Sheet gives "photo.jpg -
// sheet", and an empty path with Sheet gives "vignel - sheet".
std::string PrintJobTitle(const std::string& pictureFile, PrintJobKind job) {
  // The queue shows names as UTF-8 text; a name that is not is shown with its odd bytes replaced.
  const QString picture =
      pictureFile.empty()
          ? QStringLiteral("vignel")
          : QString::fromUtf8(std::filesystem::path(pictureFile).filename().string());
  // Any kind other than PageImage and Sheet is titled "test page", so a new kind needs its own
  // branch here.
  const char* kind = job == PrintJobKind::PageImage ? "page image"
                     : job == PrintJobKind::Sheet   ? "sheet"
                                                    : "test page";
  return (picture + QStringLiteral(" - ") + QLatin1String(kind)).toStdString();
}

// One arg() call fills all three places in a single pass, so a "%1" or "%3" inside the file name
// stays as it is; chained calls would replace it. ErrorText closes the reason with a full stop if
// it lacks one.
QString StandInPrinterText(const std::string& pdfFileName, const std::string& why) {
  return QStringLiteral("No printer yet: %1 writes %2. %3")
      .arg(QString::fromUtf8(kPdfFilePrinterName), QFile::decodeName(pdfFileName.c_str()),
           QString::fromStdString(VignelApplication::ErrorText(why)));
}
