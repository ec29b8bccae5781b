/*
 * Works out where the program's settings live from the environment, falling back to the user's
 * account entry, and makes that folder with its parents when asked; finding the path creates
 * nothing on disk.
 */
#include "settings/ConfigFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "graphics/Errors.h"

namespace {

constexpr std::string_view kProgramFolder = "vignel";

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // As the shell would find it for a user whose environment says nothing.
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] != '\0')
    return entry->pw_dir;
  return {};
}

}  // namespace

std::string ConfigFolder() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // XDG base directories must be absolute: a relative path here is ignored.
  if (configHome != nullptr && configHome[0] == '/')
    return std::string(configHome) + "/" + std::string(kProgramFolder);
  const std::string home = HomeFolder();
  if (home.empty())
    throw Exception(
        "The configuration folder cannot be found: neither XDG_CONFIG_HOME nor HOME "
        "is set");
  return home + "/.config/" + std::string(kProgramFolder);
}

void MakeConfigFolder(const std::string& folder) {
  // Starting the search at 1 skips the root slash, so mkdir gets no empty path. For
  // /home/u/.config/vignel the parts are /home, /home/u, /home/u/.config, then the whole path once
  // find returns npos.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw EFCreateError(part, SystemReason(errno));
    if (slash == std::string::npos) break;
  }
  // EEXIST also covers a plain file of that name, so the end result is checked; stat accepts a
  // link that leads to a folder.
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) throw EFCreateError(folder, SystemReason(errno));
  if (!S_ISDIR(status.st_mode)) throw EFCreateError(folder, "not a directory");
}
