/*
 * Feeds the command line's options to the composition and keeps at most one recoloured picture
 * among the run's files. Each save drops the one before it, checks that the name is free, then
 * writes and closes a new pending file, which takes its name when the run commits.
 */
#include "ToolComposerHost.h"

#include <ostream>

#include "CommandLine.h"
#include "RunFiles.h"
#include "SameFile.h"
#include "graphics/PixelRows.h"

namespace {

constexpr const char* kRecolouredPictureFile = "a.bmp";

}  // namespace

ToolComposerHost::ToolComposerHost(const SheetOptions& options, RunFiles& files, std::ostream& err)
    : options_(options), files_(files), err_(err) {
  PictureKinds = PictureKindRule::ByContent;
  PictureDecoding = PictureDecode::PlaceSize;
  FileName = options.Picture;
  Across = options.Across;
  Border = options.Border;
  Color = options.Color;
  RecolourBlack = options.Recolour;
  PrintBlank = options.Blank;
}

void ToolComposerHost::SaveRecolouredPicture(const TBitmap& picture) {
  PlainComposerHost::SaveRecolouredPicture(picture);
  // Dropped before the clash check, and the pointer cleared with it, so the early return below
  // leaves no pointer to a destroyed file.
  if (recoloured_ != nullptr) files_.Remove(*recoloured_);
  recoloured_ = nullptr;
  const std::string clash = Clash();
  if (!clash.empty()) {
    err_ << "vignelsheet: warning: " << kRecolouredPictureFile << " is " << clash
         << "; the recoloured picture is not saved" << std::endl;
    return;
  }
  recoloured_ = &files_.Add(kRecolouredPictureFile);
  BitmapRows rows(picture);
  BmpKind().Write(*recoloured_, rows, PictureResolution{});
  recoloured_->Close();
}

std::string ToolComposerHost::Clash() const {
  // Every picture of the run is checked, not just the one being composed, so a.bmp given as a
  // later picture also blocks the save.
  for (const std::string& picture : options_.Pictures) {
    if (SameFile(kRecolouredPictureFile, picture))
      return options_.Pictures.size() > 1 ? "the picture " + picture : "the picture itself";
  }
  if (!options_.OutputFile.empty() && SameFile(kRecolouredPictureFile, options_.OutputFile))
    return "the sheet's file (--output)";
  if (!options_.VignelFile.empty() && SameFile(kRecolouredPictureFile, options_.VignelFile))
    return "the vignel's file (--vignel)";
  return "";
}
