#include "printing/CupsPpd.h"

#include <cups/ppd.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "printing/CupsDest.h"
#include "printing/QueueOptions.h"

// libcups marks its PPD functions deprecated, but a PPD queue's own numbers are read nowhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct QueuePpd::Handle {
  ~Handle() {
    if (ppd) ppdClose(ppd);
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;  // the copy cupsGetPPD2 fetched, ours to remove
  ppd_file_t* ppd = nullptr;
};

namespace {

constexpr double kHmmPerPoint = 2540.0 / 72;

// The resolution a choice's code sets, as in "<</HWResolution[300 300]>>setpagedevice".
std::string HWResolutionOf(const ppd_choice_t& choice) {
  const char* at = choice.code ? std::strstr(choice.code, "HWResolution") : nullptr;
  if (at == nullptr) return "";
  int x = 0, y = 0;
  // Blanks in the pattern match any run of blanks, none included.
  if (std::sscanf(at, "HWResolution [ %d %d ]", &x, &y) != 2 || x <= 0 || y <= 0) return "";
  return ResolutionKeyword(x, y, IPP_RES_PER_INCH);
}

// A PPD size as CUPS describes a paper: hundredths of a millimetre, margins on each side.
cups_size_t SizeOf(const ppd_size_t& size) {
  cups_size_t described{};
  auto hmm = [](double points) { return static_cast<int>(std::lround(points * kHmmPerPoint)); };
  described.width = hmm(size.width);
  described.length = hmm(size.length);
  described.left = hmm(size.left);
  described.bottom = hmm(size.bottom);
  described.right = hmm(size.width - size.right);
  described.top = hmm(size.length - size.top);
  return described;
}

// The PPD's size CUPS made the paper of: the same paper, borderless for a borderless paper, and of
// those the one whose margins are nearest. CUPS's own lookup goes by dimensions alone and answers
// the size with margins for a borderless one.
const ppd_size_t* NearestSize(const ppd_file_t* ppd, const cups_size_t& media) {
  const ppd_size_t* best = nullptr;
  int bestDistance = 0;
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& size = ppd->sizes[i];
    const cups_size_t described = SizeOf(size);
    if (std::strcmp(size.name, "Custom") == 0 || IsBorderless(described) != IsBorderless(media) ||
        !SamePaper(described.width / 100.0, described.length / 100.0, media.width / 100.0,
                   media.length / 100.0)) {
      continue;
    }
    const int distance =
        std::abs(described.left - media.left) + std::abs(described.bottom - media.bottom) +
        std::abs(described.right - media.right) + std::abs(described.top - media.top);
    if (best == nullptr || distance < bestDistance) {
      best = &size;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

QueuePpd::QueuePpd(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
QueuePpd::~QueuePpd() = default;

std::unique_ptr<QueuePpd> QueuePpd::Open(const CupsDest& queue) {
  auto handle = std::make_unique<Handle>();
  const char* path = cupsGetPPD2(queue.Connection->Http(), queue.Queue.c_str());
  if (path == nullptr) return nullptr;
  handle->path = path;
  handle->ppd = ppdOpenFile(path);
  if (handle->ppd == nullptr) return nullptr;
  return std::unique_ptr<QueuePpd>(new QueuePpd(std::move(handle)));
}

std::optional<SheetPoints> QueuePpd::Sheet(const cups_size_t& media) const {
  const ppd_file_t* ppd = handle_->ppd;
  if (const ppd_size_t* size = NearestSize(ppd, media)) {
    return SheetPoints{
        size->width, size->length, size->left, size->length - size->top, size->width - size->right,
        size->bottom};
  }
  // A size the PPD does not list prints as its custom size, with the custom size's margins
  // (*HWMargins: left, bottom, right, top).
  const double width = media.width / kHmmPerPoint;
  const double length = media.length / kHmmPerPoint;
  // A paper that is the same as one at the edge of the range is in it.
  const double slack = kSamePaperMillimetres * 100 / kHmmPerPoint;
  if (!ppd->variable_sizes || width < ppd->custom_min[0] - slack ||
      width > ppd->custom_max[0] + slack || length < ppd->custom_min[1] - slack ||
      length > ppd->custom_max[1] + slack) {
    return std::nullopt;
  }
  const float* margins = ppd->custom_margins;
  return SheetPoints{width, length, margins[0], margins[3], margins[2], margins[1]};
}

std::string QueuePpd::QualityResolution(const std::string& quality) const {
  ppd_option_t* option = ppdFindOption(handle_->ppd, "cupsPrintQuality");
  if (option == nullptr) return "";
  for (int i = 0; i < option->num_choices; ++i) {
    const ppd_choice_t& choice = option->choices[i];
    const bool chosen = quality.empty() ? std::strcmp(choice.choice, option->defchoice) == 0
                                        : strcasecmp(choice.choice, quality.c_str()) == 0;
    if (chosen) return HWResolutionOf(choice);
  }
  return "";
}

std::vector<std::string> QueuePpd::QualityResolutions() const {
  std::vector<std::string> resolutions;
  ppd_option_t* option = ppdFindOption(handle_->ppd, "cupsPrintQuality");
  if (option == nullptr) return resolutions;
  for (int i = 0; i < option->num_choices; ++i) {
    const std::string resolution = HWResolutionOf(option->choices[i]);
    if (!resolution.empty() &&
        std::find(resolutions.begin(), resolutions.end(), resolution) == resolutions.end()) {
      resolutions.push_back(resolution);
    }
  }
  return resolutions;
}

int QueuePpd::DefaultChoiceIndex(const char* ppdOption, std::size_t count) const {
  const ppd_option_t* option = ppdFindOption(handle_->ppd, ppdOption);
  if (option == nullptr || static_cast<std::size_t>(option->num_choices) != count) return -1;
  for (int i = 0; i < option->num_choices; ++i) {
    if (std::strcmp(option->choices[i].choice, option->defchoice) == 0) return i;
  }
  return -1;
}

std::string QueuePpd::Conflicts(const std::string& queue, const PageSetup& setup,
                                const cups_size_t* media) {
  ppd_file_t* ppd = handle_->ppd;
  ppdMarkDefaults(ppd);
  if (media != nullptr) {
    if (const ppd_size_t* size = NearestSize(ppd, *media))
      ppdMarkOption(ppd, "PageSize", size->name);
  }
  // cupsMarkOptions reads a paper's source and type from the one "media" option.
  std::string sourceAndType = setup.MediaType;
  if (!setup.MediaSource.empty())
    sourceAndType += (sourceAndType.empty() ? "" : ",") + setup.MediaSource;
  cups_option_t* options = nullptr;
  int count = 0;
  if (!sourceAndType.empty())
    count = cupsAddOption("media", sourceAndType.c_str(), count, &options);
  if (!setup.PrintQuality.empty()) {
    count = cupsAddOption("print-quality",
                          std::to_string(PrintQualityValue(setup.PrintQuality)).c_str(), count,
                          &options);
  }
  if (!setup.ColorMode.empty())
    count = cupsAddOption("print-color-mode", setup.ColorMode.c_str(), count, &options);
  if (!setup.Resolution.empty())
    count = cupsAddOption("printer-resolution", setup.Resolution.c_str(), count, &options);
  if (count > 0) cupsMarkOptions(ppd, count, options);
  cupsFreeOptions(count, options);
  if (ppdConflicts(ppd) == 0) return "";
  std::vector<std::string> named;
  for (const QueueOptionRow& row : kQueueOptions) {
    const std::string& keyword = setup.*row.Field;
    if (keyword.empty()) continue;
    const bool conflicted = std::any_of(row.Ppd.begin(), row.Ppd.end(), [&](const char* name) {
      const ppd_option_t* option = name != nullptr ? ppdFindOption(ppd, name) : nullptr;
      return option != nullptr && option->conflicted;
    });
    if (conflicted) named.push_back(ChoiceNamed(row.Ipp, keyword));
  }
  if (named.size() < 2) return "";
  return NotTogetherMessage(named, queue);
}

#pragma GCC diagnostic pop
