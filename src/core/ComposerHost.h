#pragma once
// What the composition and the sheet print need of the window: the user's options, read at the
// moment they are used, the two image controls, the caption, the printing indicator and the message
// box, and what becomes of the pictures the program saves beside its prints. The composition
// itself writes no file and shows nothing: the window implements this over its controls and
// writes its files in the current folder; tests and the command-line tool use PlainComposerHost.

#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Image.h"

class TBitmap;

enum BorderKind { bkNone = 0, bkBox = 1, bkStamp = 2 };

// The print jobs the program makes: the sheet print's two and the alignment test page.
enum class PrintJobKind { PageImage, Sheet, TestPage };

// The border a style index draws: its own kind for None and Box, the stamp for any other value.
BorderKind BorderKindOf(int style);

// How a picture file's kind is told: the window goes by the file's name alone; the command-line
// tool by the file's first bytes, which lets it read PNG, TIFF, WebP and GIF besides BMP and JPEG.
enum class PictureKindRule { ByName, ByContent };

// How large the picture is decoded: Full, at its own size; PlaceSize, as small as its place on the
// sheet allows (a JPEG at the largest of libjpeg's reductions that keeps at least twice the
// picture's pixels in the vignel each way), which the command-line tool uses for speed.
enum class PictureDecode { Full, PlaceSize };

class ComposerHost {
 public:
  virtual ~ComposerHost() = default;

  virtual std::string PictureFileName() = 0;  // empty until the user has picked a file
  virtual int VignelsAcross() = 0;            // 2 to 9
  virtual int BorderStyle() = 0;              // a BorderKind; any other value draws the stamp
  virtual TColor BorderColor() = 0;
  virtual bool RecolourBlackChecked() = 0;  // "Color B/W Image"
  virtual bool PrintBlankChecked() = 0;     // "Print Blank Vignels"
  virtual PictureKindRule KindRule() { return PictureKindRule::ByName; }
  virtual PictureDecode Decoding() { return PictureDecode::Full; }

  virtual TImage& MainImage() = 0;     // the vignel at 100 pixels per inch, cut to the control
  virtual TImage& PreviewImage() = 0;  // the page preview, drawn over the whole control
  // Whether anyone looks at the two images: a host with no window (the tool) is spared drawing
  // them while it composes.
  virtual bool ShowsImages() { return true; }
  // Every composition puts the program's own title back in the caption.
  virtual void ShowProgramTitle() = 0;

  // Starts the indicator's timer, shows "Printer is Printing" and repaints it at once.
  virtual void ShowPrintingIndicator() = 0;
  // A modal message with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // The name the printer system lists the sheet print's next job under; empty leaves the
  // printer's title as it stands.
  virtual std::string JobTitle(PrintJobKind) { return {}; }

  // The picture the recolour option has just recoloured, at its own size. An exception stops the
  // composition there, before the border is drawn.
  virtual void SaveRecolouredPicture(const TBitmap& picture) = 0;
  // The sheet print's page image at 200 dpi, drawn and about to be printed. An exception stops
  // the print before its first job.
  virtual void SavePageImage(const TBitmap& pageImage) = 0;
  // Between the sheet print's two jobs: the page image is printed and the sheet comes next. The
  // sheet is composed afresh after this returns, so window events may run here.
  virtual void PageImagePrinted() = 0;
  // The first place of the sheet that gets a vignel, from 1 at the top left, across then down.
  virtual int StartPlace() { return 1; }
};

// Options held in plain fields, for tests and the command-line tool; it saves no file and counts
// what it is handed. Its two images are the sizes of the window's controls.
class PlainComposerHost : public ComposerHost {
 public:
  PlainComposerHost();

  std::string FileName;
  int Across = 4;
  int Border = bkBox;
  TColor Color = clBlack;
  bool RecolourBlack = false;
  bool PrintBlank = false;
  PictureKindRule PictureKinds = PictureKindRule::ByName;
  PictureDecode PictureDecoding = PictureDecode::Full;

  int ProgramTitleShown = 0;          // how often ShowProgramTitle ran
  int IndicatorShown = 0;             // how often ShowPrintingIndicator ran
  std::vector<std::string> Messages;  // every ShowMessage text, in order
  int RecolouredPicturesSaved = 0;    // how often SaveRecolouredPicture ran
  int PageImagesSaved = 0;            // how often SavePageImage ran
  int PageImagesPrinted = 0;          // how often PageImagePrinted ran

  std::string PictureFileName() override { return FileName; }
  int VignelsAcross() override { return Across; }
  int BorderStyle() override { return Border; }
  TColor BorderColor() override { return Color; }
  bool RecolourBlackChecked() override { return RecolourBlack; }
  bool PrintBlankChecked() override { return PrintBlank; }
  PictureKindRule KindRule() override { return PictureKinds; }
  PictureDecode Decoding() override { return PictureDecoding; }
  TImage& MainImage() override { return mainImage_; }
  TImage& PreviewImage() override { return previewImage_; }
  void ShowProgramTitle() override { ++ProgramTitleShown; }
  void ShowPrintingIndicator() override { ++IndicatorShown; }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void SaveRecolouredPicture(const TBitmap&) override { ++RecolouredPicturesSaved; }
  void SavePageImage(const TBitmap&) override { ++PageImagesSaved; }
  void PageImagePrinted() override { ++PageImagesPrinted; }

 private:
  TImage mainImage_;
  TImage previewImage_;
};
