#include "SameFile.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// The file a name leads to, whether or not it is there yet; empty when that cannot be told.
std::filesystem::path ResolvedTarget(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  // As many links as the kernel follows in one name; a loop ends as a name that cannot be resolved.
  for (int hop = 0; hop < 40 && !error; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    const fs::path target = fs::read_symlink(path, error);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  if (error) return {};
  path = fs::weakly_canonical(path, error);
  return error ? fs::path() : path;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) return FileIdentity{status.st_dev, status.st_ino, {}};
  std::filesystem::path target = ResolvedTarget(name);
  if (target.empty()) return std::nullopt;
  return FileIdentity{0, 0, target.string()};
}

bool SameFile(const std::string& first, const std::string& second) {
  const std::optional<FileIdentity> firstIdentity = IdentityOf(first);
  return firstIdentity.has_value() && firstIdentity == IdentityOf(second);
}
