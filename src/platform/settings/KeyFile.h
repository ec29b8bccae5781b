#pragma once
// A settings file in the key file format of freedesktop.org desktop entries, read
// and written by GLib's GKeyFile: groups in brackets, "Key=Value" lines under them, '#' comments.
// Strings are escaped as the format says (\s, \n, \t, \\), so any text survives a round trip. A
// file is read whole and checked whole: one that is not such a file, or that holds a value that is
// not valid text, is refused with the reason, never used in part. It is written whole through
// PendingFile, so a reader finds the old file or the new one, never half of one; comments and
// groups and keys the program does not know are kept.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _GKeyFile;

class KeyFile {
 public:
  // An empty file.
  KeyFile();
  ~KeyFile();
  KeyFile(KeyFile&&) noexcept;
  KeyFile& operator=(KeyFile&&) noexcept;
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Reads fileName; a file that is not there reads as an empty one. Raises Exception naming the
  // file and what is wrong ("line 3 is not a key-value pair, group, or comment", "is a directory")
  // when it cannot be read or is damaged; nothing of it is then taken.
  static KeyFile Read(const std::string& fileName);
  // The same from text; fileName is for messages only.
  static KeyFile Parse(const std::string& text, const std::string& fileName);

  std::vector<std::string> Groups() const;
  std::vector<std::string> Keys(const std::string& group) const;
  bool HasGroup(const std::string& group) const;
  // The value unescaped; empty when the group or key is not there.
  std::optional<std::string> Value(const std::string& group, const std::string& key) const;
  // Group and key names are checked here: Exception for a name the format cannot hold (empty, or a
  // group with '[' or ']' or a control character, a key with '=', '[' or ']' or with spaces at
  // either end).
  void SetValue(const std::string& group, const std::string& key, const std::string& value);
  // The key goes; so does its group once it holds no key.
  void RemoveKey(const std::string& group, const std::string& key);
  void RemoveGroup(const std::string& group);
  // The comment at the head of the file, one line per line of text, each written after "# ".
  std::string HeadComment() const;
  void SetHeadComment(const std::string& lines);

  std::string Text() const;
  // Writes Text() to fileName through PendingFile (links followed, the old file replaced at once
  // when it is whole); the folder is made for the user alone (0700) when missing. EFCreateError
  // naming the file when it cannot be written.
  void Write(const std::string& fileName) const;

  // Whether the format can hold name as a group name, or as a key.
  static bool IsGroupName(const std::string& name);
  static bool IsKeyName(const std::string& name);

 private:
  explicit KeyFile(_GKeyFile* file);
  struct Free {
    void operator()(_GKeyFile* file) const;
  };
  std::unique_ptr<_GKeyFile, Free> file_;
};
