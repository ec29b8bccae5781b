#include "printing/CupsDest.h"

#include <cups/cups.h>

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "graphics/Errors.h"

namespace {

// Long enough for a scheduler that is merely busy (it answers from what it holds in memory), short
// enough that one that never answers is reported while the user still waits for it.
constexpr double kAnswerSeconds = 5;
constexpr int kConnectMilliseconds = 5000;

}  // namespace

CupsConnection::CupsConnection() : server_(cupsServer()) {
  http_ = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                       kConnectMilliseconds, nullptr);
  // errno is not kept reliably through httpConnect2's retries, so no reason is guessed from it.
  if (http_ == nullptr)
    ThrowPrinterNotValid("cannot reach the printing system (CUPS) at " + server_);
  httpSetTimeout(http_, kAnswerSeconds, &CupsConnection::OnTimeout, this);
  // libcups falls back on connections of its own, without these timeouts, when a question on this
  // one fails; so the scheduler is first asked something every scheduler answers at once.
  ipp_t* response = cupsDoRequest(http_, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  ippDelete(response);
  if (response == nullptr && timedOut_) {
    // A constructor that throws runs no destructor: the connection is closed here.
    const std::string why = WhyFailed();
    httpClose(http_);
    http_ = nullptr;
    ThrowPrinterNotValid(why);
  }
}

CupsConnection::~CupsConnection() {
  if (http_ != nullptr) httpClose(http_);
}

int CupsConnection::OnTimeout(http_t*, void* connection) {
  static_cast<CupsConnection*>(connection)->timedOut_ = true;
  return 0;  // give up rather than wait again
}

std::string CupsConnection::WhyFailed() const {
  if (timedOut_) return "the printing system (CUPS) at " + server_ + " does not answer";
  return LastCupsError();
}

void CupsConnection::Fail() const { ThrowPrinterNotValid(WhyFailed()); }

CupsDest OpenCupsDest(const std::string& queue) {
  CupsDest opened;
  opened.Queue = queue;
  opened.Connection = std::make_unique<CupsConnection>();
  http_t* http = opened.Connection->Http();
  opened.Dest.reset(cupsGetNamedDest(http, queue.c_str(), nullptr));
  if (!opened.Dest) opened.Connection->Fail();
  opened.Info.reset(cupsCopyDestInfo(http, opened.Dest.get()));
  if (!opened.Info) opened.Connection->Fail();
  return opened;
}

std::vector<CupsMedia> QueueMedia(const CupsDest& queue) {
  std::vector<cups_size_t> sizes;
  const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                          CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), i,
                                CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      sizes.push_back(size);
    }
  }
  auto hasMargins = [&](const char* name) {
    return std::any_of(sizes.begin(), sizes.end(), [&](const cups_size_t& size) {
      return std::strcmp(size.media, name) == 0 && !IsBorderless(size);
    });
  };
  std::vector<CupsMedia> media;
  for (const cups_size_t& size : sizes) {
    std::string keyword = size.media;
    if (IsBorderless(size) && hasMargins(size.media)) keyword += kBorderlessSuffix;
    // Entries of one paper that differ in tray or type only are one choice here; with margins the
    // smallest come first, as CUPS picks them.
    if (std::any_of(media.begin(), media.end(),
                    [&](const CupsMedia& known) { return known.Keyword == keyword; })) {
      continue;
    }
    media.push_back({keyword, size});
  }
  return media;
}

namespace {

// The custom range's corner named in media-supported ("custom_min_0.5x0.5in", "custom_max_...") as
// width and length; copied, since libcups answers a size it has no table entry for in one buffer.
std::optional<std::pair<int, int>> CustomLimit(const CupsDest& queue, const char* prefix) {
  ipp_attribute_t* media =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), "media");
  for (int i = 0; media != nullptr && i < ippGetCount(media); ++i) {
    const char* name = ippGetString(media, i, nullptr);
    if (name == nullptr || std::strncmp(name, prefix, std::strlen(prefix)) != 0) continue;
    if (const pwg_media_t* size = pwgMediaForPWG(name)) return std::pair(size->width, size->length);
  }
  return std::nullopt;
}

