#pragma once
// What the user keeps for each printer queue, in one file both programs read and write:
// printers.conf in the configuration folder (ConfigFolder()). One group per queue,
// "[Printer NAME]", with the queue's name as CUPS spells it ('%', '[' and ']', which a group name
// cannot hold, written %25, %5B and %5D). The keys are the program's: the calibration's
// (Calibration.h in the composition), and whatever else is kept per queue. Groups and keys the
// program does not know are kept as they are. A damaged file is refused whole, with the reason;
// nothing is printed on the strength of half of one.

#include <optional>
#include <string>
#include <vector>

#include "settings/KeyFile.h"

class PrinterSettings {
 public:
  // The file both programs use: ConfigFolder()/printers.conf.
  static std::string DefaultFileName();

  // Reads fileName (by default the file above); a missing file is an empty store. Raises
  // Exception, naming the file and the reason, when it cannot be read or is damaged.
  static PrinterSettings Read(const std::string& fileName = DefaultFileName());

  const std::string& FileName() const { return fileName_; }

  // The queues that have settings kept.
  std::vector<std::string> Queues() const;
  std::optional<std::string> Value(const std::string& queue, const std::string& key) const;
  void SetValue(const std::string& queue, const std::string& key, const std::string& value);
  // The key goes; so does the queue's group once it holds nothing.
  void RemoveValue(const std::string& queue, const std::string& key);

  // Writes the store back to its file, whole (KeyFile::Write); a new file starts with a comment
  // that says what it is and what its keys mean.
  void Write() const;

  // The group that holds a queue's settings, and the queue a group holds (empty for a group that
  // is not a queue's).
  static std::string GroupOf(const std::string& queue);
  static std::string QueueOf(const std::string& group);

 private:
  PrinterSettings(std::string fileName, KeyFile file)
      : fileName_(std::move(fileName)), file_(std::move(file)) {}

  std::string fileName_;
  KeyFile file_;
};
