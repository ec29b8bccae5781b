#include "graphics/Resample.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/Errors.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VIGNEL_WIDER_VECTORS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VIGNEL_WIDER_VECTORS
#endif

namespace {

// Weights are 14-bit fixed point and those of one destination pixel add up to exactly kWeightOne,
// so a flat area keeps its colour. Between the two passes a channel keeps 8 fraction bits:
// 255 << 8 still fits 16 bits, and 16384 x 65280 summed over a row still fits 32 bits.
constexpr int kWeightBits = 14;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;
constexpr int kCarryBits = 8;
constexpr int kVerticalShift = kWeightBits - kCarryBits;
constexpr int kHorizontalShift = kWeightBits + kCarryBits;

// Below this many source samples per call a second thread costs more than it saves.
constexpr std::int64_t kThreadingThreshold = std::int64_t{1} << 20;

// How the visible destination pixels of one axis read the source axis: destination index k (counted
// from the first visible one) reads source indices first[k] .. first[k] + count - 1 with the
// weights weights[start[k] .. start[k + 1]).
struct AxisTaps {
  std::vector<int> first;
  std::vector<int> start;
  std::vector<std::uint16_t> weights;

  int Count(std::size_t k) const { return start[k + 1] - start[k]; }
  int SourceBegin() const { return first.front(); }
  int SourceEnd() const { return first.back() + Count(first.size() - 1); }
};

// Makes the weights of one destination pixel add up to exactly kWeightOne: the rounding remainder
// goes to its heaviest tap, which changes that tap's share the least.
void Normalise(std::uint16_t* weights, int count) {
  std::int64_t sum = 0;
  int heaviest = 0;
  for (int t = 0; t < count; ++t) {
    sum += weights[t];
    if (weights[t] > weights[heaviest]) heaviest = t;
  }
  weights[heaviest] = static_cast<std::uint16_t>(weights[heaviest] + (kWeightOne - sum));
}

// Destination pixel j covers source span [j * S / D, (j + 1) * S / D). Measured in units of 1 / D
// source pixel, source pixel i is [i * D, (i + 1) * D) and the span is [j * S, (j + 1) * S), so the
// overlaps are exact integers and the weight of i is its overlap / S.
void AddBoxTaps(AxisTaps& taps, std::int64_t sourceSize, std::int64_t destSize, std::int64_t j) {
  const std::int64_t spanBegin = j * sourceSize;
  const std::int64_t spanEnd = spanBegin + sourceSize;
  const std::int64_t firstSource = spanBegin / destSize;
  const std::int64_t lastSource = (spanEnd - 1) / destSize;
  const std::size_t base = taps.weights.size();
  for (std::int64_t i = firstSource; i <= lastSource; ++i) {
    const std::int64_t overlap =
        std::min((i + 1) * destSize, spanEnd) - std::max(i * destSize, spanBegin);
    taps.weights.push_back(
        static_cast<std::uint16_t>((overlap * kWeightOne + sourceSize / 2) / sourceSize));
  }
  const int count = static_cast<int>(lastSource - firstSource + 1);
  Normalise(taps.weights.data() + base, count);
  taps.first.push_back(static_cast<int>(firstSource));
}

// Pixel centres are matched: destination centre j + 1/2 lies at source coordinate
// (j + 1/2) * S / D - 1/2, i.e. ((2j + 1) * S - D) / 2D; outside the outer source centres the
// edge pixel is repeated.
void AddBilinearTaps(AxisTaps& taps, std::int64_t sourceSize, std::int64_t destSize,
                     std::int64_t j) {
  const std::int64_t numerator = (2 * j + 1) * sourceSize - destSize;
  const std::int64_t denominator = 2 * destSize;
  std::int64_t left =
      numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
  std::int64_t fraction = ((numerator - left * denominator) * kWeightOne + destSize) / denominator;
  if (left < 0) {
    left = 0;
    fraction = 0;
  } else if (left >= sourceSize - 1) {
    left = sourceSize - 1;
    fraction = 0;
  }
  if (fraction >= kWeightOne) {
    ++left;
    fraction = 0;
  }
  taps.first.push_back(static_cast<int>(left));
  taps.weights.push_back(static_cast<std::uint16_t>(kWeightOne - fraction));
  if (fraction > 0) taps.weights.push_back(static_cast<std::uint16_t>(fraction));
}

AxisTaps BuildTaps(int sourceSize, int destSize, int visibleBegin, int visibleEnd) {
  AxisTaps taps;
  const std::size_t visible = static_cast<std::size_t>(visibleEnd - visibleBegin);
  taps.first.reserve(visible);
  taps.start.reserve(visible + 1);
  taps.start.push_back(0);
  for (int j = visibleBegin; j < visibleEnd; ++j) {
    if (destSize < sourceSize) {
      AddBoxTaps(taps, sourceSize, destSize, j);
    } else if (destSize > sourceSize) {
      AddBilinearTaps(taps, sourceSize, destSize, j);
    } else {
      taps.first.push_back(j);
      taps.weights.push_back(static_cast<std::uint16_t>(kWeightOne));
    }
    taps.start.push_back(static_cast<int>(taps.weights.size()));
  }
  return taps;
}

// Gives every destination pixel the same number of taps, the largest any has, by adding taps of
// weight 0 (moving first back where the padding would run off the source). A fixed count lets the
// per-pixel loop be unrolled instead of branching on counts that alternate from pixel to pixel.
int PadToUniform(AxisTaps& taps, int sourceSize) {
  const std::size_t pixels = taps.first.size();
  int uniform = 1;
  for (std::size_t k = 0; k < pixels; ++k) uniform = std::max(uniform, taps.Count(k));
  std::vector<std::uint16_t> padded(pixels * static_cast<std::size_t>(uniform), 0);
  for (std::size_t k = 0; k < pixels; ++k) {
    const int count = taps.Count(k);
    const int first = std::min(taps.first[k], sourceSize - uniform);
    const int skip = taps.first[k] - first;
    std::copy_n(taps.weights.begin() + taps.start[k], count,
                padded.begin() + static_cast<std::ptrdiff_t>(k * uniform + skip));
    taps.first[k] = first;
    taps.start[k] = static_cast<int>(k * uniform);
  }
  taps.start[pixels] = static_cast<int>(pixels * uniform);
  taps.weights = std::move(padded);
  return uniform;
}

constexpr std::uint32_t kVerticalHalf = 1u << (kVerticalShift - 1);
constexpr std::uint64_t kHorizontalHalf = 1u << (kHorizontalShift - 1);

// Vertical pass kernels. Footprints of up to 16 rows are weighed in 16-bit lanes, four rows per
// sweep, straight into the carried row: (v << 8) times the weight scaled to 16 bits, keeping the
// high half, is v x weight in the carried format (the unsigned multiply-high that every x86-64 and
// ARM vector unit has), truncated by less than 1/256 of a level per row. Every weight of a
// footprint of two or more rows is below one, so it fits 16 bits once scaled; a lone row has
// weight one and is copied. Longer footprints go through 32-bit sums.
constexpr int kMaxShortFootprint = 16;

void CopyRowInto(const std::uint8_t* __restrict row, int channels,
                 std::uint16_t* __restrict carried) {
  for (int c = 0; c < channels; ++c) carried[c] = static_cast<std::uint16_t>(row[c] << kCarryBits);
}

template <int kRows, bool kAdd>
void WeighRowsInto(const std::uint8_t* const* rows, const std::uint16_t* weights, int channels,
                   std::uint16_t* __restrict carried) {
  constexpr int kScale = 16 - kWeightBits;
  const std::uint8_t* __restrict row0 = rows[0];
  const std::uint8_t* __restrict row1 = rows[kRows > 1 ? 1 : 0];
  const std::uint8_t* __restrict row2 = rows[kRows > 2 ? 2 : 0];
  const std::uint8_t* __restrict row3 = rows[kRows > 3 ? 3 : 0];
  const auto scaled = [](std::uint16_t weight) {
    return static_cast<std::uint16_t>(weight << kScale);
  };
  const std::uint16_t w0 = scaled(weights[0]);
  const std::uint16_t w1 = kRows > 1 ? scaled(weights[1]) : 0;
  const std::uint16_t w2 = kRows > 2 ? scaled(weights[2]) : 0;
  const std::uint16_t w3 = kRows > 3 ? scaled(weights[3]) : 0;
  const auto weigh = [](std::uint8_t value, std::uint16_t weight) {
    const std::uint16_t wide = static_cast<std::uint16_t>(value << kCarryBits);
    return static_cast<std::uint16_t>((std::uint32_t{wide} * std::uint32_t{weight}) >> 16);
  };
  for (int c = 0; c < channels; ++c) {
    std::uint16_t sum = weigh(row0[c], w0);
    if constexpr (kRows > 1) sum = static_cast<std::uint16_t>(sum + weigh(row1[c], w1));
    if constexpr (kRows > 2) sum = static_cast<std::uint16_t>(sum + weigh(row2[c], w2));
    if constexpr (kRows > 3) sum = static_cast<std::uint16_t>(sum + weigh(row3[c], w3));
    carried[c] = kAdd ? static_cast<std::uint16_t>(carried[c] + sum) : sum;
  }
}

template <bool kAdd>
void WeighFewRowsInto(const std::uint8_t* const* rows, const std::uint16_t* weights, int count,
                      int channels, std::uint16_t* carried) {
  switch (count) {
    case 1:
      WeighRowsInto<1, kAdd>(rows, weights, channels, carried);
      break;
    case 2:
      WeighRowsInto<2, kAdd>(rows, weights, channels, carried);
      break;
    case 3:
      WeighRowsInto<3, kAdd>(rows, weights, channels, carried);
      break;
    default:
      WeighRowsInto<4, kAdd>(rows, weights, channels, carried);
      break;
  }
}

void AddWeighedRow(const std::uint8_t* __restrict row, std::uint16_t weight, int channels,
                   std::uint32_t* __restrict sums) {
  for (int c = 0; c < channels; ++c)
    sums[c] += static_cast<std::uint32_t>(std::uint16_t{row[c]} * weight);
}

// Horizontal pass kernel. Red and blue share one 64-bit word, 32 bits each, so that one multiply
// weighs both: a channel's sum stays below 65280 x 16384 plus rounding < 2^32 and never carries
// into its neighbour. kTaps 0 means the count is only known at run time.
template <int kTaps>
[[gnu::always_inline]] inline void ReduceAcross(const std::uint16_t* __restrict carried,
                                                const int* __restrict offsets,
                                                const std::uint16_t* __restrict weights, int taps,
                                                int width, std::uint32_t* __restrict out) {
  if constexpr (kTaps > 0) taps = kTaps;
  for (int x = 0; x < width; ++x) {
    const std::uint16_t* pixel = carried + offsets[x];
    const std::uint16_t* pixelWeights = weights + static_cast<std::ptrdiff_t>(x) * taps;
    std::uint64_t redBlue = kHorizontalHalf | (kHorizontalHalf << 32);
    std::uint32_t green = static_cast<std::uint32_t>(kHorizontalHalf);
    for (int t = 0; t < taps; ++t) {
      const std::uint32_t weight = pixelWeights[t];
      const std::uint16_t* channels = pixel + 4 * t;
      redBlue += weight * (channels[0] | (std::uint64_t{channels[2]} << 32));
      green += weight * channels[1];
    }
    out[x] = 0xFF000000u |
             static_cast<std::uint32_t>(((redBlue >> (32 + kHorizontalShift)) << 16) |
                                        ((redBlue & 0xFFFFFFFFu) >> kHorizontalShift)) |
             ((green >> kHorizontalShift) << 8);
  }
}

#if defined(__SSE2__)
// The same sums two destination pixels at a time, each channel in a 32-bit lane: the four 16-bit
// channels of one tap of each pixel side by side, times that tap's weight repeated over them
// (pairWeights: for each pair and tap, 4 copies of the first pixel's weight, then 4 of the
// second's), the full products formed from their low and high halves. Lane sums are exact, as in
// ReduceAcross, so the two give the same pixels.
[[gnu::always_inline]] inline void ReduceAcrossPairs(const std::uint16_t* __restrict carried,
                                                     const int* __restrict offsets,
                                                     const std::uint16_t* __restrict pairWeights,
                                                     int taps, int pairs,
                                                     std::uint32_t* __restrict out) {
  const __m128i half = _mm_set1_epi32(static_cast<int>(kHorizontalHalf));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int pair = 0; pair < pairs; ++pair) {
    const std::uint16_t* first = carried + offsets[2 * pair];
    const std::uint16_t* second = carried + offsets[2 * pair + 1];
    const std::uint16_t* weights = pairWeights + static_cast<std::ptrdiff_t>(pair) * taps * 8;
    __m128i sumFirst = half;
    __m128i sumSecond = half;
    for (int t = 0; t < taps; ++t) {
      const __m128i channels =
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + 4 * t)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + 4 * t)));
      const __m128i weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * t));
      const __m128i low = _mm_mullo_epi16(channels, weight);
      const __m128i high = _mm_mulhi_epu16(channels, weight);
      sumFirst = _mm_add_epi32(sumFirst, _mm_unpacklo_epi16(low, high));
      sumSecond = _mm_add_epi32(sumSecond, _mm_unpackhi_epi16(low, high));
    }
    const __m128i levels = _mm_packs_epi32(_mm_srli_epi32(sumFirst, kHorizontalShift),
                                           _mm_srli_epi32(sumSecond, kHorizontalShift));
    const __m128i pixels = _mm_or_si128(_mm_packus_epi16(levels, levels), opaque);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * pair), pixels);
  }
}
#endif

