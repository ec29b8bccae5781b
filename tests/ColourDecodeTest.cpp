// A tagged photo's colours are converted on a second thread while it decodes (upright pictures), or
// in two halves once it stands upright (turned ones). Whichever way, every pixel must come out
// exactly as lcms converts it one by one, and no row may be missed or converted twice.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "IccProfiles.h"
#include "JpegEncoder.h"
#include "TestSupport.h"
#include "colour/ColorProfile.h"
#include "colour/RowHandOff.h"
#include "decoders/JpegImage.h"
#include "graphics/Bitmap.h"

namespace {

// ---- The hand-off itself
// ----------------------------------------------------------------------------

struct HandOffCase {
  const char* name;
  std::vector<std::pair<int, int>> batches;  // first, count
  bool finish;                               // Finish before the hand-off goes, or only its end
};

class RowHandOffTest : public testing::TestWithParam<HandOffCase> {};

TEST_P(RowHandOffTest, WorksEveryRowHandedOverOnce) {
  const HandOffCase& row = GetParam();
  int rows = 0;
  for (const auto& batch : row.batches) rows = std::max(rows, batch.first + batch.second);
  std::vector<int> worked(static_cast<std::size_t>(rows), 0);
  {
    RowHandOff handOff([&](int first, int count) {
      for (int y = first; y < first + count; ++y) ++worked[static_cast<std::size_t>(y)];
    });
    for (const auto& batch : row.batches) handOff.Hand(batch.first, batch.second);
    if (row.finish) {
      handOff.Finish();
      EXPECT_TRUE(std::all_of(worked.begin(), worked.end(), [](int n) { return n == 1; }));
    }
  }
  for (int y = 0; y < rows; ++y) EXPECT_EQ(worked[static_cast<std::size_t>(y)], 1) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Batches, RowHandOffTest,
    testing::Values(HandOffCase{"Nothing", {}, true}, HandOffCase{"OneBatch", {{0, 16}}, true},
                    HandOffCase{"ManyBatches", {{0, 16}, {16, 16}, {32, 16}, {48, 5}}, true},
                    // Handed over and let go at once: the end still works them off first.
                    HandOffCase{"LetGoUnfinished", {{0, 300}, {300, 300}, {600, 1}}, false},
                    HandOffCase{"EmptyBatchesAmongOthers", {{0, 0}, {0, 8}, {8, 0}, {8, 8}}, true}),
    [](const testing::TestParamInfo<HandOffCase>& cases) { return std::string(cases.param.name); });

TEST(WorkRowsInTwoTest, CoversEveryRowOnceWhateverTheHeight) {
  // Small pictures stay on one thread; a megabyte and more is split.
  for (const int height : {0, 1, 2, 3, 255, 2000}) {
    std::vector<std::atomic<int>> worked(static_cast<std::size_t>(height));
    WorkRowsInTwo(height, 4096, [&](int first, int count) {
      for (int y = first; y < first + count; ++y) ++worked[static_cast<std::size_t>(y)];
    });
    for (int y = 0; y < height; ++y)
      ASSERT_EQ(worked[static_cast<std::size_t>(y)].load(), 1)
          << "height " << height << " row " << y;
  }
}

// ---- Tagged JPEGs, upright and turned
// ----------------------------------------------------------------------------

// Large enough that a turned one is converted in two halves on two threads.
constexpr int kWidth = 1024;
constexpr int kHeight = 640;

// Smooth ramps in all three channels, so that every row differs and most pixels are of their own.
TColor RampAt(int x, int y) {
  const int red = x * 255 / (kWidth - 1);
  const int green = y * 255 / (kHeight - 1);
  const int blue = (x + y) * 255 / (kWidth + kHeight - 2);
  return static_cast<TColor>(red | green << 8 | blue << 16);
}

JpegMarker IccMarker(const std::vector<std::uint8_t>& profile) {
  return {0xE2, IccProfileBlock(profile)};
}

// APP1 Exif with IFD0 holding Orientation alone, little-endian.
JpegMarker OrientationMarker(int orientation) {
  return {0xE1, {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,
                 0,    8,    0,   0,   0,  // TIFF header, IFD0 at 8
                 1,    0,                  // one entry
                 0x12, 0x01, 3,   0,   1, 0, 0,   0,   static_cast<std::uint8_t>(orientation),
                 0,    0,    0,  //
                 0,    0,    0,   0}};
}

std::vector<std::uint8_t> RampJpeg(std::vector<JpegMarker> markers) {
  JpegSettings settings;
  settings.quality = 90;
  settings.markers = std::move(markers);
  return EncodeJpeg(kWidth, kHeight, settings, RampAt);
}

void Decode(std::vector<std::uint8_t> jpeg, const LeastDecodeSize& least, TBitmap& bitmap) {
  TJPEGImage image;
  image.LoadFromMemory(std::move(jpeg));
  image.DecodeInto(bitmap, least);
}

struct TaggedCase {
  const char* name;
  int orientation;  // 0 for no Exif block
  bool reduced;     // decoded at half size
};

class TaggedJpegDecodeTest : public testing::TestWithParam<TaggedCase> {};

// The tagged picture against the same picture decoded untagged and converted pixel by pixel here.
TEST_P(TaggedJpegDecodeTest, EveryPixelIsConvertedExactlyOnce) {
  const TaggedCase& row = GetParam();
  const std::vector<std::uint8_t> profile = AdobeRgbIccBytes();
  std::vector<JpegMarker> plainMarkers;
  if (row.orientation != 0) plainMarkers.push_back(OrientationMarker(row.orientation));
  std::vector<JpegMarker> taggedMarkers = plainMarkers;
  taggedMarkers.push_back(IccMarker(profile));
  const LeastDecodeSize least = row.reduced ? LeastDecodeSize([](int width, int height) {
    return DecodeSize{width / 2, height / 2};
  })
                                            : LeastDecodeSize();

  TBitmap plain;
  TBitmap tagged;
  Decode(RampJpeg(plainMarkers), least, plain);
  Decode(RampJpeg(taggedMarkers), least, tagged);
  ASSERT_FALSE(plain.Empty());
  ASSERT_EQ(tagged.Width(), plain.Width());
  ASSERT_EQ(tagged.Height(), plain.Height());
  if (row.reduced) {
    EXPECT_LT(plain.Width() * plain.Height(), kWidth * kHeight);
  }

  cmsHPROFILE adobe =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(adobe, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
  ASSERT_NE(transform, nullptr);
  int wrongRows = 0;
  int firstWrong = -1;
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(plain.Width()));
  for (int y = 0; y < plain.Height(); ++y) {
    cmsDoTransform(transform, plain.ScanLine(y), expected.data(),
                   static_cast<cmsUInt32Number>(expected.size()));
    const std::uint32_t* got = tagged.ScanLine(y);
    bool same = true;
    for (std::size_t x = 0; x < expected.size(); ++x)
      same = same && (got[x] & 0xFFFFFFu) == (expected[x] & 0xFFFFFFu);
    if (!same) {
      ++wrongRows;
      if (firstWrong < 0) firstWrong = y;
    }
  }
  cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  cmsCloseProfile(adobe);
  EXPECT_EQ(wrongRows, 0) << "first at row " << firstWrong << " of " << plain.Height();
  // And the conversion did something: Adobe RGB's ramps are not sRGB's.
  EXPECT_NE(tagged.ScanLine(plain.Height() / 2)[plain.Width() / 3] & 0xFFFFFFu,
            plain.ScanLine(plain.Height() / 2)[plain.Width() / 3] & 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, TaggedJpegDecodeTest,
    testing::Values(TaggedCase{"Upright", 0, false}, TaggedCase{"UprightReduced", 0, true},
                    TaggedCase{"UpsideDown", 3, false}, TaggedCase{"TurnedRight", 6, false},
                    TaggedCase{"TurnedReduced", 8, true}),
    [](const testing::TestParamInfo<TaggedCase>& cases) { return std::string(cases.param.name); });

// A tagged picture that breaks off halfway fails as an untagged one does, and leaves no picture:
// rows already handed over are done with before the pixels are let go, whichever way the picture
// stands.
TEST(BrokenTaggedJpegTest, LeavesNothingUprightOrTurned) {
  for (const int orientation : {0, 6}) {
    std::vector<JpegMarker> markers = {IccMarker(AdobeRgbIccBytes())};
    if (orientation != 0) markers.push_back(OrientationMarker(orientation));
    std::vector<std::uint8_t> jpeg = RampJpeg(markers);
    jpeg.resize(jpeg.size() * 3 / 5);
    TBitmap bitmap;
    EXPECT_ANY_THROW(Decode(jpeg, {}, bitmap)) << "orientation " << orientation;
    EXPECT_TRUE(bitmap.Empty()) << "orientation " << orientation;
  }
}

// Conversions are kept for the next picture that asks for the same; a profile that cannot be used
// is not, and is warned of each time.
TEST(SharedColorTransformTest, KeepsWhatConvertsAndWarnsOfTheRestEachTime) {
  std::vector<std::string> warnings;
  const ScopedProfileWarnings scope([&](const std::string& text) { warnings.push_back(text); });
  const ColourSource adobe{AdobeRgbIccBytes(), PixelLayout::Rgb32, false};
  const auto first = SharedColorTransform(adobe, "a.jpg");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SharedColorTransform(adobe, "b.jpg"), first);
  // The same profile for grey pixels is another conversion (and one lcms refuses).
  EXPECT_NE(SharedColorTransform({adobe.Profile, PixelLayout::Grey32, false}, "g.jpg"), first);
  warnings.clear();

  std::vector<std::uint8_t> damaged = adobe.Profile;
  damaged.resize(damaged.size() / 2);
  const ColourSource broken{damaged, PixelLayout::Rgb32, false};
  EXPECT_EQ(SharedColorTransform(broken, "c.jpg"), nullptr);
  EXPECT_EQ(SharedColorTransform(broken, "d.jpg"), nullptr);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[1].find("d.jpg"), std::string::npos) << warnings[1];
}

}  // namespace
