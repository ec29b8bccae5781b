/*
 * Records print jobs in a shared log instead of sending them to a device. StartJob adds a record
 * with a page bitmap, and the job draws into that page through a RasterTarget until Finish, Abort
 * or destruction settles its state. A fault set with FailAt makes Geometry, StartJob or Finish
 * throw EPrinter.
 */
#include "printing/CapturePrinter.h"

#include <optional>
#include <utility>

#include "graphics/Errors.h"
#include "graphics/RasterTarget.h"
#include "printing/Dib.h"

namespace {

class CaptureJob final : public PrintJob {
 public:
  CaptureJob(std::shared_ptr<CaptureLog> log, CapturedJob& record, std::function<void()> abortCheck,
             std::optional<std::string> finishFault)
      : log_(std::move(log)),
        record_(record),
        raster_(record.Page),
        abortCheck_(std::move(abortCheck)),
        finishFault_(std::move(finishFault)) {}

  ~CaptureJob() override {
    // A job dropped while still open counts as aborted; Finished and Failed are kept.
    if (record_.State == CapturedJobState::Open) record_.State = CapturedJobState::Aborted;
  }

  int Width() const override { return raster_.Width(); }
  int Height() const override { return raster_.Height(); }
  void FillRect(const TRect& rect, TColor color) override { raster_.FillRect(rect, color); }
  void StretchDraw(const TRect& dest, const TBitmap& source) override {
    raster_.StretchDraw(dest, source);
  }
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override {
    raster_.TextOut(x, y, text, font, background);
  }

  bool DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) override {
    // Like the platform call, the block is trusted to be as large as its header says.
    QImage image;
    // On failure the page is left untouched.
    if (!DibToImage(info, bits, DibImageSize(info), image)) return false;
    TBitmap picture;
    picture.Adopt(std::move(image));
    raster_.StretchDraw(dest, picture);
    return true;
  }

  void Finish() override {
    // If the callback throws here, the state is still Open and the destructor turns it into
    // Aborted.
    CheckAbort();
    if (finishFault_) {
      record_.State = CapturedJobState::Failed;
      throw EPrinter(*finishFault_);
    }
    record_.State = CapturedJobState::Finished;
    // A throw from this second check leaves the job marked Finished.
    CheckAbort();
  }

  void Abort() noexcept override { record_.State = CapturedJobState::Aborted; }

 private:
  void CheckAbort() {
    ++log_->AbortChecks;
    if (abortCheck_) abortCheck_();
  }

  // Shared ownership keeps the log, and with it the record referred to below, alive even if the
  // printer goes first.
  std::shared_ptr<CaptureLog> log_;
  CapturedJob& record_;
  RasterTarget raster_;
  std::function<void()> abortCheck_;
  std::optional<std::string> finishFault_;
};

}  // namespace

CapturePrinter::CapturePrinter(const PageGeometry& geometry, std::shared_ptr<CaptureLog> log,
                               std::string name)
    : geometry_(geometry), log_(std::move(log)), name_(std::move(name)) {}

void CapturePrinter::FailAt(CaptureFault fault, std::string message) {
  // Stays in force for later calls until FailAt sets another; None clears it.
  fault_ = fault;
  faultMessage_ = std::move(message);
}

PageGeometry CapturePrinter::Geometry() {
  if (fault_ == CaptureFault::Geometry) throw EPrinter(faultMessage_);
  return geometry_;
}

std::unique_ptr<PrintJob> CapturePrinter::StartJob(const std::string& title,
                                                   const std::function<void()>& abortCheck) {
  // Throws for a Geometry fault; like the StartJob check, this comes before the log gains a
  // record.
  const PageGeometry geometry = Geometry();
  if (fault_ == CaptureFault::StartJob) throw EPrinter(faultMessage_);
  CapturedJob& record = log_->Jobs.emplace_back();
  record.Title = title;
  record.Page.SetSize(geometry.PageWidth, geometry.PageHeight);
  // The job takes its own copy of the message, so a later FailAt does not affect it.
  return std::make_unique<CaptureJob>(
      log_, record, abortCheck,
      fault_ == CaptureFault::Finish ? std::optional(faultMessage_) : std::nullopt);
}
