#include "printing/PpdConstraints.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "printing/CupsDest.h"
#include "printing/SystemPrinter.h"

// libcups marks its PPD functions deprecated, but a PPD queue's constraints are kept nowhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

class QueuePpd {
 public:
  explicit QueuePpd(const std::string& queue) {
    const char* path = cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.c_str());
    if (path == nullptr) return;
    path_ = path;
    ppd_ = ppdOpenFile(path);
  }
  ~QueuePpd() {
    if (ppd_) ppdClose(ppd_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  QueuePpd(const QueuePpd&) = delete;
  QueuePpd& operator=(const QueuePpd&) = delete;
  ppd_file_t* Get() const { return ppd_; }

 private:
  std::string path_;
  ppd_file_t* ppd_ = nullptr;
};

// One of the setup's choices and the PPD options CUPS maps it onto.
struct Chosen {
  const char* name;
  const std::string& keyword;
  std::initializer_list<const char*> ppdOptions;
};

// The PPD's size for a media keyword: the same dimensions (CUPS matches them within a point or
// two), without margins for a borderless keyword and with them otherwise. CUPS's own lookup goes by
// dimensions alone and answers the size with margins for a borderless one.
const char* PpdSizeName(ppd_file_t* ppd, const std::string& keyword) {
  std::string name = keyword;
  bool borderless = false;
  for (const std::string suffix : {std::string(kBorderlessSuffix), std::string("_borderless")}) {
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.resize(name.size() - suffix.size());
      borderless = true;
    }
  }
  const pwg_media_t* media = pwgMediaForPWG(name.c_str());
  if (media == nullptr) return nullptr;
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& size = ppd->sizes[i];
    if (std::abs(size.width * 2540 / 72 - media->width) > 100 ||
        std::abs(size.length * 2540 / 72 - media->length) > 100) {
      continue;
    }
    const bool sizeBorderless =
        size.left == 0 && size.bottom == 0 && size.right == size.width && size.top == size.length;
    if (sizeBorderless == borderless) return size.name;
  }
  return nullptr;
}

}  // namespace

std::string PpdConflicts(const std::string& queue, const PageSetup& setup) {
  const QueuePpd ppd(queue);
  if (ppd.Get() == nullptr) return "";
  ppdMarkDefaults(ppd.Get());

  if (!setup.Media.empty()) {
    if (const char* size = PpdSizeName(ppd.Get(), setup.Media))
      ppdMarkOption(ppd.Get(), "PageSize", size);
  }
  // cupsMarkOptions reads a paper's source and type from the one "media" option.
  std::string media = setup.MediaType;
  if (!setup.MediaSource.empty()) media += (media.empty() ? "" : ",") + setup.MediaSource;
  cups_option_t* options = nullptr;
  int count = 0;
  if (!media.empty()) count = cupsAddOption("media", media.c_str(), count, &options);
  if (!setup.PrintQuality.empty()) {
    count = cupsAddOption("print-quality",
                          std::to_string(PrintQualityValue(setup.PrintQuality)).c_str(), count,
                          &options);
  }
  if (!setup.ColorMode.empty())
    count = cupsAddOption("print-color-mode", setup.ColorMode.c_str(), count, &options);
  if (!setup.Resolution.empty())
    count = cupsAddOption("printer-resolution", setup.Resolution.c_str(), count, &options);
  if (count > 0) cupsMarkOptions(ppd.Get(), count, options);
  cupsFreeOptions(count, options);
  if (ppdConflicts(ppd.Get()) == 0) return "";

  const Chosen chosen[] = {
      {"media", setup.Media, {"PageSize", "PageRegion"}},
      {"media-source", setup.MediaSource, {"InputSlot"}},
      {"media-type", setup.MediaType, {"MediaType"}},
      {"print-quality", setup.PrintQuality, {"cupsPrintQuality"}},
      {"print-color-mode", setup.ColorMode, {"ColorModel"}},
      {"printer-resolution", setup.Resolution, {"Resolution"}},
  };
  std::vector<std::string> named;
  for (const Chosen& choice : chosen) {
    if (choice.keyword.empty()) continue;
    for (const char* keyword : choice.ppdOptions) {
      const ppd_option_t* option = ppdFindOption(ppd.Get(), keyword);
      if (option != nullptr && option->conflicted) {
        named.push_back(std::string(choice.name) + " \"" + choice.keyword + "\"");
        break;
      }
    }
  }
  if (named.size() < 2) return "";
  std::string message;
  for (std::size_t i = 0; i < named.size(); ++i) {
    message += (i == 0 ? "" : (i + 1 == named.size() ? " and " : ", "));
    message += named[i];
  }
  return message + " cannot be chosen together on " + queue;
}

#pragma GCC diagnostic pop
