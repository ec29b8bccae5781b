#include "ImageControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"

namespace {

// A screen reader hears a picture, with the name and description the window gives it, rather than
// an empty pane.
QAccessibleInterface* MakeImageAccessible(const QString&, QObject* object) {
  auto* control = dynamic_cast<ImageControl*>(object);
  return control != nullptr ? new QAccessibleWidget(control, QAccessible::Graphic) : nullptr;
}

}  // namespace

ImageControl::ImageControl(int designedWidth, int designedHeight, QWidget* parent)
    : QWidget(parent), image_(designedWidth, designedHeight) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(MakeImageAccessible);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  resize(designedWidth, designedHeight);
  image_.OnChange = [this] { FollowImage(); };
}

void ImageControl::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void ImageControl::SetFullResolutionSource(std::function<const TBitmap*()> source) {
  source_ = std::move(source);
  FollowImage();
}

void ImageControl::paintEvent(QPaintEvent*) {
  const TBitmap* picture = image_.Picture();
  if (picture == nullptr || picture->Empty()) return;
  QPainter painter(this);
  if (stretch_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture->Image());
    return;
  }
  const qreal ratio = devicePixelRatio();
  if (ratio > 1 && showsSource_) {
    // Made here rather than at the change, so that the three changes of one composition (width,
    // height, pixels) shrink the source once; a window moved to another screen makes it again.
    if (screenImage_.isNull() || screenImage_.devicePixelRatio() != ratio) {
      QImage shrunk = ShrinkSource(ratio);
      // A source emptied since the change (a picture that failed to load) keeps the last shrink.
      if (!shrunk.isNull()) screenImage_ = std::move(shrunk);
    }
    if (!screenImage_.isNull()) {
      painter.drawImage(0, 0, screenImage_);
      return;
    }
  }
  painter.drawImage(0, 0, picture->Image());
}

void ImageControl::FollowImage() {
  const TBitmap* source = source_ ? source_() : nullptr;
  showsSource_ = source != nullptr && !source->Empty();
  screenImage_ = QImage();
  if (size() != QSize(image_.Width(), image_.Height())) resize(image_.Width(), image_.Height());
  update();
}

// The same shrink that drew the picture, into the screen's pixels: the part of (0, 0, Width,
// Height) that the picture holds, at devicePixelRatio screen pixels per window unit.
QImage ImageControl::ShrinkSource(qreal devicePixelRatio) const {
  const TBitmap* source = source_ ? source_() : nullptr;
  const TBitmap* picture = image_.Picture();
  if (source == nullptr || source->Empty() || picture == nullptr) return {};
  const int shownWidth = std::min(image_.Width(), picture->Width());
  const int shownHeight = std::min(image_.Height(), picture->Height());
  if (shownWidth <= 0 || shownHeight <= 0) return {};

  TBitmap screen;
  screen.SetSize(qRound(shownWidth * devicePixelRatio), qRound(shownHeight * devicePixelRatio));
  screen.Canvas().StretchDraw(Rect(0, 0, qRound(image_.Width() * devicePixelRatio),
                                   qRound(image_.Height() * devicePixelRatio)),
                              *source);
  QImage image = screen.Image();
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
}
