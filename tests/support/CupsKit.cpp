/*
 * Lets tests use a CUPS sandbox: it tells whether the sandbox can be used, waits for jobs to
 * finish, and fetches what the printers received. The functions fit together in that order: an
 * empty string from a Problem function means go on, WaitForQueue follows the printing, and the
 * output is then found by the job's title and read as a PDF or a PWG raster. They share the folder
 * named by VIGNEL_CUPS_SANDBOX, with its marker files, port files and spools. Failures come back
 * as text or are recorded with gtest, which does not stop the caller.
 */
#include "CupsKit.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTransform>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace cupskit {

// Without the variable the path is empty, and paths built on it would be relative to the current
// folder, so SandboxProblem has to be asked before the output is looked for.
fs::path SandboxDir() {
  const char* dir = std::getenv("VIGNEL_CUPS_SANDBOX");
  return dir ? fs::path(dir) : fs::path();
}

namespace {

// Callers take an empty result as nothing to report, so a blank first line becomes a placeholder
// that still counts as a reason.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in && std::getline(in, line)) return line.empty() ? "(no reason given)" : line;
  return "";
}

// What CUPS last said of a job: the printer's message at the time (the filter's or backend's
// error), else the job's state reasons.
std::string JobMessage(int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  // cupsDoRequest frees the request, so only the response is deleted here. A null response is
  // accepted by ippFindAttribute and ippDelete and ends in an empty message.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string message;
  // The first attribute with any text wins, so the order decides which message is reported.
  for (const char* name : {"job-printer-state-message", "job-state-message", "job-state-reasons"}) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (attribute == nullptr) continue;
    char text[1024];
    ippAttributeString(attribute, text, sizeof text);
    if (*text) {
      message = text;
      break;
    }
  }
  ippDelete(response);
  return message;
}

// One text attribute of response as ippAttributeString writes it; empty when absent.
std::string AttributeText(ipp_t* response, const char* name) {
  // IPP_TAG_ZERO matches a value of any type, so the caller need not know the attribute's syntax.
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
  if (attribute == nullptr) return "";
  char text[1024];
  ippAttributeString(attribute, text, sizeof text);
  return text;
}

// What CUPS says of a pending or processing job whose printer cannot be reached: the queue's
// printer is stopped (the job then waits for ever), or the backend says that it cannot connect,
// which it repeats while it retries for days with the job still "processing". Empty otherwise.
std::string UnreachablePrinter(int jobId, const std::string& queue) {
  // The queue is asked before the job, because a stopped printer holds the job up whatever the
  // job's own message says.
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string printerUri = "ipp://localhost/printers/" + queue;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
  ipp_t* printer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  ipp_attribute_t* state = ippFindAttribute(printer, "printer-state", IPP_TAG_ENUM);
  const bool stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  const std::string printerMessage = AttributeText(printer, "printer-state-message");
  ippDelete(printer);
  if (stopped) {
    return "the queue is stopped" + (printerMessage.empty() ? "" : " (" + printerMessage + ")");
  }

  request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string jobUri = "ipp://localhost/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.c_str());
  ipp_t* job = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  const std::string message = AttributeText(job, "job-printer-state-message");
  ippDelete(job);
  // The messages of CUPS's network backends (ipp, socket, lpd) for a printer they cannot reach.
  for (const char* unreachable : {"The printer may not exist or is unavailable at this time.",
                                  "The printer is unreachable at this time.",
                                  "The printer is not responding.", "Unable to locate printer"}) {
    // Only the start has to match, so a message with more text after the known sentence is still
    // recognised and is returned whole.
    if (message.rfind(unreachable, 0) == 0) return message;
  }
  return "";
}

}  // namespace

std::string SandboxProblem() {
  // CUPS_SERVER is needed as well as the folder: without it libcups would fall back to its
  // configured or default scheduler instead of the sandbox's.
  if (SandboxDir().empty() || !std::getenv("CUPS_SERVER"))
    return "no CUPS sandbox: run through ctest, which starts tests/support/cups-sandbox";
  const std::string reason = FirstLine(SandboxDir() / "unavailable");
  return reason.empty() ? "" : "the CUPS sandbox could not start: " + reason;
}

std::string DriverlessProblem() {
  const std::string problem = SandboxProblem();
  if (!problem.empty()) return problem;
  // The recorded reason is read before the port file is looked for, so a printer that failed to
  // start is not reported as one that was not asked for.
  const std::string reason = FirstLine(SandboxDir() / "driverless-unavailable");
  if (!reason.empty()) return "the sandbox has no driverless printer: " + reason;
  if (!fs::exists(SandboxDir() / "ipp-port")) return "the sandbox was started without --driverless";
  return "";
}