// One call's worth of scaling: source rows are combined first, whole rows at a time, then the
// combined row is reduced across. Each destination row needs only the band of source rows under
// it, so rows can be shared out between threads.
class Resampler {
 public:
  Resampler(const QImage& source, QImage& dest, const TRect& destRect, const TRect& visible)
      : sourceBits_(source.constBits()),
        sourceStride_(source.bytesPerLine()),
        destBits_(dest.bits()),
        destStride_(dest.bytesPerLine()),
        visible_(visible),
        xTaps_(BuildTaps(source.width(), destRect.Width(), visible.Left - destRect.Left,
                         visible.Right - destRect.Left)),
        yTaps_(BuildTaps(source.height(), destRect.Height(), visible.Top - destRect.Top,
                         visible.Bottom - destRect.Top)),
        xTapCount_(PadToUniform(xTaps_, source.width())),
        columnBegin_(xTaps_.SourceBegin()),
        columnCount_(xTaps_.SourceEnd() - columnBegin_) {
    xOffsets_.reserve(xTaps_.first.size());
    for (const int first : xTaps_.first) xOffsets_.push_back((first - columnBegin_) * 4);
#if defined(__SSE2__)
    const std::size_t pairs = xTaps_.first.size() / 2;
    pairWeights_.resize(pairs * static_cast<std::size_t>(xTapCount_) * 8);
    for (std::size_t pair = 0; pair < pairs; ++pair) {
      for (int t = 0; t < xTapCount_; ++t) {
        std::uint16_t* lanes =
            pairWeights_.data() + (pair * static_cast<std::size_t>(xTapCount_) + t) * 8;
        std::fill_n(lanes, 4, xTaps_.weights[(2 * pair) * xTapCount_ + t]);
        std::fill_n(lanes + 4, 4, xTaps_.weights[(2 * pair + 1) * xTapCount_ + t]);
      }
    }
#endif
  }

