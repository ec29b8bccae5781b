#include "PictureFolder.h"

#include "graphics/Errors.h"
#include "settings/ConfigFolder.h"
#include "settings/KeyFile.h"

namespace {

constexpr const char* kGroup = "Open Picture";
constexpr const char* kFolderKey = "Folder";

constexpr const char* kHeadComment =
    "Settings of the Vignel Sheet window (vignel), kept between runs.\n"
    "  [Open Picture] Folder  where the picture-open dialog starts";

std::string WindowSettingsFile() { return ConfigFolder() + "/window.conf"; }

}  // namespace

// A starting folder is a convenience: a settings file that cannot be read, or written, leaves the
// dialog where Qt starts it rather than stand between the user and the picture. A damaged file is
// never written over.
std::string LastPictureFolder() {
  try {
    return KeyFile::Read(WindowSettingsFile()).Value(kGroup, kFolderKey).value_or("");
  } catch (const Exception&) {
    return {};
  }
}

void KeepPictureFolder(const std::string& folder) {
  try {
    const std::string fileName = WindowSettingsFile();
    KeyFile file = KeyFile::Read(fileName);
    if (file.Value(kGroup, kFolderKey) == folder) return;
    if (file.HeadComment().empty()) file.SetHeadComment(kHeadComment);
    file.SetValue(kGroup, kFolderKey, folder);
    file.Write(fileName);
  } catch (const Exception&) {
  }
}
