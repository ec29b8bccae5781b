#include "printing/SystemPrinter.h"

#include <cups/cups.h>

#include <algorithm>
#include <utility>

#include "graphics/Errors.h"
#include "printing/CupsDest.h"

namespace {

std::vector<std::string> CupsDestNames(bool defaultOnly) {
  const CupsConnection connection;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(connection.Http(), &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (defaultOnly && !dests[i].is_default) continue;
    const std::string name = dests[i].name;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  cupsFreeDests(count, dests);
  return names;
}

// A printer for a printing system that could not be asked which printer is the default: every use
// says why, where no printer at all would say there is no default printer.
class UnaskedDefaultPrinter final : public PrinterBackend {
 public:
  explicit UnaskedDefaultPrinter(std::string why) : why_(std::move(why)) {}
  std::string Name() const override { return {}; }
  PageGeometry Geometry() override { throw EPrinter(why_); }
  std::unique_ptr<PrintJob> StartJob(const std::string&, const std::function<void()>&) override {
    throw EPrinter(why_);
  }

 private:
  std::string why_;
};

}  // namespace

std::vector<std::string> SystemPrinterNames() { return CupsDestNames(false); }

std::string DefaultSystemPrinterName() {
  const std::vector<std::string> names = CupsDestNames(true);
  return names.empty() ? std::string() : names.front();
}

std::unique_ptr<PrinterBackend> MakeDefaultSystemPrinter() {
  std::string name;
  try {
    name = DefaultSystemPrinterName();
  } catch (const EPrinter& error) {
    return std::make_unique<UnaskedDefaultPrinter>(error.what());
  }
  if (name.empty()) return nullptr;
  return MakeSystemPrinter(name, PageSetup{});
}
