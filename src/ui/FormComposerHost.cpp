/*
 * Answers the composition from the form's controls and passes its messages and pictures on to the
 * dialogs and the BMP writer. Nothing is cached: each call reads the control as it stands, so an
 * option changed between two calls gives a different answer. The form is held by reference and
 * must outlive this object.
 */
#include "FormComposerHost.h"

#include <QCheckBox>
#include <QString>

#include "ColorDialog.h"
#include "DialogProvider.h"
#include "ImageControl.h"
#include "OpenPictureDialog.h"
#include "PcxForm.h"
#include "RadioGroup.h"
#include "UpDown.h"
#include "WindowTexts.h"
#include "writers/BmpWriter.h"

namespace {

// Relative names: the files land in whatever folder the program runs in.
constexpr const char* kRecolouredPictureFile = "a.bmp";
// A fixed name, so each page image overwrites the one before.
constexpr const char* kPageImageFile = "$$$.bmp";

}  // namespace

std::string FormComposerHost::PictureFileName() { return form_.OpenPictureDialog1->FileName; }

int FormComposerHost::VignelsAcross() { return form_.NumberOfUpDown->Position(); }

int FormComposerHost::BorderStyle() { return form_.BorderRadioGroup->ItemIndex(); }

TColor FormComposerHost::BorderColor() { return form_.BorderColorDialog->Color; }

bool FormComposerHost::RecolourBlackChecked() { return form_.ColorBWImageCheckBox->isChecked(); }

bool FormComposerHost::PrintBlankChecked() { return form_.PrintBlankCheckBox->isChecked(); }

TImage& FormComposerHost::MainImage() { return form_.MainImage->Image(); }

TImage& FormComposerHost::PreviewImage() { return form_.PreviewImage->Image(); }

void FormComposerHost::ShowProgramTitle() {
  form_.setWindowTitle(QString::fromUtf8(ApplicationTitle));
}

void FormComposerHost::ShowPrintingIndicator() { form_.ShowPrintingIndicator(); }

void FormComposerHost::ShowMessage(const std::string& text) {
  form_.Dialogs().ShowMessage(&form_, text);
}

// Built from the file name the open dialog holds at the time of the call.
std::string FormComposerHost::JobTitle(PrintJobKind job) {
  return PrintJobTitle(PictureFileName(), job);
}

void FormComposerHost::SaveRecolouredPicture(const TBitmap& picture) {
  WriteBmpFile(kRecolouredPictureFile, picture);
}

void FormComposerHost::SavePageImage(const TBitmap& pageImage) {
  WriteBmpFile(kPageImageFile, pageImage);
}

void FormComposerHost::PageImagePrinted() { ShowMessage("save"); }

// This option comes from the extras last accepted in the printer setup dialog, not from a control
// of the form.
int FormComposerHost::StartPlace() { return form_.Dialogs().ChosenPrintExtras().StartPlace; }
