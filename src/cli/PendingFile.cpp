/*
 * Creates a hidden temporary beside the final file, then either renames it into place or removes
 * it on destruction.
 */
#include "PendingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "graphics/Errors.h"

namespace {

// mkstemps makes the file readable by its owner only; an output file gets the usual permissions.
void GiveUsualPermissions(int fd) {
  // umask can only be read by setting it, so the old mask is put back at once. A mask of 022 gives
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

PendingFile::PendingFile(std::string finalName) : finalName_(std::move(finalName)) {
  const std::filesystem::path finalPath(finalName_);
  const std::string extension = finalPath.extension().string();
  // For "out/sheet.png" this is "out/.sheet.XXXXXX.png"; sharing the directory lets rename replace
  // the final file in one step.
  std::filesystem::path pattern = finalPath.parent_path() /
                                  ("." + finalPath.stem().string() + ".XXXXXX" + extension);
  std::string name = pattern.string();
  const int fd = mkstemps(name.data(), static_cast<int>(extension.size()));
  if (fd < 0) throw EFCreateError(finalName_);
  GiveUsualPermissions(fd);
  close(fd);
  tempName_ = name;
}

PendingFile::~PendingFile() {
  if (!committed_) std::remove(tempName_.c_str());
}

void PendingFile::Commit() {
  // A failed rename leaves committed_ false, so the destructor still removes the temporary.
  if (std::rename(tempName_.c_str(), finalName_.c_str()) != 0) throw EFCreateError(finalName_);
  committed_ = true;
}
