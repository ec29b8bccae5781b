#include "SameFile.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// The file a name leads to, whether or not it is there yet: made absolute, each symbolic link
// replaced by where it points (a dangling one names the file a write through it creates), and the
// links and dots of its folders resolved. Empty when that cannot be told.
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

bool SameFile(const std::string& first, const std::string& second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  if (::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0)
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
  const std::filesystem::path firstTarget = ResolvedTarget(first);
  return !firstTarget.empty() && firstTarget == ResolvedTarget(second);
}
