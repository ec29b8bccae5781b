#pragma once
// PlainComposerHost with the window's own handling of what the composition and the sheet print hand
// over (src/ui/FormComposerHost): the recoloured picture saved as "a.bmp" and the page image as
// "$$$.bmp" in the current folder, and the message "save" between the sheet print's two jobs. For
// the tests of the composition and the print that look at those files without the window.

#include "ComposerHost.h"
#include "writers/BmpWriter.h"

class WindowFilesHost : public PlainComposerHost {
 public:
  void SaveRecolouredPicture(const TBitmap& picture) override {
    PlainComposerHost::SaveRecolouredPicture(picture);
    WriteBmpFile("a.bmp", picture);
  }
  void SavePageImage(const TBitmap& pageImage) override {
    PlainComposerHost::SavePageImage(pageImage);
    WriteBmpFile("$$$.bmp", pageImage);
  }
  void PageImagePrinted() override {
    PlainComposerHost::PageImagePrinted();
    ShowMessage("save");
  }
};
