/*
 * Wraps GLib's key file parser so that callers deal in std::string and exceptions instead of
 * GLib's memory and errors. Read fetches a bounded number of bytes and hands them to Parse, which
 * loads them and tries each value before it gives out the object. Edits then work on the GKeyFile
 * in memory, and nothing reaches the disk until Write turns it into text and commits it through
 * PendingFile. Strings and lists from GLib go into holders, which free them also when an exception
 * is thrown.
 */
#include "settings/KeyFile.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "decoders/PictureFile.h"
#include "graphics/Errors.h"
#include "settings/ConfigFolder.h"
#include "writers/PendingFile.h"

namespace {

// A settings file of ours is a few hundred bytes; one past this is no settings file.
constexpr std::uint64_t kLargestFile = 1 << 20;

struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHolder = std::unique_ptr<GError, FreeError>;

struct FreeText {
  void operator()(gchar* text) const { g_free(text); }
};
using TextHolder = std::unique_ptr<gchar, FreeText>;

struct FreeList {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using ListHolder = std::unique_ptr<gchar*, FreeList>;

// Takes ownership of a GLib string array and copies it; the holder frees the array even if a copy
// throws. Null, which GLib gives for the keys of an unknown group, yields an empty vector.
std::vector<std::string> ListOf(gchar** list) {
  const ListHolder held(list);
  std::vector<std::string> names;
  for (gchar** item = list; item != nullptr && *item != nullptr; ++item) names.emplace_back(*item);
  return names;
}

[[noreturn]] void RefuseFile(const std::string& fileName, const std::string& reason) {
  throw Exception("The settings file " + fileName + " cannot be read: " + reason +
                  "; correct or remove it");
}

void RequireName(bool valid, const char* what, const std::string& name) {
  if (!valid)
    throw Exception(std::string("A settings file cannot hold \"") + name + "\" as a " + what);
}

}  // namespace

void KeyFile::Free::operator()(_GKeyFile* file) const { g_key_file_free(file); }

KeyFile::KeyFile() : file_(g_key_file_new()) {}
KeyFile::KeyFile(_GKeyFile* file) : file_(file) {}
KeyFile::~KeyFile() = default;
// A moved-from KeyFile holds a null file, so it may only be destroyed or assigned to.
KeyFile::KeyFile(KeyFile&&) noexcept = default;
KeyFile& KeyFile::operator=(KeyFile&&) noexcept = default;

KeyFile KeyFile::Read(const std::string& fileName) {
  struct stat status {};
  if (::stat(fileName.c_str(), &status) != 0) {
    // Only a missing file counts as empty. Any other failure, such as a folder that may not be
    // searched, is refused, or a later Write could replace settings that were merely out of reach.
    if (errno == ENOENT) return KeyFile();
    RefuseFile(fileName, SystemReason(errno));
  }
  std::vector<std::uint8_t> bytes;
  try {
    PictureFile file(fileName);
    if (file.Size() > kLargestFile)
      RefuseFile(fileName, "it is larger than " + std::to_string(kLargestFile >> 20) + " MiB");
    bytes = file.ReadAll(kLargestFile);
  } catch (const EFileError& error) {
    RefuseFile(fileName, error.Reason().empty() ? "it cannot be opened" : error.Reason());
  }
  return Parse(std::string(bytes.begin(), bytes.end()), fileName);
}

KeyFile KeyFile::Parse(const std::string& text, const std::string& fileName) {
  // GLib would read up to a NUL and quietly drop the rest.
  if (text.find('\0') != std::string::npos) RefuseFile(fileName, "it holds a NUL byte");
  KeyFile parsed;
  // GLib wants the error pointer null on entry. It stays null through the loop below, since each
  // failure there ends in RefuseFile.
  GError* error = nullptr;
  if (!g_key_file_load_from_data(parsed.file_.get(), text.data(), text.size(),
                                 static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS), &error)) {
    const ErrorHolder held(error);
    RefuseFile(fileName, error->message);
  }
  // Every value is read once here, so that one that is not valid text is refused with the file
  // rather than when it is first needed.
  for (const std::string& group : parsed.Groups()) {
    for (const std::string& key : parsed.Keys(group)) {
      // Fails on bytes that are not UTF-8 and on escapes the format does not know, such as \q.
      TextHolder value(
          g_key_file_get_string(parsed.file_.get(), group.c_str(), key.c_str(), &error));
      if (!value) {
        const ErrorHolder held(error);
        RefuseFile(fileName, "[" + group + "] " + key + ": " + error->message);
      }
    }
  }
  return parsed;
}

