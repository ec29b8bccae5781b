// Files that cannot be written: a current directory that refuses new files and a disk that fills up
// while a picture is written. The composition and the sheet print report the file by name, open no
// print job, and leave what was on disk as it was.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "Geometries.h"
#include "PrintSheet.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

// A folder that refuses new files, or is tiny, for the lifetime of the object. Root writes through
// permission bits, so for root it is a tmpfs mounted read-only or with a size limit; Problem() says
// why it could not be made.
class FailingFolder {
 public:
  enum class Kind { ReadOnly, Tiny };

  FailingFolder(const fs::path& path, Kind kind) : path_(path) {
    fs::create_directory(path_);
    if (kind == Kind::ReadOnly && ::geteuid() != 0) {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
      return;
    }
    if (::geteuid() != 0) {
      problem_ = "a full disk needs a small tmpfs, which only root can mount";
      return;
    }
    const unsigned long flags = kind == Kind::ReadOnly ? MS_RDONLY : 0;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, "size=256k") != 0) {
      problem_ = "cannot mount a tmpfs here: " + std::string(std::strerror(errno));
      return;
    }
    mounted_ = true;
  }
  ~FailingFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
  }
  FailingFolder(const FailingFolder&) = delete;
  FailingFolder& operator=(const FailingFolder&) = delete;

  const std::string& Problem() const { return problem_; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string problem_;
};

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename());
  return names;
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture with black in it, so that the recolour option has something to do.
void WritePicture(const fs::path& file, int width, int height) {
  TBitmap picture;
  FillBitmap(picture, width, height, RGB(40, 90, 200));
  for (int x = 0; x < width; ++x) picture.SetPixel(x, height / 2, clBlack);
  WriteBmpFile(file.string(), picture);
}

class FailingOutputFixture : public testing::Test {
 protected:
  void SetUp() override {
    picture_ = dir_.Path() / "picture.bmp";
    WritePicture(picture_, 800, 600);
    auto backend = std::make_unique<CapturePrinter>(kLetter300);
    log_ = backend->Log();
    printer_ = std::make_unique<TPrinter>(std::move(backend));
    host_.FileName = picture_.string();
    host_.Border = bkBox;
    host_.Across = 4;
  }

  // Composes and prints in folder, as a user would who started the program there.
  std::string ComposeAndPrintIn(const fs::path& folder, bool recolour) {
    ScopedCurrentDir inFolder(folder);
    try {
      host_.RecolourBlack = false;
      ComposeVignel(state_, *printer_, host_);
      host_.RecolourBlack = recolour;
      PrintSheet(state_, *printer_, host_, host_.Across);
    } catch (const Exception& error) {
      return error.what();
    }
    return "";
  }

  TempDir dir_;
  fs::path picture_;
  WindowFilesHost host_;
  ComposerState state_;
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TPrinter> printer_;
};

struct UnwritableCase {
  const char* name;
  bool recolour;
  std::string message;
  char printReady;
  int indicatorShown;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableFolderTest : public FailingOutputFixture,
                             public testing::WithParamInterface<UnwritableCase> {};

// In a folder that refuses new files, the print stops at the first file it writes, with that file's
// name: nothing printed, no job open, nothing created in the folder.
TEST_P(UnwritableFolderTest, StopsWithTheFileName) {
  const UnwritableCase& c = GetParam();
  FailingFolder folder(dir_.Path() / "locked", FailingFolder::Kind::ReadOnly);
  if (!folder.Problem().empty()) GTEST_SKIP() << folder.Problem();

  EXPECT_EQ(ComposeAndPrintIn(folder.Path(), c.recolour), c.message);

  EXPECT_EQ(state_.PrintReady, c.printReady);
  EXPECT_EQ(host_.IndicatorShown, c.indicatorShown);
  EXPECT_TRUE(host_.Messages.empty()) << "\"save\" was shown";
  EXPECT_FALSE(printer_->Printing());
  EXPECT_TRUE(log_->Jobs.empty()) << log_->Jobs.size() << " job(s) started";
  EXPECT_TRUE(NamesIn(folder.Path()).empty());
  EXPECT_EQ(NamesIn(dir_.Path()), (std::set<std::string>{"locked", "picture.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableFolderTest,
    testing::Values(UnwritableCase{"RecolouredPicture", true, "Cannot create file a.bmp", 'n', 0},
                    UnwritableCase{"PageImage", false, "Cannot create file $$$.bmp", 'y', 1}),
    [](const testing::TestParamInfo<UnwritableCase>& row) { return std::string(row.param.name); });

// When the disk fills up while a picture is written, the error names the file and the file that
// was there before is left whole; no temporary file stays behind and no job is started.
TEST_F(FailingOutputFixture, DiskFullKeepsTheOldFiles) {
  FailingFolder folder(dir_.Path() / "tiny", FailingFolder::Kind::Tiny);
  if (!folder.Problem().empty()) GTEST_SKIP() << folder.Problem();
  TBitmap small;
  FillBitmap(small, 20, 10, clRed);
  for (const char* name : {"a.bmp", "$$$.bmp"})
    WriteBmpFile((folder.Path() / name).string(), small);
  const std::string oldFile = Contents(folder.Path() / "a.bmp");
  ASSERT_FALSE(oldFile.empty());

  // An 800 x 600 picture is 1.4 MB as a BMP, the page image 10 MB: neither fits in 256 KB.
  EXPECT_EQ(ComposeAndPrintIn(folder.Path(), true), "Cannot create file a.bmp");
  EXPECT_EQ(ComposeAndPrintIn(folder.Path(), false), "Cannot create file $$$.bmp");

  EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"a.bmp", "$$$.bmp"}));
  EXPECT_EQ(Contents(folder.Path() / "a.bmp"), oldFile);
  EXPECT_EQ(Contents(folder.Path() / "$$$.bmp"), oldFile);
  EXPECT_FALSE(printer_->Printing());
  EXPECT_TRUE(log_->Jobs.empty());
}

}  // namespace