  std::int64_t SampleCount() const {
    return static_cast<std::int64_t>(yTaps_.weights.size()) * columnCount_ +
           static_cast<std::int64_t>(xTaps_.weights.size()) * visible_.Height();
  }

  std::size_t ScratchSize() const { return static_cast<std::size_t>(columnCount_) * 4; }

  // Destination rows [rowBegin, rowEnd), counted from the first visible one.
  // Built twice where the compiler can, for processors with AVX2 and for the rest; the loader
  // picks.
  VIGNEL_WIDER_VECTORS void Run(int rowBegin, int rowEnd, std::uint32_t* sums,
                                std::uint16_t* carried) const {
    for (int row = rowBegin; row < rowEnd; ++row) {
      CombineRows(static_cast<std::size_t>(row), sums, carried);
      std::uint32_t* out =
          reinterpret_cast<std::uint32_t*>(
              destBits_ + static_cast<std::ptrdiff_t>(visible_.Top + row) * destStride_) +
          visible_.Left;
      int done = 0;
#if defined(__SSE2__)
      const int pairs = visible_.Width() / 2;
      ReduceAcrossPairs(carried, xOffsets_.data(), pairWeights_.data(), xTapCount_, pairs, out);
      done = 2 * pairs;
#endif
      const int width = visible_.Width() - done;
      const int* offsets = xOffsets_.data() + done;
      const std::uint16_t* weights =
          xTaps_.weights.data() + static_cast<std::ptrdiff_t>(done) * xTapCount_;
      out += done;
      switch (xTapCount_) {
        case 1:
          ReduceAcross<1>(carried, offsets, weights, 1, width, out);
          break;
        case 2:
          ReduceAcross<2>(carried, offsets, weights, 2, width, out);
          break;
        case 3:
          ReduceAcross<3>(carried, offsets, weights, 3, width, out);
          break;
        case 4:
          ReduceAcross<4>(carried, offsets, weights, 4, width, out);
          break;
        default:
          ReduceAcross<0>(carried, offsets, weights, xTapCount_, width, out);
          break;
      }
    }
  }

