#pragma once
// The real printers: CUPS queues, and "Print to File (PDF)". Pages are drawn with a QPainter into a
// PDF at the device's resolution, with device pixel (0, 0) on the printable area's top left; a queue's
// PDF is then handed to CUPS as one job.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <memory>
#include <string>
#include <vector>

#include "printing/Printer.h"

class PendingFile;

// Paper and orientation of the page. An invalid PaperSize means the queue's default media.
struct PageSetup {
  QPageSize PaperSize;
  QPageLayout::Orientation Orientation = QPageLayout::Portrait;
};

// The CUPS queues, by name (instances left out).
std::vector<std::string> SystemPrinterNames();
// The queue CUPS takes as the default; empty when there is none.
std::string DefaultSystemPrinterName();

// A CUPS queue. Its resolution is the queue's default resolution and its printable area is the paper
// less the printer's own hardware margins. Geometry raises "Printer selected is not valid" (with what
// CUPS said) when the queue cannot be reached or does not know the paper.
std::unique_ptr<PrinterBackend> MakeSystemPrinter(const std::string& name, const PageSetup& setup = {});
// The default queue with its default paper, portrait; nullptr when CUPS has no default printer.
std::unique_ptr<PrinterBackend> MakeDefaultSystemPrinter();

constexpr const char* kPdfFilePrinterName = "Print to File (PDF)";
constexpr int kPdfFileResolution = 300;

// Writes each job as a PDF at 300 dpi to a file of its own: fileName when no such file exists, else
// the first free one of NAME-2.pdf, NAME-3.pdf ... (an existing file is never replaced); each file
// appears once its job has ended, whole, and carries the job's title. marginsInches are the
// unprintable margins around the printable area (left, top, right, bottom); an invalid paper means
// Letter. A file that cannot be written raises EFCreateError naming it.
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup = {},
                                                   const QMarginsF& marginsInches = {0.25, 0.25, 0.25, 0.25});
// Writes the one job into file, which the caller commits, with the device given outright: its
// resolution, and its printable area at its offsets on the paper (whose physical size the geometry
// must match). file outlives the printer.
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(PendingFile& file, const PageSetup& setup,
                                                   const PageGeometry& geometry);
