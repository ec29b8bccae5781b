// The composition pipeline and the whole sheet print to a PDF file, each timed beside the plain
// libjpeg decode of the same 4000 x 3000 photo-like JPEG. "vs_decode" is the mean processor time of
// one run as a multiple of that decode's ("vs_decode_wall" the same in wall time, which a busy machine
// blurs); the PDF benchmark also gives the sheet's size against a PDF holding one vignel
// ("pdf_vs_one_vignel").

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CapturePrinter.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PaperSize.h"
#include "PhotoJpeg.h"
#include "Printer.h"
#include "SystemPrinter.h"
#include "Vignel.h"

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

// Processor time of the whole process, all threads.
double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Wall and processor time over the runs of one benchmark.
struct Stopwatch {
  double Wall = 0;
  double Processor = 0;

  template <typename Work>
  void Time(Work&& work) {
    const double wall = WallSeconds();
    const double processor = ProcessorSeconds();
    work();
    Processor += ProcessorSeconds() - processor;
    Wall += WallSeconds() - wall;
  }
};

// The median of a few plain decodes, the yardstick of every ratio.
const Stopwatch& PlainDecode() {
  static const Stopwatch median = [] {
    std::vector<Stopwatch> runs(5);
    for (Stopwatch& run : runs) {
      run.Time([] {
        int width = 0, height = 0;
        benchmark::DoNotOptimize(DecodeJpegPlain(PhotoPath(), width, height));
      });
    }
    std::vector<double> walls, processors;
    for (const Stopwatch& run : runs) {
      walls.push_back(run.Wall);
      processors.push_back(run.Processor);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(processors.begin(), processors.end());
    return Stopwatch{walls[walls.size() / 2], processors[processors.size() / 2]};
  }();
  return median;
}

void ReportAgainstDecode(benchmark::State& state, const Stopwatch& total) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["vs_decode"] = total.Processor / runs / PlainDecode().Processor;
  state.counters["vs_decode_wall"] = total.Wall / runs / PlainDecode().Wall;
}

PageGeometry LetterGeometry(int dpi) {
  return *FilePageGeometry(kLetterPaper, Length{35 * Length::kUnitsPerMillimetre / 10}, dpi, false);
}

PageSetup LetterSetup() { return PageSetup{QPageSize(QPageSize::Letter), QPageLayout::Portrait}; }

void BM_PlainJpegDecode(benchmark::State& state) {
  Stopwatch total;
  for (auto _ : state) {
    total.Time([] {
      int width = 0, height = 0;
      benchmark::DoNotOptimize(DecodeJpegPlain(PhotoPath(), width, height));
    });
  }
  ReportAgainstDecode(state, total);
}

// ComposeVignel as the window runs it: decode, layout, border, screen image and page preview.
void BM_ComposeVignel(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const int across = static_cast<int>(state.range(1));
  TPrinter printer(std::make_unique<CapturePrinter>(LetterGeometry(dpi)));
  PlainComposerHost host;
  host.FileName = PhotoPath();
  host.Across = across;
  ComposerState composer;
  Stopwatch total;
  for (auto _ : state) total.Time([&] { ComposeVignel(composer, printer, host); });
  ReportAgainstDecode(state, total);
  state.counters["vignel_px"] = static_cast<double>(composer.VignelWidth) * composer.VignelHeight;
}

// The tool's whole sheet: composition, then the sheet at device resolution into a PDF file.
void BM_PrintSheetToPdf(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const int across = static_cast<int>(state.range(1));
  const std::string sheetPdf = (Scratch().Path() / "sheet.pdf").string();
  TPrinter printer(MakePdfFilePrinter(sheetPdf, LetterSetup(), LetterGeometry(dpi)));
  PlainComposerHost host;
  host.FileName = PhotoPath();
  host.Across = across;
  ComposerState composer;
  Stopwatch total;
  for (auto _ : state) {
    total.Time([&] {
      ComposeVignel(composer, printer, host);
      PrintDeviceSheet(composer, printer, across);
    });
  }
  ReportAgainstDecode(state, total);

  // The same vignel alone on a page of its own: what one encoded copy costs in a PDF.
  const std::string onePdf = (Scratch().Path() / "one.pdf").string();
  TPrinter single(MakePdfFilePrinter(onePdf, LetterSetup(), LetterGeometry(dpi)));
  single.BeginDoc();
  PrintBitmap(single, Rect(0, 0, composer.VignelWidth, composer.VignelHeight), *composer.VignelBitmap);
  single.EndDoc();
  const double sheetBytes = static_cast<double>(fs::file_size(sheetPdf));
  const double oneBytes = static_cast<double>(fs::file_size(onePdf));
  state.counters["pdf_bytes"] = sheetBytes;
  state.counters["one_vignel_pdf_bytes"] = oneBytes;
  state.counters["pdf_vs_one_vignel"] = sheetBytes / oneBytes;
}

void ResolutionsAndColumns(benchmark::internal::Benchmark* benchmark) {
  for (const int dpi : {300, 600}) {
    for (const int across : {2, 4}) benchmark->Args({dpi, across});
  }
  benchmark->ArgNames({"dpi", "across"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PlainJpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposeVignel)->Apply(ResolutionsAndColumns);
BENCHMARK(BM_PrintSheetToPdf)->Apply(ResolutionsAndColumns);

}  // namespace

int main(int argc, char** argv) {
  // Fonts and painting need a GUI application, never a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
