#include "printing/Printer.h"

#include <cstdlib>
#include <utility>

#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "printing/Dib.h"

namespace {

// The canvas draws on the open job's page through this, so that the page's device context is the
// printer itself: StretchDIBits on Canvas.Handle reaches the job through TPrinter's checks.
class JobPage final : public CanvasTarget {
 public:
  JobPage(PrintJob& job, ::DeviceContext& device) : job_(job), device_(device) {}
  int Width() const override { return job_.Width(); }
  int Height() const override { return job_.Height(); }
  void FillRect(const TRect& rect, TColor color) override { job_.FillRect(rect, color); }
  void StretchDraw(const TRect& dest, const TBitmap& source) override {
    job_.StretchDraw(dest, source);
  }
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override {
    job_.TextOut(x, y, text, font, background);
  }
  HDC DeviceContext() override { return &device_; }

 private:
  PrintJob& job_;
  ::DeviceContext& device_;
};

}  // namespace

TPrinter::TPrinter(std::unique_ptr<PrinterBackend> backend) : backend_(std::move(backend)) {}

TPrinter::~TPrinter() { Abort(); }

void TPrinter::SetBackend(std::unique_ptr<PrinterBackend> backend) {
  if (Printing()) throw EPrinter(kPrintingInProgress);
  backend_ = std::move(backend);
}

PrinterBackend& TPrinter::RequireBackend() const {
  if (!backend_) throw EPrinter(kNoDefaultPrinter);
  return *backend_;
}

std::int64_t PrinterBackend::PrintCopyBytes(int width, int height) const {
  return BitmapBytes(width, height);
}

std::int64_t TPrinter::PrintCopyBytes(int width, int height) const {
  return RequireBackend().PrintCopyBytes(width, height);
}

int TPrinter::PageWidth() { return RequireBackend().Geometry().PageWidth; }
int TPrinter::PageHeight() { return RequireBackend().Geometry().PageHeight; }

HDC TPrinter::Handle() {
  // A handle that cannot answer is refused here, as a device context that cannot be made would be.
  RequireBackend().Geometry();
  return this;
}

void PrintJob::NewPage() { throw EPrinter("This printer takes one page per job"); }

void PrintJob::MarkTrim(const TRect&, int) {}

void TPrinter::BeginDoc() {
  PrinterBackend& backend = RequireBackend();
  if (Printing()) throw EPrinter(kPrintingInProgress);
  // The job keeps calling the check this printer holds at the time, even one set after BeginDoc.
  std::unique_ptr<PrintJob> job = backend.StartJob(Title, [this] {
    if (abortCheck_) abortCheck_();
  });
  if (!job) throw EPrinter(kPrinterNotValid);
  page_ = std::make_unique<JobPage>(*job, *this);
  job_ = std::move(job);
  canvas_.SetTarget(page_.get());
}

void TPrinter::EndDoc() {
  if (!Printing() || closing_) throw EPrinter(kNotPrinting);
  canvas_.SetTarget(nullptr);
  page_.reset();
  // The job counts as printing until it has been handed over: the abort check dispatches window
  // events meanwhile, and a print started from one of them must find the printer busy.
  closing_ = true;
  struct CloseJob {
    TPrinter& printer;
    ~CloseJob() {
      printer.job_.reset();
      printer.closing_ = false;
    }
  } closeJob{*this};
  job_->Finish();
}

void TPrinter::NewPage() {
  if (!Printing() || closing_) throw EPrinter(kNotPrinting);
  job_->NewPage();
}

void TPrinter::Abort() noexcept {
  if (!Printing() || closing_) return;
  canvas_.SetTarget(nullptr);
  page_.reset();
  std::unique_ptr<PrintJob> job = std::move(job_);
  job->Abort();
}

void TPrinter::MarkTrim(const TRect& trim, int bleedPixels) {
  if (Printing()) job_->MarkTrim(trim, bleedPixels);
}

int TPrinter::GetDeviceCaps(int index) {
  const PageGeometry geometry = RequireBackend().Geometry();
  switch (index) {
    case HORZRES:
      return geometry.PageWidth;
    case VERTRES:
      return geometry.PageHeight;
    case LOGPIXELSX:
      return geometry.DpiX;
    case LOGPIXELSY:
      return geometry.DpiY;
    case PHYSICALWIDTH:
      return geometry.PhysicalWidth;
    case PHYSICALHEIGHT:
      return geometry.PhysicalHeight;
    case PHYSICALOFFSETX:
      return geometry.OffsetX;
    case PHYSICALOFFSETY:
      return geometry.OffsetY;
    default:
      return 0;
  }
}

int TPrinter::StretchDIBits(int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                            int srcHeight, const void* bits, const BITMAPINFOHEADER* info,
                            unsigned usage, std::uint32_t rop) {
  if (!Printing() || bits == nullptr || info == nullptr) return 0;
  // Only what the program asks for is carried: the whole bitmap, its own colours, copied.
  if (usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  const long long rows = std::llabs(static_cast<long long>(info->biHeight));
  if (srcX != 0 || srcY != 0 || srcWidth != info->biWidth || srcHeight != rows || rows == 0)
    return 0;
  if (!job_->DrawDib(Rect(x, y, x + width, y + height), *info, bits)) return 0;
  return static_cast<int>(rows);
}

int GetDeviceCaps(HDC dc, int index) { return dc ? dc->GetDeviceCaps(index) : 0; }

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFOHEADER* info, unsigned usage,
                  std::uint32_t rop) {
  if (!dc) return 0;
  return dc->StretchDIBits(x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits, info, usage,
                           rop);
}
