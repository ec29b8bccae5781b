#pragma once
// Pixel buffers for pictures. Large ones are placed on 2 MiB boundaries and offered to the kernel
// as transparent huge pages: a page image or a decoded photo is tens of megabytes that is written
// once from end to end, and faulting it in 4 KiB at a time costs more than drawing into it. A few
// freed ones are kept for the next pictures of about their size.

#include <QImage>

// A Format_RGB32 image of uninitialised pixels; a null image when the memory is not there.
QImage AllocateRgb32(int width, int height);

// image (allocated by Qt, a reader's picture) with its pixels counted against the budget for as
// long as they live; the pixels are shared, not copied.
QImage CountedImage(QImage image);