std::string PhotoProblem() {
  const std::string problem = SandboxProblem();
  if (!problem.empty()) return problem;
  const std::string reason = FirstLine(SandboxDir() / "photo-unavailable");
  if (!reason.empty()) return "the sandbox has no photo printer: " + reason;
  if (!fs::exists(SandboxDir() / "photo-port"))
    return "the sandbox was started without --driverless";
  return "";
}

std::string QueueProblem(const std::string& queue) {
  if (queue == kPhotoQueue) return PhotoProblem();
  if (queue == kDriverlessQueue) return DriverlessProblem();
  // Every queue other than the two named above needs only the sandbox itself.
  return SandboxProblem();
}

QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // waitForFinished also returns false when the program could not be started, so a tool that is
  // not installed ends up here too. The caller gets a null string and carries on.
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::string WaitForQueue(const std::string& queue) {
  // A null name asks CUPS for the jobs of all queues, which is what an empty queue means here.
  const char* name = queue.empty() ? nullptr : queue.c_str();
  const std::string where = queue.empty() ? "the scheduler" : queue;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    cups_job_t* jobs = nullptr;
    // Finished jobs are listed too; otherwise an aborted job would just vanish from the list and
    // the wait would look like a success.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name, 0, CUPS_WHICHJOBS_ALL);
    int active = 0;
    std::string failure;
    for (int i = 0; i < count && failure.empty(); ++i) {
      const std::string job =
          "job " + std::to_string(jobs[i].id) + " (" + jobs[i].title + ") on " + jobs[i].dest;
      switch (jobs[i].state) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_PROCESSING: {
          ++active;
          // Such a job stays pending or processing, so without this check the wait would last
          // until the deadline and give no cause.
          const std::string unreachable = UnreachablePrinter(jobs[i].id, jobs[i].dest);
          if (!unreachable.empty()) failure = job + " cannot reach its printer: " + unreachable;
          break;
        }
        // None of these states counts as active, so a held or stopped job has to be reported here
        // or the queue would look empty. Only a cancelled job with a completion time is passed
        // over.
        case IPP_JSTATE_HELD:
        case IPP_JSTATE_STOPPED:
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
          // A job of an earlier test that was cancelled on purpose is not this one's failure.
          if (jobs[i].completed_time == 0 || jobs[i].state != IPP_JSTATE_CANCELED)
            failure = job + " stopped: " + JobMessage(jobs[i].id);
          break;
        default:
          break;
      }
    }
    cupsFreeJobs(count, jobs);
    // One failed job ends the wait even while others are still active. The text was built as a
    // string of its own, so it survives cupsFreeJobs.
    if (!failure.empty()) return failure;
    if (active == 0) return "";
    // The deadline is tested after a fresh look at the jobs, so one that finished during the last
    // pause still counts as done.
    if (std::chrono::steady_clock::now() > deadline)
      return "the jobs did not leave " + where + " in two minutes";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Looks up to 100 times, 100 ms apart, so about ten seconds, and then returns an empty path. The
// title may stand anywhere in the file name, so titles must not contain one another: a search for
// "sheet" could return the file of "sheet2".
fs::path OutputPdf(const std::string& title) {
  const fs::path folder = SandboxDir() / "pdf";
  // cups-pdf renames its file into place a moment after the job has left the queue.
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find(title) != std::string::npos && entry.path().extension() == ".pdf")
        return entry.path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

namespace {

// Where the sandbox keeps what each of ippeveprinter's queues received, and its port.
fs::path SpoolOf(const std::string& queue) {
  return SandboxDir() / (queue == kPhotoQueue ? "photo-spool" : "ipp-spool");
}
fs::path PortFileOf(const std::string& queue) {
  return SandboxDir() / (queue == kPhotoQueue ? "photo-port" : "ipp-port");
}

}  // namespace

