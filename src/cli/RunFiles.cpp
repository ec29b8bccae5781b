#include "RunFiles.h"

PendingFile& RunFiles::Add(const std::string& finalName) {
  return *files_.emplace_back(std::make_unique<PendingFile>(finalName));
}

void RunFiles::Remove(const PendingFile& file) {
  files_.remove_if(
      [&file](const std::unique_ptr<PendingFile>& kept) { return kept.get() == &file; });
}

void RunFiles::CommitAll() {
  for (const std::unique_ptr<PendingFile>& file : files_) file->Commit();
}
