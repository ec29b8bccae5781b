#pragma once
// A printer that keeps what it is sent: each job's title, its page as a bitmap of the printable
// area at device resolution, and how the job ended. For tests and tools; the record outlives the
// printer.

#include <deque>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

enum class CapturedJobState { Open, Finished, Failed, Aborted };

struct CapturedJob {
  std::string Title;
  TBitmap Page;  // the printable area, white when the job starts
  CapturedJobState State = CapturedJobState::Open;
};

struct CaptureLog {
  std::deque<CapturedJob> Jobs;  // a deque keeps each job in place while later ones are added
  int AbortChecks = 0;           // calls of the jobs' abort check, over all jobs
};

// Where a CapturePrinter is told to fail, with the EPrinter message it raises there.
enum class CaptureFault { None, Geometry, StartJob, Finish };

class CapturePrinter final : public PrinterBackend {
 public:
  explicit CapturePrinter(const PageGeometry& geometry,
                          std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>(),
                          std::string name = "Capture");

  const std::shared_ptr<CaptureLog>& Log() const { return log_; }
  void FailAt(CaptureFault fault, std::string message = kPrinterNotValid);

  std::string Name() const override { return name_; }
  PageGeometry Geometry() override;
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override;

 private:
  PageGeometry geometry_;
  std::shared_ptr<CaptureLog> log_;
  std::string name_;
  CaptureFault fault_ = CaptureFault::None;
  std::string faultMessage_;
};
