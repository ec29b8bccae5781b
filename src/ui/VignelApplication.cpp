#include "VignelApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "DialogProvider.h"
#include "QtDialogProvider.h"

namespace {

// Shown for an exception that is not a std::exception, which none of our code throws on purpose.
const char* const kUnknownError = "An unexpected error occurred";

class UnknownError : public std::exception {
 public:
  const char* what() const noexcept override { return kUnknownError; }
};

}  // namespace

VignelApplication::VignelApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      ownDialogs_(std::make_unique<QtDialogProvider>()),
      dialogs_(ownDialogs_.get()) {
  KeepSettingsForThisRun();
}

VignelApplication::~VignelApplication() = default;

// Qt's file and colour dialogs keep the folders visited, their history and the custom colours in
// QtProject.conf of the user's configuration, and read them back at the next start. The program
// keeps only what it writes itself between runs (the picture folder, PictureFolder.h), so Qt's
// settings live in a folder of this run's own, removed when the run ends; within the run the
// dialogs still remember.
void VignelApplication::KeepSettingsForThisRun() {
  sessionSettings_ =
      std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vignel-XXXXXX"));
  // Without a folder of our own nothing is to be kept at all: a path under a file cannot be made.
  const QString folder =
      sessionSettings_->isValid() ? sessionSettings_->path() : QStringLiteral("/dev/null/vignel");
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, folder);
    QSettings::setPath(format, QSettings::SystemScope, folder);
  }
}

bool VignelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
    return false;
  }
}

DialogProvider& VignelApplication::Dialogs() { return *dialogs_; }

void VignelApplication::SetDialogs(DialogProvider* dialogs) {
  dialogs_ = dialogs != nullptr ? dialogs : ownDialogs_.get();
}

void VignelApplication::ShowException(const std::exception& error) {
  dialogs_->ShowError(activeWindow(), ErrorTitle(), ErrorText(error.what()));
}

std::string VignelApplication::ErrorTitle() {
  return QFileInfo(applicationFilePath()).baseName().toStdString();
}

std::string VignelApplication::ErrorText(const std::string& message) {
  if (!message.empty() && message.back() == '.') return message;
  return message + '.';
}

void VignelApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    if (auto* application = dynamic_cast<VignelApplication*>(instance())) {
      application->ShowCurrentException();
    } else {
      std::fputs("Error raised with no application to show it\n", stderr);
    }
  }
}

// Called only from inside a catch block: the exception being handled is still current.
void VignelApplication::ShowCurrentException() {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowException(UnknownError());
    }
  } catch (...) {
    // The error box itself failed (for example out of memory); there is nobody left to tell but
    // the terminal, and the event loop must go on.
    std::fputs("Could not show an error message\n", stderr);
  }
}
