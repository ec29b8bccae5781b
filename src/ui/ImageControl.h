#pragma once
// The widget showing a TImage: its picture unscaled from the top left, clipped to the control, or,
// with Stretch on, scaled to fill the control. The control takes the TImage's size and repaints
// whenever the TImage reports a change.

#include <QWidget>

#include "graphics/Image.h"

class ImageControl : public QWidget {
 public:
  ImageControl(int designedWidth, int designedHeight, QWidget* parent = nullptr);

  TImage& Image() { return image_; }
  const TImage& Image() const { return image_; }

  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowImage();

  TImage image_;
  bool stretch_ = false;
};
