#pragma once
// Dialogs answered by the test instead of a user: each Execute returns the answer set beforehand
// and every message and error box is recorded.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogProvider.h"
#include "printing/Printer.h"

class FakeDialogs : public DialogProvider {
 public:
  struct ErrorBox {
    std::string Title;
    std::string Text;
  };

  // Answers: OK with the value given, or cancel.
  bool OpenOk = false;
  std::string OpenFile;
  bool ColorOk = false;
  TColor ColorChoice = clBlack;
  std::unique_ptr<PrinterBackend> SetupChoice;  // null: cancel
  PrintExtras ExtrasChoice;                     // what ChosenPrintExtras answers

  int OpenShown = 0;
  int ColorShown = 0;
  int SetupShown = 0;
  const PrinterBackend* SetupCurrent = nullptr;  // the printer the setup dialog was shown for
  std::vector<std::string> Messages;
  std::vector<ErrorBox> Errors;
  std::function<void()> OnMessage;  // runs while a message box would be up

  bool ExecuteOpenPicture(QWidget*, std::string& fileName) override {
    ++OpenShown;
    if (OpenOk) fileName = OpenFile;
    return OpenOk;
  }
  bool ExecuteColor(QWidget*, TColor& color) override {
    ++ColorShown;
    if (ColorOk) color = ColorChoice;
    return ColorOk;
  }
  std::unique_ptr<PrinterBackend> ExecutePrinterSetup(QWidget*,
                                                      const PrinterBackend* current) override {
    ++SetupShown;
    SetupCurrent = current;
    return std::move(SetupChoice);
  }
  PrintExtras ChosenPrintExtras() const override { return ExtrasChoice; }
  void ShowMessage(QWidget*, const std::string& text) override {
    Messages.push_back(text);
    if (OnMessage) OnMessage();
  }
  void ShowError(QWidget*, const std::string& title, const std::string& text) override {
    Errors.push_back({title, text});
  }
};
