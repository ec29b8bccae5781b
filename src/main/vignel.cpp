// vignel: prints sheets of framed copies of one picture, the one named on the command line if any.

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

#include "GraphicalSession.h"
#include "PcxForm.h"
#include "QtDialogProvider.h"
#include "VignelApplication.h"
#include "printing/StartUpPrinter.h"

// The application object must exist before the arguments are parsed and the form is made, and the
// form before event processing starts in exec, whose result is the exit status.
int main(int argc, char** argv) {
  RequireGraphicalSession(argc, argv);
  std::optional<GraphicalSessionStart> starting(std::in_place);
  VignelApplication application(argc, argv);
  starting.reset();
  QCommandLineParser arguments;
  arguments.setApplicationDescription(
      QStringLiteral("Prints sheets of framed copies of a picture (BMP or JPEG)."));
  arguments.addHelpOption();
  arguments.addPositionalArgument(QStringLiteral("FILE"),
                                  QStringLiteral("The picture to open, as if chosen with Open."),
                                  QStringLiteral("[FILE]"));
  // Handles --help and unknown options by ending the process here, so the form is not built for
  // such a run.
  arguments.process(application);
  TpcxForm pcxForm(application.Dialogs(),
                   std::make_unique<StartUpPrinter>(QtDialogProvider::DefaultPdfFileName()));
  // Only the first argument is opened, and before the window is shown. The path goes over as an
  // absolute one in the file system's own byte encoding.
  if (!arguments.positionalArguments().isEmpty())
    pcxForm.OpenPicture(
        QFile::encodeName(QFileInfo(arguments.positionalArguments().front()).absoluteFilePath())
            .toStdString());
  pcxForm.show();
  return application.exec();
}
