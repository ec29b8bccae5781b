/*
 * Keeps a page as a list of drawing operations and paints it later, one horizontal band at a time.
 * RecordingPrinter adds a record to its log for each job, and the job passes its drawing calls on
 * to that record's page. RecordedRows then serves single rows, having RenderRows replay the list
 * into a band whenever a row falls outside the current one.
 */
#include "printing/PageRecorder.h"

#include <QPainter>

#include <algorithm>
#include <utility>

#include "graphics/Bitmap.h"
#include "graphics/Resample.h"
#include "graphics/TextCell.h"

namespace {

// Turns page rows into band rows, dy being the band's first row: Top 250 becomes 50 in a band
// starting at 200.
TRect Shifted(const TRect& rect, int dy) {
  return {rect.Left, rect.Top - dy, rect.Right, rect.Bottom - dy};
}

// Overloaded lambdas for std::visit.
template <typename... Ts>
struct Visitor : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Visitor(Ts...) -> Visitor<Ts...>;

}  // namespace

void PageRecording::RenderRows(int top, TBitmap& band) const {
  QImage& pixels = band.Image();
  // The band may still hold the rows rendered before, so it goes back to white first.
  pixels.fill(0xFFFFFFFFu);
  const int bottom = top + band.Height();
  for (const auto& operation : operations_) {
    std::visit(Visitor{
                   [&](const Fill& fill) {
                     // Clipped by hand, since fill_n writes straight into the rows: a fill from
                     // 150 to 260 in a band from 200 to 300 covers band rows 0 to 59.
                     const int from = std::max(fill.Rect.Top, top);
                     const int to = std::min(fill.Rect.Bottom, bottom);
                     const int left = std::max(fill.Rect.Left, 0);
                     const int right = std::min(fill.Rect.Right, band.Width());
                     if (from >= to || left >= right) return;
                     const std::uint32_t pixel = ColorToPixel(fill.Color);
                     for (int y = from; y < to; ++y)
                       std::fill_n(band.ScanLine(y - top) + left, right - left, pixel);
                   },
                   [&](const Draw& draw) {
                     if (draw.Dest.Bottom <= top || draw.Dest.Top >= bottom) return;
                     // The destination is passed whole, even where it reaches beyond the band, so
                     // that each band scales the picture by the same rectangle.
                     StretchImage(draw.Image, pixels, Shifted(draw.Dest, top));
                   },
                   [&](const Text& text) {
                     // A text cell is never taller than its font asks, so one far away is skipped.
                     if (text.Y >= bottom) return;
                     // A text that starts above the band is drawn at a negative row, as its lower
                     // part may reach in.
                     QPainter painter(&pixels);
                     DrawTextCell(painter, text.X, text.Y - top, text.Content, text.Font,
                                  text.Background);
                   },
               },
               operation);
  }
}

// At least one row to a band, because Row divides by bandRows_.
RecordedRows::RecordedRows(const PageRecording& page, int bandRows)
    : page_(page), bandRows_(std::max(bandRows, 1)) {}

RecordedRows::~RecordedRows() = default;

// With bands of 100 rows, y 250 lies in the band from 200, at its row 50. The pointer is good only
// until a row of another band is asked for, which reuses the bitmap.
const std::uint32_t* RecordedRows::Row(int y) {
  const int top = y / bandRows_ * bandRows_;
  if (top != bandTop_) {
    // The last band is cut at the page's end: 30 rows on a page of 230.
    const int rows = std::min(bandRows_, page_.Height() - top);
    if (!band_) band_ = std::make_unique<TBitmap>();
    band_->SetSize(page_.Width(), rows);
    page_.RenderRows(top, *band_);
    bandTop_ = top;
  }
  return band_->ScanLine(y - top);
}

namespace {

class RecordingJob final : public PrintJob {
 public:
  explicit RecordingJob(RecordedJob& record) : record_(record) {}

  int Width() const override { return record_.Page.Width(); }
  int Height() const override { return record_.Page.Height(); }
  void FillRect(const TRect& rect, TColor color) override { record_.Page.FillRect(rect, color); }
  void StretchDraw(const TRect& dest, const TBitmap& source) override {
    if (!source.Empty()) record_.Page.DrawImage(dest, source.Image());
  }
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override {
    record_.Page.TextOut(x, y, text, font, background);
  }
  bool DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) override {
    const QImage* image = images_.Decode(info, bits);
    // A refused DIB records nothing, while one over the memory budget raises from Decode.
    if (image == nullptr) return false;
    record_.Page.DrawImage(dest, *image);
    return true;
  }
  void Finish() override { record_.Finished = true; }
  // Nothing is undone: what was drawn so far stays in the record.
  void Abort() noexcept override {}

 private:
  RecordedJob& record_;
  DibImageCache images_;
};

}  // namespace

RecordingPrinter::RecordingPrinter(const PageGeometry& geometry, std::shared_ptr<RecordingLog> log,
                                   std::string name)
    : geometry_(geometry), log_(std::move(log)), name_(std::move(name)) {}

std::unique_ptr<PrintJob> RecordingPrinter::StartJob(const std::string& title,
                                                     const std::function<void()>&) {
  // The job holds on to this reference, so the entry must stay in place while the job is in use.
  RecordedJob& record = log_->Jobs.emplace_back(
      RecordedJob{title, PageRecording(geometry_.PageWidth, geometry_.PageHeight)});
  return std::make_unique<RecordingJob>(record);
}