 private:
  const std::uint8_t* SourceRow(int y) const {
    return sourceBits_ + static_cast<std::ptrdiff_t>(y) * sourceStride_ +
           static_cast<std::ptrdiff_t>(columnBegin_) * 4;
  }

  void CombineRows(std::size_t row, std::uint32_t* sums, std::uint16_t* carried) const {
    const int channels = columnCount_ * 4;
    const int count = yTaps_.Count(row);
    const std::uint16_t* weights = yTaps_.weights.data() + yTaps_.start[row];
    const int firstRow = yTaps_.first[row];
    if (count == 1) {
      CopyRowInto(SourceRow(firstRow), channels, carried);
      return;
    }
    if (count <= kMaxShortFootprint) {
      for (int t = 0; t < count; t += 4) {
        const std::uint8_t* rows[4];
        const int group = std::min(4, count - t);
        for (int g = 0; g < group; ++g) rows[g] = SourceRow(firstRow + t + g);
        if (t == 0) {
          WeighFewRowsInto<false>(rows, weights + t, group, channels, carried);
        } else {
          WeighFewRowsInto<true>(rows, weights + t, group, channels, carried);
        }
      }
      return;
    }
    std::fill_n(sums, channels, kVerticalHalf);
    for (int t = 0; t < count; ++t)
      AddWeighedRow(SourceRow(firstRow + t), weights[t], channels, sums);
    for (int c = 0; c < channels; ++c)
      carried[c] = static_cast<std::uint16_t>(sums[c] >> kVerticalShift);
  }

