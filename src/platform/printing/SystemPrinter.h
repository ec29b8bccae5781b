#pragma once
// The real printers: CUPS queues, and "Print to File (PDF)". Pages are drawn with a QPainter into a
// PDF at the device's resolution, with device pixel (0, 0) on the printable area's top left; a
// queue's PDF is then handed to CUPS as one job.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printing/Printer.h"
#include "printing/SheetGeometry.h"

class PendingFile;

// Paper, orientation and the queue's own choices for one job. An empty string leaves that choice to
// the queue's default.
struct PageSetup {
  QPageSize PaperSize{};  // invalid: the queue's default paper (unless Media is set)
  QPageLayout::Orientation Orientation = QPageLayout::Portrait;
  // A name among the queue's "media" choices, e.g. "na_letter_8.5x11in", "iso_a4_210x297mm" or
  // "na_index-4x6_4x6in.borderless"; wins over PaperSize when set.
  std::string Media{};
  std::string MediaSource{};   // "media-source": "main", "photo", "auto", ...
  std::string MediaType{};     // "media-type": "stationery", "photographic-glossy", ...
  std::string PrintQuality{};  // "draft", "normal" or "high" (IPP print-quality 3, 4, 5)
  std::string ColorMode{};     // "print-color-mode": "color", "monochrome", ...
  std::string Resolution{};    // "printer-resolution" as "600dpi" or "1200x600dpi"
};

// One choice of a queue's option: the keyword that goes with the job, and the queue's own label.
struct PrinterChoice {
  std::string Keyword;
  std::string Label;
};

// One option the queue offers, named as IPP names it ("media", "media-source", "media-type",
// "print-quality", "print-color-mode", "printer-resolution"), with the queue's default keyword.
struct PrinterOption {
  std::string Name;
  std::vector<PrinterChoice> Choices;
  std::string Default;
};

// What a queue offers, options in the order above; an option the queue does not offer is left out.
struct PrinterOptions {
  std::vector<PrinterOption> Options;
  bool CustomSizes = false;  // the queue takes paper sizes of the user's own
  // print-quality keyword -> the printer-resolution it prints at, where the queue's qualities set
  // the resolution themselves (the queues CUPS makes for driverless printers: draft is 300 dpi).
  std::vector<std::pair<std::string, std::string>> QualityResolutions;
};

// Reads the queue's options through CUPS; "Printer selected is not valid" (with what CUPS said)
// when the queue cannot be reached, or when the printing system does not answer within seconds.
PrinterOptions QueryPrinterOptions(const std::string& queue);

// Checks the setup's choices against the queue: each one among its choices, and no two in conflict.
// Empty when fine, else a message naming the option and the queue's choices, e.g.
// media-type "foo" is not offered by Q; choices: stationery, photographic
std::string CheckPageSetup(const std::string& queue, const PageSetup& setup);

// The CUPS queues, by name (instances left out).
std::vector<std::string> SystemPrinterNames();
// The queue CUPS takes as the default; empty when there is none.
std::string DefaultSystemPrinterName();
// Both raise "Printer selected is not valid" saying that the printing system cannot be reached or
// does not answer, rather than answer that there is none.

// A CUPS queue. Its resolution is the queue's default resolution and its printable area is the
// paper less the printer's own hardware margins. Geometry raises "Printer selected is not valid"
// (with what CUPS said) when the queue cannot be reached or does not know the paper.
std::unique_ptr<PrinterBackend> MakeSystemPrinter(const std::string& name,
                                                  const PageSetup& setup = {});
// The default queue with its default paper, portrait; nullptr when CUPS has no default printer.
// Where the printing system cannot be asked, a printer that says why whenever it is used.
std::unique_ptr<PrinterBackend> MakeDefaultSystemPrinter();
// The window's printer at start-up is StartUpPrinter (StartUpPrinter.h).

constexpr const char* kPdfFilePrinterName = "Print to File (PDF)";
constexpr int kPdfFileResolution = 300;

// Writes each job as a PDF of page to a file of its own: fileName when no such file exists, else
// the first free one of NAME-2.pdf, NAME-3.pdf ... (an existing file is never replaced); each file
// appears once its job has ended, whole, and carries the job's title. The window's "Print to File
// (PDF)" and the tool's --output make their PDFs here, so the same page gives the same PDF. A file
// that cannot be written raises EFCreateError naming it; margins that leave no printable area,
// "Printer selected is not valid".
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName,
                                                   const FilePage& page);
// Writes the one job into file, which the caller commits; file outlives the printer.
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(PendingFile& file, const FilePage& page);

// The page of a PDF file with the setup's paper (an invalid paper means Letter) and orientation,
// marginsInches around the printable area (left, top, right, bottom), at dpi.
FilePage FilePageOf(const PageSetup& setup, const QMarginsF& marginsInches,
                    int dpi = kPdfFileResolution);
// The same at 300 dpi, with a quarter inch on every side unless other margins are given.
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName,
                                                   const PageSetup& setup = {},
                                                   const QMarginsF& marginsInches = {0.25, 0.25,
                                                                                     0.25, 0.25});
