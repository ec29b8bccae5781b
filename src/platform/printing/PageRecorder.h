#pragma once
// A printer that keeps each page as the drawing operations that made it, and draws the page only
// when it is read, a band of rows at a time. A sheet at 600 dpi is a hundred megabytes and more as
// one bitmap; kept this way it costs the one vignel it repeats.

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <QImage>

#include "graphics/Canvas.h"
#include "graphics/PixelRows.h"
#include "printing/DibImageCache.h"
#include "printing/Printer.h"

class PageRecording {
 public:
  PageRecording(int width, int height) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }

  void FillRect(const TRect& rect, TColor color) { operations_.push_back(Fill{rect, color}); }
  // image is shared, not copied: QImage's own copies are cheap until one of them is written.
  void DrawImage(const TRect& dest, const QImage& image) {
    operations_.push_back(Draw{dest, image});
  }
  void TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) {
    operations_.push_back(Text{x, y, text, font, background});
  }

  // Draws rows top .. top + band.Height() - 1 of the page into band, which must be as wide as the
  // page: white first, then every operation in order. The pixels are the ones a bitmap of the whole
  // page would get from the same operations.
  void RenderRows(int top, TBitmap& band) const;

 private:
  struct Fill {
    TRect Rect;
    TColor Color;
  };
  struct Draw {
    TRect Dest;
    QImage Image;
  };
  struct Text {
    int X, Y;
    std::string Content;
    TFont Font;
    TColor Background;
  };

  int width_;
  int height_;
  std::vector<std::variant<Fill, Draw, Text>> operations_;
};

// Reads a recorded page top to bottom or bottom to top, drawing one band of rows at a time.
class RecordedRows final : public PixelRows {
 public:
  explicit RecordedRows(const PageRecording& page, int bandRows = 64);
  ~RecordedRows() override;
  int Width() const override { return page_.Width(); }
  int Height() const override { return page_.Height(); }
  const std::uint32_t* Row(int y) override;

 private:
  const PageRecording& page_;
  int bandRows_;
  int bandTop_ = -1;
  std::unique_ptr<TBitmap> band_;
};

struct RecordedJob {
  std::string Title;
  PageRecording Page;
  bool Finished = false;
};

struct RecordingLog {
  std::deque<RecordedJob> Jobs;  // a deque keeps each job in place while later ones are added
};

class RecordingPrinter final : public PrinterBackend {
 public:
  RecordingPrinter(const PageGeometry& geometry, std::shared_ptr<RecordingLog> log,
                   std::string name);

  std::string Name() const override { return name_; }
  PageGeometry Geometry() override { return geometry_; }
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override;

 private:
  PageGeometry geometry_;
  std::shared_ptr<RecordingLog> log_;
  std::string name_;
};
