/*
 * Holds the pending files of a run in one list, whose order Names and CommitAll both follow.
 */
#include "RunFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

PendingFile& RunFiles::Add(const std::string& finalName, const PendingFile* after) {
  auto file = std::make_unique<PendingFile>(finalName);
  struct stat status {};
  // A folder in the target's place is reported before the file joins the list.
  if (::stat(file->TargetName().c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    file->Fail(EISDIR);
  auto place = std::find_if(
      files_.begin(), files_.end(),
      [after](const std::unique_ptr<PendingFile>& kept) { return kept.get() == after; });
  // insert places before its iterator, so it is moved one past the match; a null or unknown after
  // leaves it at the end, which appends.
  if (place != files_.end()) ++place;
  return **files_.insert(place, std::move(file));
}

void RunFiles::Remove(const PendingFile& file) {
  // Matched by address, not by name; the file is destroyed here, so references to it end.
  files_.remove_if(
      [&file](const std::unique_ptr<PendingFile>& kept) { return kept.get() == &file; });
}

void RunFiles::CloseAll() {
  for (const std::unique_ptr<PendingFile>& file : files_) file->Close();
}

void RunFiles::CommitAll() {
  std::vector<PendingFile*> files;
  for (const std::unique_ptr<PendingFile>& file : files_) files.push_back(file.get());
  CommitTogether(files);
}

std::vector<std::string> RunFiles::Names() const {
  std::vector<std::string> names;
  for (const std::unique_ptr<PendingFile>& file : files_) names.push_back(file->FinalName());
  return names;
}