// Retries like OutputPdf and also returns an empty path in the end. For the title "Sheet" and job
// 5 it looks for "sheet" and finds "5-sheet.pwg".
fs::path OutputRaster(const std::string& title, const std::string& queue) {
  const fs::path folder = SpoolOf(queue);
  // ippeveprinter names the file "<job id>-<title in lower case>.pwg".
  const QString wanted = QString::fromStdString(title).toLower();
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const QString name = QString::fromStdString(entry.path().filename().string());
      if (name.contains(wanted) && entry.path().extension() == ".pwg") return entry.path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

std::map<std::string, std::string> PrinterJobAttributes(const std::string& queue,
                                                        const std::string& title) {
  std::map<std::string, std::string> found;
  std::ifstream portFile(PortFileOf(queue));
  int port = 0;
  // The read fails both when the file is missing and when it does not start with a number.
  if (!(portFile >> port)) {
    ADD_FAILURE() << "the sandbox wrote no port for " << queue;
    return found;
  }
  // The printer itself, not the scheduler: it answers what the job brought it.
  http_t* http = httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                              1, 30000, nullptr);
  if (http == nullptr) {
    ADD_FAILURE() << "cannot reach " << queue << "'s printer on port " << port;
    return found;
  }
  const std::string uri = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  // Get-Jobs lists only unfinished jobs by default, and the wanted job has usually finished by
  // now.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  // Without this the printer would return little more than each job's id and URI.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
  // Status codes up to this one are the successful ones. There is no return here, so the cleanup
  // below still runs; a null response makes the loop empty and leaves found empty.
  if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
    ADD_FAILURE() << "Get-Jobs on " << queue << "'s printer failed: " << cupsLastErrorString();
  }
  // The response lists each job as a run of job attributes, separated by separators.
  std::map<std::string, std::string> job;
  // When several jobs have the same title, the last one listed wins. The map is cleared each time
  // so that no attribute leaks into the next job.
  const auto endOfJob = [&] {
    if (job.count("job-name") && job["job-name"] == title) found = job;
    job.clear();
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
       attribute = ippNextAttribute(response)) {
    // The operation attributes at the head of the response also come through here, where ending a
    // job that is still empty changes nothing.
    if (ippGetGroupTag(attribute) != IPP_TAG_JOB || ippGetName(attribute) == nullptr) {
      endOfJob();
      continue;
    }
    char text[1024];
    ippAttributeString(attribute, text, sizeof text);
    job[ippGetName(attribute)] = text;
  }
  // No separator need follow the last job, so it is closed here.
  endOfJob();
  ippDelete(response);
  httpClose(http);
  return found;
}

// Renders only the first page, since -singlefile writes one picture named prefix.png without a
// page number. PDFs with the same stem overwrite each other's picture in workDir.
QImage Rasterise(const fs::path& pdf, int dpi, bool landscape, const fs::path& workDir) {
  const fs::path prefix = workDir / pdf.stem();
  Run("pdftocairo",
      {"-png", "-r", QString::number(dpi), "-singlefile", QString::fromStdString(pdf.string()),
       QString::fromStdString(prefix.string())});
  // A 600-dpi sheet is larger than Qt's default cap on decoded pictures.
  QImageReader::setAllocationLimit(1024);
  QImage sheet = QImage(QString::fromStdString(prefix.string() + ".png"))
                     .convertToFormat(QImage::Format_RGB32);
  // Only an upright sheet is turned, so 2550 x 3300 becomes 3300 x 2550 while one that is already
  // wide stays as it is.
  if (landscape && sheet.height() > sheet.width())
    sheet = sheet.transformed(QTransform().rotate(90));
  return sheet;
}

// Counts distinct pictures, not uses: an object drawn on two pages has two lines but one number
// and generation, so it counts once. Inline pictures have no object number, so each line counts.
int ImageObjects(const fs::path& pdf) {
  const QStringList lines =
      Run("pdfimages", {"-list", QString::fromStdString(pdf.string())}).split('\n');
  QSet<QString> objects;
  int inlineImages = 0;
  // The first two lines are the column titles and the rule below them.
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList fields = lines[i].simplified().split(' ');
    if (fields.size() < 12) continue;
    if (fields[10] == "[inline]") {
      ++inlineImages;
    } else {
      objects.insert(fields[10] + " " + fields[11]);
    }
  }
  return static_cast<int>(objects.size()) + inlineImages;
}

namespace {

// Reads big-endian fields of a PWG page header (1796 bytes after the "RaS2" sync word).
class HeaderReader {
 public:
  explicit HeaderReader(const QByteArray& header) : header_(header) {}
  // The bytes are read as unsigned so that values from 0x80 up are not sign-extended. For example,
  // 00 00 02 58 gives 2 * 256 + 88 = 600. The offset is not checked, so offset + 4 must stay
  // within the header.
  int Integer(int offset) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header_.constData()) + offset;
    return static_cast<int>((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | bytes[3]);
  }
  std::string Text(int offset) const {
    // A text that fills all 64 bytes has no terminating zero, hence strnlen.
    const QByteArray field = header_.mid(offset, 64);
    return std::string(field.constData(), strnlen(field.constData(), 64));
  }

 private:
  // A reference, so the header must outlive the reader.
  const QByteArray& header_;
};

// The last field read ends exactly here: the text at 1732 is 64 bytes long, and 1732 + 64 = 1796.
constexpr int kHeaderSize = 1796;

}  // namespace

