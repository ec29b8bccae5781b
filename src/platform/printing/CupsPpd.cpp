#include "printing/CupsPpd.h"

#include <cups/ppd.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "printing/CupsDest.h"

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

}  // namespace

QueuePpd::QueuePpd(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
QueuePpd::~QueuePpd() = default;

std::unique_ptr<QueuePpd> QueuePpd::Open(const std::string& queue) {
  auto handle = std::make_unique<Handle>();
  const char* path = cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.c_str());
  if (path == nullptr) return nullptr;
  handle->path = path;
  handle->ppd = ppdOpenFile(path);
  if (handle->ppd == nullptr) return nullptr;
  ppdMarkDefaults(handle->ppd);
  return std::unique_ptr<QueuePpd>(new QueuePpd(std::move(handle)));
}

std::optional<SheetPoints> QueuePpd::Sheet(const cups_size_t& media) const {
  const ppd_file_t* ppd = handle_->ppd;
  const bool borderless =
      media.left == 0 && media.right == 0 && media.top == 0 && media.bottom == 0;
  const ppd_size_t* best = nullptr;
  double bestDistance = 0;
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& size = ppd->sizes[i];
    if (std::strcmp(size.name, "Custom") == 0) continue;
    // CUPS matches PPD sizes to PWG sizes within a point or two.
    if (std::abs(size.width * kHmmPerPoint - media.width) > 100 ||
        std::abs(size.length * kHmmPerPoint - media.length) > 100) {
      continue;
    }
    const bool sizeBorderless =
        size.left == 0 && size.bottom == 0 && size.right == size.width && size.top == size.length;
    if (sizeBorderless != borderless) continue;
    const double distance = std::abs(size.left * kHmmPerPoint - media.left) +
                            std::abs(size.bottom * kHmmPerPoint - media.bottom) +
                            std::abs((size.width - size.right) * kHmmPerPoint - media.right) +
                            std::abs((size.length - size.top) * kHmmPerPoint - media.top);
    if (best == nullptr || distance < bestDistance) {
      best = &size;
      bestDistance = distance;
    }
  }
  if (best != nullptr) {
    return SheetPoints{
        best->width, best->length, best->left, best->length - best->top, best->width - best->right,
        best->bottom};
  }
  // A size the PPD does not list prints as its custom size, with the custom size's margins
  // (*HWMargins: left, bottom, right, top).
  const double width = media.width / kHmmPerPoint;
  const double length = media.length / kHmmPerPoint;
  if (!ppd->variable_sizes || width < ppd->custom_min[0] - 0.5 ||
      width > ppd->custom_max[0] + 0.5 || length < ppd->custom_min[1] - 0.5 ||
      length > ppd->custom_max[1] + 0.5) {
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

#pragma GCC diagnostic pop
