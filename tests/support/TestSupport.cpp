#include "TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <random>

#include "graphics/Bitmap.h"

namespace {
std::filesystem::path& FixturesDirStorage() {
  static std::filesystem::path dir;
  return dir;
}
}  // namespace

const std::filesystem::path& FixturesDir() { return FixturesDirStorage(); }

void SetFixturesDir(const std::string& path) {
  if (!path.empty() && std::filesystem::is_directory(path)) FixturesDirStorage() = path;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vignel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void FillBitmap(TBitmap& bitmap, int width, int height, TColor color) {
  bitmap.SetSize(width, height);
  const std::uint32_t pixel = ColorToPixel(color);
  for (int y = 0; y < height; ++y) std::fill_n(bitmap.ScanLine(y), width, pixel);
}

long CountPixels(const TBitmap& bitmap, TColor color, int left, int top, int right, int bottom) {
  const std::uint32_t pixel = ColorToPixel(color);
  long count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = std::max(left, 0); x < std::min(right, bitmap.Width()); ++x)
      count += row[x] == pixel;
  }
  return count;
}
