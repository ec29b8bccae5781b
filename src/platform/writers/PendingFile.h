#pragma once
// Every file the programs write goes through here, so that it appears whole or not at all: it is
// written under a short temporary name in the folder of its final name, flushed to disk and renamed
// into place. Dropped before that, the temporary goes and a file already under the final name stays
// as it was. A final name that is a symbolic link is written where the link points, as cp and the
// shell's redirection do, and the link stays.

#include <cstddef>
#include <string>
#include <vector>

struct PendingSignalSlot;

class PendingFile {
 public:
  // Creates the temporary; EFCreateError ("Cannot create file %s", with the reason) naming
  // finalName when its folder refuses it, when what it names (links followed) exists and is not a
  // regular file ("not a regular file"), or when its links form a loop.
  explicit PendingFile(std::string finalName);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The name the user gave, for messages.
  const std::string& FinalName() const { return finalName_; }
  // The file that Commit replaces: the final name with its symbolic links followed.
  const std::string& TargetName() const { return targetName_; }
  // Where the writer writes; it ends with the final name's extension when that is short.
  const std::string& TempName() const { return tempName_; }
  // The temporary, open for writing.
  int Descriptor() const { return fd_; }
  // A name by which Qt's file classes reach the temporary. Qt turns names into UTF-8, so a folder
  // whose name is not valid UTF-8 (legal on Linux) is reached through the open descriptor instead.
  std::string QtName() const;

  // Writes all of data at the temporary's current position; EFCreateError with the reason.
  void Write(const void* data, std::size_t size);
  // Raises EFCreateError for the final name, with the system's reason for errorNumber.
  [[noreturn]] void Fail(int errorNumber) const;
  [[noreturn]] void Fail(const std::string& reason) const;

  // Flushes the temporary to disk and closes it, once everything is written: a full disk or a lost
  // server may only show here (EFCreateError). A file of many is closed as soon as it is written,
  // so that they do not hold a descriptor each; Commit closes a file that is still open.
  void Close();

  // Flushes the temporary to disk and renames it over the file the final name leads to, its
  // symbolic links followed (EFCreateError naming the final name when that fails).
  void Commit();
  // Flushes it and gives it the first free name of NAME.ext, NAME-2.ext, NAME-3.ext ... made from
  // the final name, never replacing a file; returns the name it took.
  std::string CommitAsNewFile();

 private:
  friend void CommitTogether(const std::vector<PendingFile*>& files);
  void RefuseReplacingAnythingButAFile() const;
  // How Place put the temporary in place: over nothing, in exchange for the file that was there
  // (now under the temporary's name), or over it for good where the file system cannot exchange.
  enum class Placed { No, New, Exchanged, Replaced };
  void Place();
  void Unplace();

  std::string finalName_;
  std::string targetName_;
  std::string tempName_;
  int fd_ = -1;
  PendingSignalSlot* signalSlot_ = nullptr;
  Placed placed_ = Placed::No;
  bool committed_ = false;
};

// Puts every file in place, or none of them: each is closed first (its data on disk), then each
// takes its final name in turn. A file that was under a final name is exchanged with the
// temporary and kept under the temporary's name until every file has its place; when one cannot
// take its place (a folder put there meanwhile, a full folder), every one placed before is put
// back as it was, and EFCreateError names the file that failed. The signals of
// RemovePendingFilesOnSignals wait while the files take their places. A file system that cannot
// exchange two names (EINVAL) has the file renamed over the old one, which cannot be put back.
void CommitTogether(const std::vector<PendingFile*>& files);

// Makes Ctrl-C, TERM and HUP remove the temporaries of the files being written, however many,
// before the program ends as the signal would have ended it. Signals the program was started
// ignoring stay ignored. A write past the file-size limit (ulimit -f) then fails with "File too
// large" instead of killing the program with SIGXFSZ, which would leave its temporary behind.
void RemovePendingFilesOnSignals();
