#pragma once
// TImage: what an image control on the window holds, without the widget. Its picture is made white
// at the control's designed size the first time its canvas is used and is never resized afterwards;
// the control's own size changes independently and the control shows the picture unscaled from its
// top left, clipped to the control.

#include <functional>
#include <memory>

class TBitmap;
class TCanvas;

class TImage {
 public:
  TImage(int designedWidth, int designedHeight);
  ~TImage();
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;

  TCanvas& Canvas();
  const TBitmap* Picture() const { return picture_.get(); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int width);
  void SetHeight(int height);

  // Asks whoever shows the control to repaint it now.
  void Changed();
  std::function<void()> OnChange;

 private:
  int designedWidth_;
  int designedHeight_;
  int width_;
  int height_;
  std::unique_ptr<TBitmap> picture_;
};
