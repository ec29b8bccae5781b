#pragma once

#include <QImage>

#include <deque>

#include "printing/Dib.h"

// A sheet is many copies of one picture, each sent as its own DIB. This keeps one decoded picture
// per distinct DIB (a new DIB is compared pixel for pixel with those kept), so that a page holds
// the picture once however many times it is drawn.
class DibImageCache {
 public:
  // The decoded picture for this DIB, shared with earlier identical ones; nullptr when DibToImage
  // refuses it. The pointer stays valid for the life of the cache. A new picture must fit the
  // memory budget (EOverBudget), which counts it for as long as it is kept; *decoded, when given,
  // says whether it is new.
  const QImage* Decode(const BITMAPINFOHEADER& info, const void* bits, bool* decoded = nullptr);

 private:
  std::deque<QImage> images_;  // a deque keeps each picture in place while more are added
};
