#pragma once
// The composition's view of the main window: the options read from its controls, its two image
// controls, its caption, the printing indicator and the message box. Beside its prints the window
// saves the recoloured picture as "a.bmp" and the page image as "$$$.bmp" in the current folder,
// replacing what is there, and between the sheet print's two jobs it says "save".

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
  void ShowProgramTitle() override;
  void ShowPrintingIndicator() override;
  void ShowMessage(const std::string& text) override;
  std::string JobTitle(PrintJobKind job) override;
  void SaveRecolouredPicture(const TBitmap& picture) override;
  void SavePageImage(const TBitmap& pageImage) override;
  void PageImagePrinted() override;
  int StartPlace() override;

 private:
  TpcxForm& form_;
};
