#pragma once
// The files one run writes (the sheet or its pages, the vignel, the recoloured picture), each under
// a temporary name until the whole run has succeeded; then all are put in place together. A run
// that fails, or is stopped, leaves none of them and every earlier file as it was.

#include <list>
#include <memory>
#include <string>

#include "writers/PendingFile.h"

class RunFiles {
 public:
  // A new file of the run, to be written under its temporary name; EFCreateError as PendingFile.
  PendingFile& Add(const std::string& finalName);
  // Drops a file of the run, its temporary removed.
  void Remove(const PendingFile& file);

  // Puts every file in place, in the order they were added.
  void CommitAll();

 private:
  std::list<std::unique_ptr<PendingFile>> files_;
};
