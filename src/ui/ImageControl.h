#pragma once
// The widget showing a TImage: its picture unscaled from the top left, clipped to the control, or,
// with Stretch on, scaled to fill the control. The control takes the TImage's size and repaints
// whenever the TImage reports a change.
//
// A picture that is a shrink of a larger bitmap into (0, 0, Width, Height) loses detail when a
// HiDPI screen enlarges it again. Given that bitmap, the control shrinks it itself straight to the
// screen's pixels on such a screen; at one pixel per window unit it paints its picture as it always
// has.

#include <QImage>
#include <QWidget>

#include <functional>

#include "graphics/Image.h"

class TBitmap;

class ImageControl : public QWidget {
 public:
  ImageControl(int designedWidth, int designedHeight, QWidget* parent = nullptr);

  TImage& Image() { return image_; }
  const TImage& Image() const { return image_; }

  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);

  // The bitmap the picture is shrunk from, asked for at every change of the TImage. While it is
  // missing or empty the picture is taken to hold something else and is painted as it is.
  void SetFullResolutionSource(std::function<const TBitmap*()> source);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowImage();
  QImage ShrinkSource(qreal devicePixelRatio) const;

  TImage image_;
  bool stretch_ = false;
  std::function<const TBitmap*()> source_;
  bool showsSource_ = false;  // whether the picture held the source at its last change
  QImage screenImage_;        // the source shrunk to the screen's pixels; null until painted so
};
