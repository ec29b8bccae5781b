// The composition pipeline and the whole sheet print to a PDF file, each timed beside the plain
// libjpeg decode of the same 4000 x 3000 photo-like JPEG, run in turns with it. "vs_decode" is the
// processor time as a multiple of the decode's ("vs_decode_wall" the same in wall time, which a
// busy machine blurs); the PDF benchmark also gives the sheet's size against a PDF holding one
// vignel
// ("pdf_vs_one_vignel"). The same sheet from the photo tagged Adobe RGB (its ICC profile in APP2)
// gives the colour conversion's share of the sheet's time ("colour_share"), with the window's full
// decode and with the tool's place-size decode (decode:0 and decode:1).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "IccProfiles.h"
#include "PaperSize.h"
#include "PhotoJpeg.h"
#include "PrintBitmap.h"
#include "PrintSheet.h"
#include "graphics/Bitmap.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// A scratch folder for the picture and the PDF files, removed when the program ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "vignel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

const std::string& PhotoPath() {
  static const std::string path = [] {
    const std::string name = (Scratch().Path() / "photo.jpg").string();
    WritePhotoJpeg(name, kPhotoWidth, kPhotoHeight);
    return name;
  }();
  return path;
}

// The photo with an Adobe RGB (1998) profile in an APP2 ICC_PROFILE marker after its SOI.
const std::string& TaggedPhotoPath() {
  static const std::string path = [] {
    const std::vector<std::uint8_t> block = IccProfileBlock(AdobeRgbIccBytes());

    std::ifstream in(PhotoPath(), std::ios::binary);
    std::vector<char> jpeg{std::istreambuf_iterator<char>(in), {}};
    const std::size_t length = 2 + block.size();
    std::string marker = {'\xFF', '\xE2', static_cast<char>(length >> 8),
                          static_cast<char>(length)};
    marker.append(block.begin(), block.end());
    jpeg.insert(jpeg.begin() + 2, marker.begin(), marker.end());
    const std::string name = (Scratch().Path() / "tagged.jpg").string();
    std::ofstream(name, std::ios::binary)
        .write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    return name;
  }();
  return path;
}

// Processor time of the whole process, all threads.
double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Wall and processor time summed over runs.
struct Stopwatch {
  double Wall = 0;
  double Processor = 0;
  double LastWall = 0;

  template <typename Work>
  void Time(Work&& work) {
    const double wall = WallSeconds();
    const double processor = ProcessorSeconds();
    work();
    Processor += ProcessorSeconds() - processor;
    LastWall = WallSeconds() - wall;
    Wall += LastWall;
  }
};

void DecodePlainOnce() { benchmark::DoNotOptimize(DecodeJpegPlain(PhotoPath())); }

// Runs work once per iteration, each run paired with a plain decode just before it so that both
// meet the same machine; the benchmark's own time is that of work alone.
template <typename Work>
void TimeAgainstDecode(benchmark::State& state, Work&& work) {
  Stopwatch decode;
  Stopwatch measured;
  for (auto _ : state) {
    decode.Time(DecodePlainOnce);
    measured.Time(work);
    state.SetIterationTime(measured.LastWall);
  }
  state.counters["vs_decode"] = measured.Processor / decode.Processor;
  state.counters["vs_decode_wall"] = measured.Wall / decode.Wall;
}

PageGeometry LetterGeometry(int dpi) {
  return *FilePageGeometry(kLetterPaper, Length{35 * Length::kUnitsPerMillimetre / 10}, dpi, false);
}

// The same page as a PDF file's, as the tool makes it of Letter with its default margins.
FilePage LetterPage(int dpi) {
  return FilePage{kLetterPaper, QPageLayout::Portrait,
                  UniformMargins(Length{35 * Length::kUnitsPerMillimetre / 10}), dpi};
}

void BM_PlainJpegDecode(benchmark::State& state) { TimeAgainstDecode(state, DecodePlainOnce); }

// ComposeVignel as the window runs it: decode, layout, border, screen image and page preview.
void BM_ComposeVignel(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const int across = static_cast<int>(state.range(1));
  TPrinter printer(std::make_unique<CapturePrinter>(LetterGeometry(dpi)));
  PlainComposerHost host;
  host.FileName = PhotoPath();
  host.Across = across;
  ComposerState composer;
  TimeAgainstDecode(state, [&] { ComposeVignel(composer, printer, host); });
  state.counters["vignel_px"] = static_cast<double>(composer.VignelWidth) * composer.VignelHeight;
}