std::vector<std::string> KeyFile::Groups() const {
  return ListOf(g_key_file_get_groups(file_.get(), nullptr));
}

std::vector<std::string> KeyFile::Keys(const std::string& group) const {
  return ListOf(g_key_file_get_keys(file_.get(), group.c_str(), nullptr, nullptr));
}

bool KeyFile::HasGroup(const std::string& group) const {
  return g_key_file_has_group(file_.get(), group.c_str()) != FALSE;
}

std::optional<std::string> KeyFile::Value(const std::string& group, const std::string& key) const {
  if (!IsGroupName(group) || !IsKeyName(key)) return std::nullopt;
  GError* error = nullptr;
  TextHolder value(g_key_file_get_string(file_.get(), group.c_str(), key.c_str(), &error));
  if (!value) {
    // A missing key is an ordinary answer here, so the error is dropped. Parse and SetValue have
    // already kept out values that would not decode.
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  return std::string(value.get());
}

void KeyFile::SetValue(const std::string& group, const std::string& key, const std::string& value) {
  RequireName(IsGroupName(group), "group name", group);
  RequireName(IsKeyName(key), "key", key);
  // The value goes to GLib as a C string, which a NUL would cut short. All three checks come
  // before the change, so a refused call leaves the settings as they were; GLib then makes the
  // group if it is missing.
  RequireName(g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr) &&
                  value.find('\0') == std::string::npos,
              "value", value);
  g_key_file_set_string(file_.get(), group.c_str(), key.c_str(), value.c_str());
}

void KeyFile::RemoveKey(const std::string& group, const std::string& key) {
  if (!HasGroup(group)) return;
  g_key_file_remove_key(file_.get(), group.c_str(), key.c_str(), nullptr);
  // Keys lists no comments, so a group left with comments alone goes too, and they go with it.
  if (Keys(group).empty()) RemoveGroup(group);
}

void KeyFile::RemoveGroup(const std::string& group) {
  g_key_file_remove_group(file_.get(), group.c_str(), nullptr);
}

std::string KeyFile::HeadComment() const {
  TextHolder comment(g_key_file_get_comment(file_.get(), nullptr, nullptr, nullptr));
  return comment ? std::string(comment.get()) : std::string();
}

void KeyFile::SetHeadComment(const std::string& lines) {
  // GLib puts '#' before each line; a space after it reads better.
  std::string spaced;
  std::size_t start = 0;
  while (start <= lines.size()) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    const std::string line = lines.substr(start, end - start);
    // An empty line gets no space, which would only trail after the '#': "a\n\nb" becomes " a\n\n
    // b".
    spaced += (line.empty() ? "" : " ") + line;
    if (end >= lines.size()) break;
    spaced += '\n';
    start = end + 1;
  }
  g_key_file_set_comment(file_.get(), nullptr, nullptr, spaced.c_str(), nullptr);
}

std::string KeyFile::Text() const {
  gsize size = 0;
  TextHolder text(g_key_file_to_data(file_.get(), &size, nullptr));
  return text ? std::string(text.get(), size) : std::string();
}

void KeyFile::Write(const std::string& fileName) const {
  const std::size_t slash = fileName.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeConfigFolder(fileName.substr(0, slash));
  const std::string text = Text();
  PendingFile file(fileName);
  file.Write(text.data(), text.size());
  file.Commit();
}

bool KeyFile::IsGroupName(const std::string& name) {
  if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return false;
  for (const char c : name) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare below 0x20, and
    // UTF-8 names with accented letters would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '[' || c == ']' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

bool KeyFile::IsKeyName(const std::string& name) {
  // GLib drops spaces around a key when it reads a line, so a key written with them would not be
  // found under the same name again.
  if (name.empty() || name.front() == ' ' || name.back() == ' ' ||
      !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '=' || c == '[' || c == ']' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}