// The smallest margin other than none the queue offers on one side, or none when that is all.
int SmallestMargin(const CupsDest& queue, const char* attribute) {
  ipp_attribute_t* margins =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), attribute);
  int smallest = 0;
  for (int i = 0; margins != nullptr && i < ippGetCount(margins); ++i) {
    const int margin = ippGetInteger(margins, i);
    if (margin > 0 && (smallest == 0 || margin < smallest)) smallest = margin;
  }
  return smallest;
}

}  // namespace

bool QueueTakesCustomSizes(const CupsDest& queue) {
  return CustomLimit(queue, "custom_min_") && CustomLimit(queue, "custom_max_");
}

std::optional<cups_size_t> QueueCustomMedia(const CupsDest& queue, int width, int length) {
  const auto smallest = CustomLimit(queue, "custom_min_");
  const auto largest = CustomLimit(queue, "custom_max_");
  if (!smallest || !largest || width < smallest->first || width > largest->first ||
      length < smallest->second || length > largest->second) {
    return std::nullopt;
  }
  const pwg_media_t* named = pwgMediaForSize(width, length);
  if (named == nullptr) return std::nullopt;
  cups_size_t size{};
  std::snprintf(size.media, sizeof size.media, "%s", named->pwg);
  size.width = width;
  size.length = length;
  size.left = SmallestMargin(queue, "media-left-margin");
  size.right = SmallestMargin(queue, "media-right-margin");
  size.top = SmallestMargin(queue, "media-top-margin");
  size.bottom = SmallestMargin(queue, "media-bottom-margin");
  return size;
}

cups_size_t ChosenMedia(const CupsDest& queue, const PageSetup& setup) {
  cups_size_t media{};
  if (!setup.Media.empty()) {
    for (const CupsMedia& offered : QueueMedia(queue)) {
      if (offered.Keyword == setup.Media) return offered.Size;
    }
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                setup.Media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
      ThrowPrinterNotValid(queue.Queue + " has no paper " + setup.Media);
    }
    return media;
  }
  if (setup.PaperSize.isValid()) {
    const QSizeF millimetres = setup.PaperSize.size(QPageSize::Millimeter);
    const int width = static_cast<int>(std::lround(millimetres.width() * 100));
    const int length = static_cast<int>(std::lround(millimetres.height() * 100));
    // libcups may answer a size far from the one asked (a 0.3 in square as 17 x 11 in), so its
    // answer is taken only where it is the same paper.
    if (cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), width, length,
                               CUPS_MEDIA_FLAGS_DEFAULT, &media) &&
        SamePaper(media.width / 100.0, media.length / 100.0, width / 100.0, length / 100.0)) {
      return media;
    }
    if (std::optional<cups_size_t> custom = QueueCustomMedia(queue, width, length)) return *custom;
    ThrowPrinterNotValid(queue.Queue + " has no paper " + setup.PaperSize.name().toStdString() +
                         (QueueTakesCustomSizes(queue) ? "" : " and takes no custom sizes"));
  }
  if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                               CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
    ThrowPrinterNotValid(queue.Queue + " reports no default paper");
  }
  return media;
}

std::vector<std::pair<std::string, std::string>> SetupJobOptions(const CupsDest& queue,
                                                                 const PageSetup& setup) {
  std::vector<std::pair<std::string, std::string>> options;
  if (!setup.Media.empty()) {
    if (IsBorderlessKeyword(setup.Media)) {
      // A borderless paper is the same size name with no margins, which only media-col can say.
      for (const CupsMedia& media : QueueMedia(queue)) {
        if (media.Keyword != setup.Media) continue;
        char collection[256];
        std::snprintf(
            collection, sizeof collection,
            "{media-size={x-dimension=%d y-dimension=%d} media-top-margin=0 media-bottom-margin=0 "
            "media-left-margin=0 media-right-margin=0}",
            media.Size.width, media.Size.length);
        options.emplace_back("media-col", collection);
      }
    } else {
      options.emplace_back("media", setup.Media);
    }
  }
  if (!setup.MediaSource.empty()) options.emplace_back("media-source", setup.MediaSource);
  if (!setup.MediaType.empty()) options.emplace_back("media-type", setup.MediaType);
  if (!setup.PrintQuality.empty()) {
    options.emplace_back("print-quality", std::to_string(PrintQualityValue(setup.PrintQuality)));
  }
  if (!setup.ColorMode.empty()) options.emplace_back("print-color-mode", setup.ColorMode);
  if (!setup.Resolution.empty()) options.emplace_back("printer-resolution", setup.Resolution);
  return options;
}