// The tool's whole sheet: composition, then the sheet at device resolution into a PDF file.
void BM_PrintSheetToPdf(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const int across = static_cast<int>(state.range(1));
  const std::string sheetPdf = (Scratch().Path() / "sheet.pdf").string();
  TPrinter printer(MakePdfFilePrinter(sheetPdf, LetterPage(dpi)));
  PlainComposerHost host;
  host.FileName = PhotoPath();
  host.Across = across;
  ComposerState composer;
  TimeAgainstDecode(state, [&] {
    ComposeVignel(composer, printer, host);
    PrintDeviceSheet(composer, printer, across);
  });

  // The same vignel alone on a page of its own: what one encoded copy costs in a PDF.
  const std::string onePdf = (Scratch().Path() / "one.pdf").string();
  TPrinter single(MakePdfFilePrinter(onePdf, LetterPage(dpi)));
  single.BeginDoc();
  PrintBitmap(single, Rect(0, 0, composer.VignelWidth, composer.VignelHeight),
              *composer.VignelBitmap);
  single.EndDoc();
  const double sheetBytes = static_cast<double>(fs::file_size(sheetPdf));
  const double oneBytes = static_cast<double>(fs::file_size(onePdf));
  state.counters["pdf_bytes"] = sheetBytes;
  state.counters["one_vignel_pdf_bytes"] = oneBytes;
  state.counters["pdf_vs_one_vignel"] = sheetBytes / oneBytes;
}

// The sheet from the tagged photo and from the untagged one, in turns: the difference is what the
// conversion to sRGB costs, as a share of the tagged sheet's time. Three across with the box,
// decoded at full size as the window does or at the place's size as the tool does. The rows are
// converted on a second thread while the next ones decode, so the share of the wall time (what the
// user waits) and of the processor time (what both threads spend) are told apart. lcms makes the
// conversion once per process and profile; later sheets reuse it, as the window's next composition
// and a batch's next photo do.
void BM_TaggedSheetColourShare(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const PictureDecode decoding =
      state.range(1) != 0 ? PictureDecode::PlaceSize : PictureDecode::Full;
  constexpr int kAcross = 3;
  const std::string sheetPdf = (Scratch().Path() / "tagged.pdf").string();
  Stopwatch plain;
  Stopwatch tagged;
  const auto sheet = [&](const std::string& picture) {
    TPrinter printer(MakePdfFilePrinter(sheetPdf, LetterPage(dpi)));
    PlainComposerHost host;
    host.FileName = picture;
    host.Across = kAcross;
    host.PictureDecoding = decoding;
    ComposerState composer;
    ComposeVignel(composer, printer, host);
    PrintDeviceSheet(composer, printer, kAcross);
  };
  for (auto _ : state) {
    plain.Time([&] { sheet(PhotoPath()); });
    tagged.Time([&] { sheet(TaggedPhotoPath()); });
    state.SetIterationTime(tagged.LastWall);
  }
  state.counters["colour_share"] = (tagged.Processor - plain.Processor) / tagged.Processor;
  state.counters["colour_share_wall"] = (tagged.Wall - plain.Wall) / tagged.Wall;
}

void ResolutionsAndColumns(benchmark::internal::Benchmark* benchmark) {
  for (const int dpi : {300, 600}) {
    for (const int across : {2, 4}) benchmark->Args({dpi, across});
  }
  benchmark->ArgNames({"dpi", "across"})
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5);
}

BENCHMARK(BM_PlainJpegDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ComposeVignel)->Apply(ResolutionsAndColumns);
BENCHMARK(BM_PrintSheetToPdf)->Apply(ResolutionsAndColumns);
BENCHMARK(BM_TaggedSheetColourShare)
    ->ArgsProduct({{300, 600}, {0, 1}})
    ->ArgNames({"dpi", "decode"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Fonts and painting need a GUI application, never a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  PhotoPath();  // made once, before anything is timed
  TaggedPhotoPath();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
