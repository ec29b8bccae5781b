#pragma once
// The application object. It owns the default error handler: an exception that escapes an event
// handler is shown in a modal error box titled with the program's file name, and the event loop
// goes on. Handlers connected to signals run through Guard, so that no exception unwinds through
// Qt's own frames; notify() catches whatever escapes the delivery of an event all the same.

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class DialogProvider;
class QTemporaryDir;

class VignelApplication : public QApplication {
 public:
  VignelApplication(int& argc, char** argv);
  ~VignelApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // The dialogs the window and the error box use; the real ones unless a test set its own.
  DialogProvider& Dialogs();
  void SetDialogs(DialogProvider* dialogs);

  // Shows error in the error box and returns when the user has closed it.
  void ShowException(const std::exception& error);

  // The error box's title: the program file's name without its extension.
  static std::string ErrorTitle();
  // The message as the error box shows it: with a full stop added when it does not end in one.
  static std::string ErrorText(const std::string& message);

  // Runs handler; an exception it throws goes to the running VignelApplication's error box.
  static void Guard(const std::function<void()>& handler);

 private:
  void ShowCurrentException();
  void KeepSettingsForThisRun();

  std::unique_ptr<QTemporaryDir> sessionSettings_;
  std::unique_ptr<DialogProvider> ownDialogs_;
  DialogProvider* dialogs_;
};
