#pragma once
// The composition's view of the main window: the options read from its controls, its two image
// controls, its caption, the printing indicator and the message box.

#include "ComposerHost.h"

class TpcxForm;

class FormComposerHost : public ComposerHost {
 public:
  explicit FormComposerHost(TpcxForm& form) : form_(form) {}

  std::string PictureFileName() override;
  int VignelsAcross() override;
  int BorderStyle() override;
  TColor BorderColor() override;
  bool RecolourBlackChecked() override;
  bool PrintBlankChecked() override;
  TImage& MainImage() override;
  TImage& PreviewImage() override;
  void SetCaption(const std::string& caption) override;
  void ShowPrintingIndicator() override;
  void ShowMessage(const std::string& text) override;
  std::string JobTitle(PrintJobKind job) override;
  int StartPlace() override;

 private:
  TpcxForm& form_;
};
