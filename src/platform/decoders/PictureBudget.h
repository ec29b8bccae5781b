#pragma once
// The one decision, from a picture's header, whether it may be decoded and at what size: before a
// byte of it is allocated, for every format alike.

#include <cstdint>

#include "decoders/DecodeSize.h"
#include "decoders/PictureDecoder.h"

// The plan for decoding the picture header describes. Refuses, in this
// order: a picture over TBitmap::kMaxPixelBytes (EPictureTooLarge), a large claim the file's data
// cannot back (EPictureUnbacked), and one whose decoding, with the library's own buffers and the
// stored copy a turned picture needs, would pass the memory budget (EOverBudget, "Picture too
// large: W x H pixels needs ..."). Sizes in the messages are the picture's own upright ones. With
// a rule for the least size, a decoder that can reduce decodes at the smallest reduction keeping
// it.
DecodePlan PlanDecode(const PictureHeader& header, const LeastDecodeSize& least);

// The picture's own upright size.
DecodeSize UprightSizeOf(const PictureHeader& header);
