/*
 * Creates an image control's picture on first use and reports each size change through OnChange.
 */
#include "graphics/Image.h"

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"

TImage::TImage(int designedWidth, int designedHeight)
    : designedWidth_(designedWidth),
      designedHeight_(designedHeight),
      width_(designedWidth),
      height_(designedHeight) {}

TImage::~TImage() = default;

TCanvas& TImage::Canvas() {
  if (!picture_) {
    picture_ = std::make_unique<TBitmap>();
    // The designed size, not width_ and height_, so an earlier SetWidth has no effect on the
    // picture.
    picture_->SetSize(designedWidth_, designedHeight_);
  }
  return picture_->Canvas();
}

void TImage::SetWidth(int width) {
  width_ = width;
  Changed();
}

void TImage::SetHeight(int height) {
  height_ = height;
  Changed();
}

void TImage::Changed() {
  if (OnChange) OnChange();
}
