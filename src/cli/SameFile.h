#pragma once
// Whether two names lead to one file, whatever links and dots they go through.

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

// What tells one file from another: its device and inode where it is there, else the name it
// resolves to (made absolute, each symbolic link replaced by where it points, a dangling one
// naming the file a write through it creates, the links and dots of its folders resolved).
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Target;  // for a file not there yet
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file name leads to; nullopt when that cannot be told.
std::optional<FileIdentity> IdentityOf(const std::string& name);

// Two names of one file, so that "v.png", "./v.png", its absolute name, "../w/v.png", a symbolic
// link and a hard link to it are one file.
bool SameFile(const std::string& first, const std::string& second);
