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

// Writes each job to fileName as a PDF at 300 dpi. marginsInches are the unprintable margins around
// the printable area (left, top, right, bottom); an invalid paper means Letter.
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup = {},
                                                   const QMarginsF& marginsInches = {0.25, 0.25, 0.25, 0.25});
// The same with the device given outright: its resolution, and its printable area at its offsets on the
// paper (whose physical size the geometry must match).
std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup,
                                                   const PageGeometry& geometry);
