// vignel: prints sheets of framed copies of one picture. Takes no arguments and keeps no settings.

#include <optional>

#include "GraphicalSession.h"
#include "PcxForm.h"
#include "VignelApplication.h"
#include "printing/SystemPrinter.h"

int main(int argc, char** argv) {
  RequireGraphicalSession(argc, argv);
  std::optional<GraphicalSessionStart> starting(std::in_place);
  VignelApplication application(argc, argv);
  starting.reset();
  std::unique_ptr<PrinterBackend> printer;
  VignelApplication::Guard([&printer] { printer = MakeStartUpPrinter(); });
  TpcxForm pcxForm(application.Dialogs(), std::move(printer));
  pcxForm.show();
  return application.exec();
}
