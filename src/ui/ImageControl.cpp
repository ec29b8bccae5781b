#include "ImageControl.h"

#include <QPainter>

#include "graphics/Bitmap.h"

ImageControl::ImageControl(int designedWidth, int designedHeight, QWidget* parent)
    : QWidget(parent), image_(designedWidth, designedHeight) {
  resize(designedWidth, designedHeight);
  image_.OnChange = [this] { FollowImage(); };
}

void ImageControl::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void ImageControl::paintEvent(QPaintEvent*) {
  const TBitmap* picture = image_.Picture();
  if (picture == nullptr || picture->Empty()) return;
  QPainter painter(this);
  if (stretch_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture->Image());
  } else {
    painter.drawImage(0, 0, picture->Image());
  }
}

void ImageControl::FollowImage() {
  if (size() != QSize(image_.Width(), image_.Height())) resize(image_.Width(), image_.Height());
  update();
}