  const std::uint8_t* sourceBits_;
  std::ptrdiff_t sourceStride_;
  std::uint8_t* destBits_;
  std::ptrdiff_t destStride_;
  TRect visible_;
  AxisTaps xTaps_;
  AxisTaps yTaps_;
  int xTapCount_;
  int columnBegin_;
  int columnCount_;
  std::vector<int> xOffsets_;
#if defined(__SSE2__)
  std::vector<std::uint16_t> pairWeights_;  // see ReduceAcrossPairs
#endif
};

void CopyRows(const QImage& source, QImage& dest, const TRect& destRect, const TRect& visible) {
  const std::size_t rowBytes = static_cast<std::size_t>(visible.Width()) * 4;
  for (int y = visible.Top; y < visible.Bottom; ++y) {
    const std::uint8_t* from = source.constScanLine(y - destRect.Top) +
                               static_cast<std::ptrdiff_t>(visible.Left - destRect.Left) * 4;
    std::memcpy(dest.scanLine(y) + static_cast<std::ptrdiff_t>(visible.Left) * 4, from, rowBytes);
  }
}

void Resample(const QImage& source, QImage& dest, const TRect& destRect, const TRect& visible) {
  const Resampler resampler(source, dest, destRect, visible);
  const int rows = visible.Height();
  const bool split = rows > 1 && resampler.SampleCount() >= kThreadingThreshold &&
                     std::thread::hardware_concurrency() > 1;
  const int half = split ? rows / 2 : rows;
  std::vector<std::uint32_t> sums(resampler.ScratchSize() * (split ? 2 : 1));
  std::vector<std::uint16_t> carried(sums.size());
  // The second half's scratch follows the first; the helper thread takes its offset by value, since
  // it outlives the block that computes it.
  const std::size_t offset = resampler.ScratchSize();
  std::jthread helper;
  if (split) {
    try {
      helper = std::jthread([&, offset] {
        resampler.Run(half, rows, sums.data() + offset, carried.data() + offset);
      });
    } catch (const std::system_error&) {
      resampler.Run(half, rows, sums.data() + offset, carried.data() + offset);
    }
  }
  // std::jthread joins on every path out of here, also when this half throws.
  resampler.Run(0, half, sums.data(), carried.data());
}

}  // namespace

void StretchImage(const QImage& source, QImage& dest, const TRect& destRect) {
  if (source.isNull() || dest.isNull()) return;
  if (destRect.Right <= destRect.Left || destRect.Bottom <= destRect.Top) return;
  // A rectangle wider or taller than int can count is no picture anyone draws.
  if (std::int64_t{destRect.Right} - destRect.Left > INT32_MAX ||
      std::int64_t{destRect.Bottom} - destRect.Top > INT32_MAX)
    return;
  const TRect visible{std::max(destRect.Left, 0), std::max(destRect.Top, 0),
                      std::min(destRect.Right, dest.width()),
                      std::min(destRect.Bottom, dest.height())};
  if (visible.Width() <= 0 || visible.Height() <= 0) return;
  try {
    if (destRect.Width() == source.width() && destRect.Height() == source.height()) {
      CopyRows(source, dest, destRect, visible);
    } else {
      Resample(source, dest, destRect, visible);
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}