// Decodes the pages one after another, each a header followed by packed lines. On an error it
// records a failure and returns the pages completed so far, without the damaged one.
std::vector<PwgPage> ReadPwgRaster(const fs::path& file) {
  std::vector<PwgPage> pages;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot open " << file;
    return pages;
  }
  const QByteArray data = in.readAll();
  if (!data.startsWith("RaS2")) {
    ADD_FAILURE() << file << " is not a PWG raster";
    return pages;
  }
  qsizetype at = 4;
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
  // Fewer bytes than a header at the end of the file are ignored.
  while (at + kHeaderSize <= data.size()) {
    const QByteArray header = data.mid(at, kHeaderSize);
    at += kHeaderSize;
    const HeaderReader field(header);
    PwgPage page;
    page.MediaType = field.Text(128);
    page.ResolutionX = field.Integer(276);
    page.ResolutionY = field.Integer(280);
    page.MediaPosition = field.Integer(324);
    page.PageWidthPoints = field.Integer(352);
    page.PageHeightPoints = field.Integer(356);
    page.Width = field.Integer(372);
    page.Height = field.Integer(376);
    const int bitsPerPixel = field.Integer(388);
    page.BitsPerPixel = bitsPerPixel;
    page.ColorSpace = field.Integer(400);
    page.PrintQuality = field.Integer(484);
    page.PageSizeName = field.Text(1732);
    const int bytesPerPixel = bitsPerPixel / 8;
    // Only whole pixels of one or three bytes are decoded. The remainder test is needed because 12
    // bits would also divide down to one byte. The size limits keep a damaged header from asking
    // for a huge picture.
    if (page.Width <= 0 || page.Height <= 0 || page.Width > 20000 || page.Height > 30000 ||
        (bytesPerPixel != 1 && bytesPerPixel != 3) || bitsPerPixel % 8 != 0) {
      ADD_FAILURE() << file << ": a page header the decoder does not take (" << page.Width << " x "
                    << page.Height << ", " << bitsPerPixel << " bits)";
      return pages;
    }
    page.Image = QImage(page.Width, page.Height, QImage::Format_RGB32);
    const qsizetype rowBytes = qsizetype{page.Width} * bytesPerPixel;
    QByteArray row(rowBytes, '\0');
    int y = 0;
    while (y < page.Height) {
      if (at >= data.size()) {
        ADD_FAILURE() << file << ": the raster ends inside a page";
        return pages;
      }
      // A line-repeat count, then runs: n <= 127 repeats the next pixel n + 1 times, n >= 129
      // copies the next 257 - n pixels, 128 fills the rest of the line with white.
      const int repeat = byte(at++) + 1;
      // x counts bytes, not pixels, as rowBytes does.
      qsizetype x = 0;
      while (x < rowBytes) {
        if (at >= data.size()) {
          ADD_FAILURE() << file << ": the raster ends inside a line";
          return pages;
        }
        const int count = byte(at++);
        if (count == 128) {
          // The filling is exactly as long as what it replaces, so row keeps its length.
          row.replace(x, rowBytes - x, QByteArray(rowBytes - x, '\xff'));
          x = rowBytes;
        } else if (count < 128) {
          // With three bytes a pixel, a count of 2 takes 3 bytes from the file and fills 9 in the
          // row.
          const qsizetype run = qsizetype{count + 1} * bytesPerPixel;
          if (x + run > rowBytes || at + bytesPerPixel > data.size()) break;
          for (qsizetype i = 0; i < run; i += bytesPerPixel)
            row.replace(x + i, bytesPerPixel, data.mid(at, bytesPerPixel));
          at += bytesPerPixel;
          x += run;
        } else {
          // A count of 254 stands for 3 literal pixels, so with three bytes each, 9 bytes are both
          // read and written.
          const qsizetype run = qsizetype{257 - count} * bytesPerPixel;
          if (x + run > rowBytes || at + run > data.size()) break;
          row.replace(x, run, data.mid(at, run));
          at += run;
          x += run;
        }
      }
      if (x != rowBytes) {
        ADD_FAILURE() << file << ": a line overruns its width at row " << y;
        return pages;
      }
      // The repeat count comes from the file, so the height also bounds the loop and keeps
      // scanLine inside the picture.
      for (int r = 0; r < repeat && y < page.Height; ++r, ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(page.Image.scanLine(y));
        const auto* source = reinterpret_cast<const unsigned char*>(row.constData());
        for (int i = 0; i < page.Width; ++i) {
          pixels[i] = bytesPerPixel == 3 ? qRgb(source[3 * i], source[3 * i + 1], source[3 * i + 2])
                                         : qRgb(source[i], source[i], source[i]);
        }
      }
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace cupskit
