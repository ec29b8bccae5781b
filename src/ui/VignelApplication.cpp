#include "VignelApplication.h"

#include <QFileInfo>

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
      dialogs_(ownDialogs_.get()) {}

VignelApplication::~VignelApplication() = default;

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
