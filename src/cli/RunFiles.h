#pragma once
// The files one run writes (the sheet or its pages, the vignel, the recoloured picture), each under
// a temporary name until the whole run has succeeded; then all are put in place together. A run
// that fails, or is stopped, leaves none of them and every earlier file as it was.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "writers/PendingFile.h"

class RunFiles {
 public:
  // A new file of the run, to be written under its temporary name, listed after the file after
  // when given, else last; EFCreateError as PendingFile, and "Is a directory" for a folder in its
  // place, which it could never replace.
  PendingFile& Add(const std::string& finalName, const PendingFile* after = nullptr);
  // Drops a file of the run, its temporary removed.
  void Remove(const PendingFile& file);

  // Every file written, its data flushed to disk: what may still fail before the files take their
  // names (a full disk) fails here.
  void CloseAll();
  // Puts every file in place, or none (CommitTogether).
  void CommitAll();

  // The files' names as given, in their order.
  std::vector<std::string> Names() const;

 private:
  std::list<std::unique_ptr<PendingFile>> files_;
};
