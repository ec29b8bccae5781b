#pragma once
// An output file that appears whole or not at all: it is written under a temporary name in the
// directory of its final name and renamed into place by Commit(); dropped without Commit(), the
// temporary goes and a file already under the final name stays as it was.

#include <string>

class PendingFile {
 public:
  // Creates the temporary file; EFCreateError ("Cannot create file %s") naming finalName when the
  // directory refuses it.
  explicit PendingFile(std::string finalName);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& FinalName() const { return finalName_; }
  // Where the writer writes; it ends with the final name's extension, for writers that go by it.
  const std::string& TempName() const { return tempName_; }

  // Renames the temporary over the final name (EFCreateError naming it when that fails).
  void Commit();

 private:
  std::string finalName_;
  std::string tempName_;
  bool committed_ = false;
};
