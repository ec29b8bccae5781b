#pragma once
// What the printer tests share to talk to the sandbox's CUPS scheduler (tests/support/cups-sandbox,
// started by ctest): why it cannot be used, running a helper program, waiting for a job to leave
// the queue (failing at once, with CUPS's own words, when the job stops), reading back what a queue
// printed (a cups-pdf PDF rasterised, or the PWG raster a printer of ippeveprinter's kept), what
// such a printer recorded of a job, and counting a PDF's images.

#include <QImage>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cupskit {

// The sandbox's folder (VIGNEL_CUPS_SANDBOX).
std::filesystem::path SandboxDir();
// Why the sandbox cannot be used, or empty when it can.
std::string SandboxProblem();
// Why the sandbox's driverless queue "vignel-ipp" cannot be used, or empty when it can.
std::string DriverlessProblem();
constexpr const char* kDriverlessQueue = "vignel-ipp";
// Why the sandbox's photo printer queue "vignel-photo" cannot be used, or empty when it can.
std::string PhotoProblem();
constexpr const char* kPhotoQueue = "vignel-photo";
// The problem that keeps the tests from a queue: PhotoProblem, DriverlessProblem or SandboxProblem.
std::string QueueProblem(const std::string& queue);

// Runs program and returns its standard output; a failure is added to the test.
QString Run(const QString& program, const QStringList& arguments);

// Waits until the queue (every queue when empty) has no job left that is pending or processing.
// Empty when all went well, else what CUPS says of the first job that stopped, was aborted or
// cancelled ("Filter failed", the backend's message), at once, and as soon as a job waits on a
// printer that cannot be reached (its queue stopped, or the backend's "The printer may not exist or
// is unavailable at this time."), or that the queue did not empty in two minutes.
std::string WaitForQueue(const std::string& queue);

// The PDF cups-pdf wrote for the job of that title (it names files by title); empty when none.
std::filesystem::path OutputPdf(const std::string& title);

// The page as pdftocairo draws it at dpi, turned back upright when a landscape page arrived turned
// onto a portrait sheet.
QImage Rasterise(const std::filesystem::path& pdf, int dpi, bool landscape,
                 const std::filesystem::path& workDir);

// Image objects of the PDF, each shared object once, and every inline image.
int ImageObjects(const std::filesystem::path& pdf);

// One page of a PWG raster (PWG 5102.4): the fields of its header the tests read, and its pixels.
struct PwgPage {
  std::string MediaType;
  std::string PageSizeName;
  int ResolutionX = 0, ResolutionY = 0;
  int MediaPosition = 0;
  int PrintQuality = 0;
  int ColorSpace = 0;  // 18 sgray, 19 srgb, ...
  int BitsPerPixel = 0;
  int Width = 0, Height = 0;
  int PageWidthPoints = 0, PageHeightPoints = 0;
  QImage Image;  // RGB32, grey spread over the three channels
};
// Decodes a PWG raster file; on a malformed file a failure is added and what was read returned.
std::vector<PwgPage> ReadPwgRaster(const std::filesystem::path& file);

// The raster the queue's printer (the driverless or the photo printer) kept for the job of that
// title; empty when none.
std::filesystem::path OutputRaster(const std::string& title,
                                   const std::string& queue = kDriverlessQueue);

// The job of that title as the queue's printer (the driverless or the photo printer) received it:
// its job attributes by name, each as ippAttributeString writes it ("print-quality" -> "high").
// Empty when the printer has no such job; a failure is added when it cannot be asked.
std::map<std::string, std::string> PrinterJobAttributes(const std::string& queue,
                                                        const std::string& title);

}  // namespace cupskit
