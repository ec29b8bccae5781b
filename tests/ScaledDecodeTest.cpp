// The tool decodes a JPEG only as large as its place on the sheet needs (libjpeg's DCT scaling,
// keeping at least twice the vignel's picture pixels each way) before the same resample to the
// vignel. Each row composes one vignel from one photo-like JPEG twice, with the full decode and
// with the place-size decode, and holds the difference of every channel to the resample's own
// error; the picture's own size still drives the layout and the messages. A batch's later
// pictures, fitted into the frame the first one set, are decoded by the same rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BatchCompose.h"
#include "CellCompose.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "CompositionFixtures.h"
#include "IccProfiles.h"
#include "JpegEncoder.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "printing/Printer.h"

namespace {

namespace fs = std::filesystem;

// A photo as a camera delivers it: smooth shading, fine texture and a few hard-edged dark shapes
// (where two ways of shrinking differ most), saved at quality 90 with 2:1 chroma.
TColor PhotoColourAt(int x, int y) {
  const double shade = 0.5 + 0.4 * std::sin(x / 97.0) * std::cos(y / 131.0);
  const double texture = 12.0 * std::sin(x / 3.1 + y / 4.7);
  auto level = [](double value) {
    return static_cast<int>(std::clamp(std::lround(value), 0L, 255L));
  };
  int red = level(255 * shade + texture);
  int green = level(128 + 90 * std::sin((x + y) / 211.0) + texture);
  int blue = level(128 + 100 * std::cos(x / 53.0 - y / 71.0));
  if ((x / 400 + y / 300) % 5 == 0 && x % 400 > 80 && y % 300 > 60) {
    red /= 5;
    green /= 5;
    blue /= 5;
  }
  return static_cast<TColor>(red | green << 8 | blue << 16);
}

// bytes with one more marker segment right after SOI.
std::vector<std::uint8_t> WithSegment(std::vector<std::uint8_t> jpeg, std::uint8_t marker,
                                      const std::vector<std::uint8_t>& payload) {
  const std::size_t length = payload.size() + 2;
  std::vector<std::uint8_t> segment = {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// An Exif block, little-endian, whose IFD0 holds only Orientation.
std::vector<std::uint8_t> ExifOrientationBlock(std::uint16_t orientation) {
  return {'E',
          'x',
          'i',
          'f',
          0,
          0,  // signature
          'I',
          'I',
          42,
          0,
          8,
          0,
          0,
          0,  // TIFF header, IFD0 at 8
          1,
          0,  // one entry
          0x12,
          0x01,
          3,
          0,
          1,
          0,
          0,
          0,  // Orientation, SHORT, 1 value
          static_cast<std::uint8_t>(orientation),
          0,
          0,
          0,  // its value
          0,
          0,
          0,
          0};  // no next IFD
}

enum class Tag { None, ExifTurned, AdobeRgb };
// Across: the vignel of a sheet of so many across; Cell: of a chosen outer size; Fitted: a batch's
// later picture, fitted into the frame that a portrait picture set at so many across.
enum class Sizing { Across, Cell, Fitted };

struct ScaledCase {
  const char* name;
  int dpi;
  Sizing sizing;
  int across;            // with Sizing::Across
  double cellInches[2];  // with Sizing::Cell: the vignel's outer width and height
  int border;
  Tag tag;
};

void PrintTo(const ScaledCase& c, std::ostream* out) { *out << c.name; }

// A 12 MP photo's width and height (stored on its side when turned by Exif).
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// The photo of one tag, encoded once for all rows.
const std::vector<std::uint8_t>& Photo(Tag tag) {
  static const std::vector<std::uint8_t> upright =
      EncodeJpeg(kPhotoWidth, kPhotoHeight, JpegSettings{.quality = 90}, PhotoColourAt);
  // Stored a quarter turn anticlockwise, with Orientation 6 asking for the quarter turn back.
  static const std::vector<std::uint8_t> turned =
      WithSegment(EncodeJpeg(kPhotoHeight, kPhotoWidth, JpegSettings{.quality = 90},
                             [](int x, int y) { return PhotoColourAt(kPhotoWidth - 1 - y, x); }),
                  0xE1, ExifOrientationBlock(6));
  static const std::vector<std::uint8_t> tagged =
      WithSegment(upright, 0xE2, IccProfileBlock(AdobeRgbIccBytes()));
  switch (tag) {
    case Tag::ExifTurned:
      return turned;
    case Tag::AdobeRgb:
      return tagged;
    case Tag::None:
      break;
  }
  return upright;
}

struct Composed {
  ComposerState state;
  int across = 0;
  DecodeSize decoded;  // the picture as decoded, before the vignel was drawn from it
};

// Notes the size of the picture the composition decoded: the title is shown once it is loaded.
class DecodeWatchingHost : public PlainComposerHost {
 public:
  explicit DecodeWatchingHost(Composed& composed) : composed_(composed) {}
  void ShowProgramTitle() override {
    const TBitmap& decoded = *composed_.state.SourceBitmap;
    composed_.decoded = DecodeSize{decoded.Width(), decoded.Height()};
  }

 private:
  Composed& composed_;
};

Composed Compose(const ScaledCase& c, const fs::path& picture, PictureDecode decoding) {
  // Letter less the 3.5 mm margins, as the tool's sheet files have it.
  const int pageWidth = static_cast<int>(std::lround((8.5 - 7.0 / 25.4) * c.dpi));
  const int pageHeight = static_cast<int>(std::lround((11.0 - 7.0 / 25.4) * c.dpi));
  const std::unique_ptr<TPrinter> printer = MakeCapturePrinter(c.dpi, pageWidth, pageHeight);
  Composed composed;
  DecodeWatchingHost host(composed);
  host.FileName = picture.string();
  host.PictureKinds = PictureKindRule::ByContent;
  host.PictureDecoding = decoding;
  host.Across = c.across;
  host.Border = c.border;
  if (c.sizing == Sizing::Across) {
    ComposeVignel(composed.state, *printer, host);
    composed.across = c.across;
  } else if (c.sizing == Sizing::Fitted) {
    // The batch's first picture, a portrait one, sets the frame; the photo fills its width.
    const fs::path first = picture.parent_path() / "first.jpg";
    WriteBytes(first, EncodeJpeg(900, 1200, JpegSettings{.quality = 90}, PhotoColourAt));
    host.FileName = first.string();
    ComposeVignel(composed.state, *printer, host);
    const GridSize firstPicture{composed.state.SourceWidth, composed.state.SourceHeight};
    host.FileName = picture.string();
    ComposeFittedVignel(composed.state, host, firstPicture, composed.state.VignelWidth,
                        composed.state.VignelHeight);
    composed.across = c.across;
  } else {
    composed.across = ComposeCellVignel(composed.state, *printer, host,
                                        static_cast<int>(std::lround(c.cellInches[0] * c.dpi)),
                                        static_cast<int>(std::lround(c.cellInches[1] * c.dpi)));
  }
  return composed;
}

// The bounds. Both ways end in the same area-averaging resample; the place-size decode first
// shrinks by libjpeg's scaled inverse DCT, which keeps at least twice the vignel's pixels, so
// everything the vignel can show passes it, and the two differ only in how detail finer than half
// a vignel pixel is averaged away. Over the whole vignel that is well under a level, and few
// values differ by more than a few levels; a shifted, turned or unconverted picture, by contrast,
// moves the mean by several levels on this picture's gradients. The largest difference sits at
// hard edges: a step seen through the scaled inverse DCT is spread over one decoded pixel (half a
// vignel pixel) and rings by under a tenth of its height, which after the averaging into a vignel
// pixel leaves at most an eighth of the step, 32 levels for a step from black to white.
constexpr double kMostMeanLevels = 1.0;
constexpr int kMostLevels = 255 / 8;
constexpr int kFewLevels = 4;
constexpr double kMostShareBeyondFewLevels = 0.01;

struct ChannelDifference {
  std::array<int, 3> most{};
  std::array<double, 3> mean{};
  std::array<double, 3> shareBeyondFew{};  // of the values, those more than kFewLevels apart
};

ChannelDifference DifferenceOf(const TBitmap& first, const TBitmap& second) {
  ChannelDifference difference;
  std::array<std::int64_t, 3> sums{};
  std::array<std::int64_t, 3> beyondFew{};
  for (int y = 0; y < first.Height(); ++y) {
    const std::uint32_t* a = first.ScanLine(y);
    const std::uint32_t* b = second.ScanLine(y);
    for (int x = 0; x < first.Width(); ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - 8 * channel;
        const int delta = std::abs(static_cast<int>((a[x] >> shift) & 0xFF) -
                                   static_cast<int>((b[x] >> shift) & 0xFF));
        difference.most[channel] = std::max(difference.most[channel], delta);
        sums[channel] += delta;
        if (delta > kFewLevels) ++beyondFew[channel];
      }
    }
  }
  const double pixels = static_cast<double>(first.Width()) * first.Height();
  for (int channel = 0; channel < 3; ++channel) {
    difference.mean[channel] = static_cast<double>(sums[channel]) / pixels;
    difference.shareBeyondFew[channel] = static_cast<double>(beyondFew[channel]) / pixels;
  }
  return difference;
}

class ScaledDecodeTest : public testing::TestWithParam<ScaledCase> {};

// The place-size decode is smaller than the picture, yet the vignel differs from the full decode's
// only within the resample's own error, and the layout and the reported size are the picture's own.
TEST_P(ScaledDecodeTest, VignelMatchesTheFullDecodeWithinTheResampleError) {
  const ScaledCase& c = GetParam();
  TempDir dir;
  const fs::path picture = dir.Path() / "photo.jpg";
  WriteBytes(picture, Photo(c.tag));

  const Composed full = Compose(c, picture, PictureDecode::Full);
  const Composed scaled = Compose(c, picture, PictureDecode::PlaceSize);

  EXPECT_EQ(scaled.state.SourceWidth, kPhotoWidth);
  EXPECT_EQ(scaled.state.SourceHeight, kPhotoHeight);
  EXPECT_EQ(full.state.SourceWidth, kPhotoWidth);
  EXPECT_EQ(full.state.SourceHeight, kPhotoHeight);
  EXPECT_EQ(scaled.state.CellWidth, full.state.CellWidth);
  EXPECT_EQ(scaled.state.CellHeight, full.state.CellHeight);
  EXPECT_EQ(scaled.across, full.across);
  ASSERT_TRUE(full.state.VignelBitmap && scaled.state.VignelBitmap);
  const TBitmap& fullVignel = *full.state.VignelBitmap;
  const TBitmap& scaledVignel = *scaled.state.VignelBitmap;
  ASSERT_EQ(scaledVignel.Width(), fullVignel.Width());
  ASSERT_EQ(scaledVignel.Height(), fullVignel.Height());

  // The decode was in fact reduced, yet kept at least twice the picture's place each way.
  const DecodeSize decoded = scaled.decoded;
  EXPECT_LT(decoded.Width, full.decoded.Width)
      << "the place-size decode did not reduce the picture";
  const int inset = c.border == bkBox ? 3 * c.dpi / 100 : c.border == bkNone ? 0 : 8 * c.dpi / 100;
  const int placeWidth = fullVignel.Width() - 2 * inset;
  const int placeHeight = fullVignel.Height() - 2 * inset;
  if (c.sizing == Sizing::Across) {
    EXPECT_GE(decoded.Width, 2 * placeWidth);
    EXPECT_GE(decoded.Height, 2 * placeHeight);
  } else if (c.sizing == Sizing::Fitted) {
    // A landscape picture in a portrait frame fills its width and is centred in its height.
    EXPECT_GE(decoded.Width, 2 * placeWidth);
    EXPECT_GE(std::int64_t{decoded.Height} * kPhotoWidth,
              std::int64_t{2} * (placeWidth - 1) * kPhotoHeight);
  } else {
    // Cropped to the frame's proportions, so only the kept side in the matching direction counts.
    EXPECT_GE(std::max(std::int64_t{decoded.Width} * placeHeight,
                       std::int64_t{decoded.Height} * placeWidth),
              std::int64_t{2} * placeWidth * placeHeight);
  }

  const ChannelDifference difference = DifferenceOf(fullVignel, scaledVignel);
  std::printf(
      "%-22s vignel %5d x %-5d decoded %4d x %-4d of %d x %d  max R/G/B %2d/%2d/%2d  "
      "mean %.3f/%.3f/%.3f  beyond %d levels %.2f%%\n",
      c.name, fullVignel.Width(), fullVignel.Height(), decoded.Width, decoded.Height, kPhotoWidth,
      kPhotoHeight, difference.most[0], difference.most[1], difference.most[2], difference.mean[0],
      difference.mean[1], difference.mean[2], kFewLevels,
      100 * std::max({difference.shareBeyondFew[0], difference.shareBeyondFew[1],
                      difference.shareBeyondFew[2]}));
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_LE(difference.most[channel], kMostLevels) << "channel " << channel;
    EXPECT_LE(difference.mean[channel], kMostMeanLevels) << "channel " << channel;
    EXPECT_LE(difference.shareBeyondFew[channel], kMostShareBeyondFewLevels)
        << "channel " << channel;
  }
}

// The window's full decode and the place-size decode part ways only where the tool asks: with
// the recolour option the recoloured picture is saved at its own size, so it is decoded whole.
TEST(ScaledDecodeRecolourTest, RecolouringKeepsTheFullDecode) {
  TempDir dir;
  const fs::path picture = dir.Path() / "photo.jpg";
  WriteBytes(picture, Photo(Tag::None));
  const std::unique_ptr<TPrinter> printer = MakeCapturePrinter(300, 2468, 3218);
  PlainComposerHost host;
  host.FileName = picture.string();
  host.PictureKinds = PictureKindRule::ByContent;
  host.PictureDecoding = PictureDecode::PlaceSize;
  host.Across = 9;
  host.RecolourBlack = true;
  ComposerState state;
  ComposeVignel(state, *printer, host);
  ASSERT_TRUE(state.SourceBitmap);
  EXPECT_EQ(state.SourceBitmap->Width(), kPhotoWidth);
  EXPECT_EQ(state.SourceBitmap->Height(), kPhotoHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, ScaledDecodeTest,
    testing::Values(
        ScaledCase{"TwoAcross300Box", 300, Sizing::Across, 2, {}, bkBox, Tag::None},
        ScaledCase{"ThreeAcross300Box", 300, Sizing::Across, 3, {}, bkBox, Tag::None},
        ScaledCase{"NineAcross300Box", 300, Sizing::Across, 9, {}, bkBox, Tag::None},
        ScaledCase{"ThreeAcross600Box", 600, Sizing::Across, 3, {}, bkBox, Tag::None},
        ScaledCase{"NineAcross600Stamp", 600, Sizing::Across, 9, {}, bkStamp, Tag::None},
        ScaledCase{"FourAcross300NoBorder", 300, Sizing::Across, 4, {}, bkNone, Tag::None},
        ScaledCase{"ExifTurnedThreeAcross300", 300, Sizing::Across, 3, {}, bkBox, Tag::ExifTurned},
        ScaledCase{"AdobeRgbThreeAcross300", 300, Sizing::Across, 3, {}, bkBox, Tag::AdobeRgb},
        ScaledCase{
            "PassportCell300", 300, Sizing::Cell, 0, {35 / 25.4, 45 / 25.4}, bkBox, Tag::None},
        ScaledCase{"FittedThreeAcross300Box", 300, Sizing::Fitted, 3, {}, bkBox, Tag::None},
        ScaledCase{"FittedExifTurnedFourAcross600Stamp",
                   600,
                   Sizing::Fitted,
                   4,
                   {},
                   bkStamp,
                   Tag::ExifTurned},
        ScaledCase{"ExifTurnedPassportCell600",
                   600,
                   Sizing::Cell,
                   0,
                   {35 / 25.4, 45 / 25.4},
                   bkBox,
                   Tag::ExifTurned}),
    [](const testing::TestParamInfo<ScaledCase>& row) { return std::string(row.param.name); });

}  // namespace
