#pragma once
// The tool's side of the composition: the command line's options, nothing shown, and the
// recoloured picture kept among the run's files under a temporary name in the current folder until
// the run has succeeded, when it takes its name, "a.bmp". It never replaces the picture it was
// made from, nor a file the run writes.

#include <iosfwd>

#include "ComposerHost.h"

struct SheetOptions;
class PendingFile;
class RunFiles;

class ToolComposerHost : public PlainComposerHost {
 public:
  ToolComposerHost(const SheetOptions& options, RunFiles& files, std::ostream& err);

  // The tool shows nothing while it composes.
  bool ShowsImages() override { return false; }
  void SaveRecolouredPicture(const TBitmap& picture) override;

 private:
  // What a.bmp already is to this run, or empty when it is free to take.
  std::string Clash() const;

  const SheetOptions& options_;
  RunFiles& files_;
  std::ostream& err_;
  PendingFile* recoloured_ = nullptr;
};
