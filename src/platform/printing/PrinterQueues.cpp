#include "printing/SystemPrinter.h"

#include <cups/cups.h>

#include <algorithm>

namespace {

std::vector<std::string> CupsDestNames(bool defaultOnly) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (defaultOnly && !dests[i].is_default) continue;
    const std::string name = dests[i].name;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  cupsFreeDests(count, dests);
  return names;
}

}  // namespace

std::vector<std::string> SystemPrinterNames() { return CupsDestNames(false); }

std::string DefaultSystemPrinterName() {
  const std::vector<std::string> names = CupsDestNames(true);
  return names.empty() ? std::string() : names.front();
}
