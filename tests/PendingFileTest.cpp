// The one way the programs write a file: whole or not at all, beside its final name under a short
// temporary name, through symbolic links, never replacing a file unasked when each job wants its
// own, and leaving nothing behind when the program is stopped by a signal.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "graphics/Errors.h"
#include "graphics/PixelRows.h"
#include "writers/BmpWriter.h"
#include "writers/PendingFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

// A pending file appears under its final name only on Commit; otherwise it leaves nothing behind
// and an older file of that name untouched.
TEST(PendingFileTest, AppearsWholeOrNotAtAll) {
  TempDir dir;
  const fs::path final = dir.Path() / "sheet.png";
  WriteWholeFile(final, "old");
  {
    PendingFile file(final.string());
    EXPECT_EQ(fs::path(file.TempName()).parent_path(), dir.Path());
    EXPECT_EQ(fs::path(file.TempName()).extension(), ".png");
    file.Write("half", 4);
  }
  EXPECT_EQ(ReadWholeFile(final), "old");
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"sheet.png"});

  {
    PendingFile file(final.string());
    file.Write("new", 3);
    file.Commit();
  }
  EXPECT_EQ(ReadWholeFile(final), "new");
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"sheet.png"});
  EXPECT_NE(fs::status(final).permissions() & fs::perms::owner_read, fs::perms::none);
}

// A folder that cannot take the file is reported with the file's final name, and the system's
// reason travels with the error for the tool to show.
TEST(PendingFileTest, UnusableFolderNamesTheFile) {
  TempDir dir;
  WriteWholeFile(dir.Path() / "plain-file", "not a folder");
  const std::pair<std::string, std::string> cases[] = {
      {(dir.Path() / "nowhere" / "sheet.pdf").string(), "No such file or directory"},
      {(dir.Path() / "plain-file" / "sheet.pdf").string(), "Not a directory"}};
  for (const auto& [final, reason] : cases) {
    SCOPED_TRACE(final);
    try {
      PendingFile file(final);
      FAIL() << "created " << file.TempName();
    } catch (const EFCreateError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot create file " + final);
      EXPECT_EQ(error.Reason(), reason);
    }
  }
}

struct LongNameCase {
  const char* Name;
  std::size_t
      Bytes;  // of the final name, extension included; 255 is the limit of Linux file systems
};

class PendingFileLongNameTest : public testing::TestWithParam<LongNameCase> {};

// Any name the folder takes can be written: the temporary's name does not grow with the final one.
TEST_P(PendingFileLongNameTest, NameUpToTheLimitIsWritten) {
  TempDir dir;
  const std::string name = std::string(GetParam().Bytes - 4, 'n') + ".png";
  {
    PendingFile file((dir.Path() / name).string());
    EXPECT_LE(fs::path(file.TempName()).filename().string().size(), 40u);
    file.Write("png", 3);
    file.Commit();
  }
  EXPECT_EQ(ReadWholeFile(dir.Path() / name), "png");
}

INSTANTIATE_TEST_SUITE_P(Lengths, PendingFileLongNameTest,
                         testing::Values(LongNameCase{"Bytes236", 236},
                                         LongNameCase{"Bytes250", 250},
                                         LongNameCase{"Bytes255", 255}),
                         [](const testing::TestParamInfo<LongNameCase>& row) {
                           return std::string(row.param.Name);
                         });

struct LinkCase {
  const char* Name;
  const char* LinkTarget;   // as stored in the link "out.bmp" made in the work folder
  const char* WrittenFile;  // relative to the work folder
};

class PendingFileLinkTest : public testing::TestWithParam<LinkCase> {};

// A final name that is a symbolic link is written where the link points, and the link stays a link.
TEST_P(PendingFileLinkTest, WritesTheLinkTarget) {
  TempDir dir;
  fs::create_directory(dir.Path() / "real");
  WriteWholeFile(dir.Path() / "real" / "old.bmp", "old");
  fs::create_symlink("old.bmp", dir.Path() / "real" / "chain.bmp");
  std::string target = GetParam().LinkTarget;
  if (target.rfind("ABS/", 0) == 0) target = (dir.Path() / target.substr(4)).string();
  fs::create_symlink(target, dir.Path() / "out.bmp");
  {
    PendingFile file((dir.Path() / "out.bmp").string());
    // Beside the file the links lead to, so that the rename stays within one file system.
    EXPECT_EQ(fs::weakly_canonical(fs::path(file.TempName()).parent_path()),
              fs::weakly_canonical((dir.Path() / GetParam().WrittenFile).parent_path()));
    file.Write("new", 3);
    file.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "out.bmp"));
  EXPECT_EQ(fs::read_symlink(dir.Path() / "out.bmp"), target);
  EXPECT_EQ(ReadWholeFile(dir.Path() / GetParam().WrittenFile), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Links, PendingFileLinkTest,
    testing::Values(LinkCase{"RelativeToAFile", "real/old.bmp", "real/old.bmp"},
                    LinkCase{"Absolute", "ABS/real/old.bmp", "real/old.bmp"},
                    LinkCase{"ThroughAChainOfLinks", "real/chain.bmp", "real/old.bmp"},
                    LinkCase{"DanglingCreatesItsTarget", "real/new.bmp", "real/new.bmp"}),
    [](const testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.Name); });

// Committed as a new file, a pending file never replaces one: it takes NAME.ext, else NAME-2.ext,
// NAME-3.ext ..., and says which.
TEST(PendingFileTest, NewFileTakesTheFirstFreeName) {
  TempDir dir;
  const fs::path final = dir.Path() / "sheet.pdf";
  std::vector<std::string> taken;
  for (const char* contents : {"first", "second", "third"}) {
    PendingFile file(final.string());
    file.Write(contents, std::char_traits<char>::length(contents));
    taken.push_back(file.CommitAsNewFile());
  }
  EXPECT_EQ(taken, (std::vector<std::string>{final.string(), (dir.Path() / "sheet-2.pdf").string(),
                                             (dir.Path() / "sheet-3.pdf").string()}));
  EXPECT_EQ(ReadWholeFile(final), "first");
  EXPECT_EQ(ReadWholeFile(dir.Path() / "sheet-2.pdf"), "second");
  EXPECT_EQ(ReadWholeFile(dir.Path() / "sheet-3.pdf"), "third");
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::set<std::string>{"sheet.pdf", "sheet-2.pdf", "sheet-3.pdf"}));
}

// File names are bytes: a folder whose name is not UTF-8 is still reached by Qt's file classes.
TEST(PendingFileTest, QtReachesTheTemporaryInAFolderNamedInLatin1) {
  TempDir dir;
  const fs::path folder = dir.Path() / "caf\xe9";
  fs::create_directory(folder);
  {
    PendingFile file((folder / "sheet.pdf").string());
    QFile qtFile(QString::fromStdString(file.QtName()));
    ASSERT_TRUE(qtFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.QtName();
    qtFile.write("%PDF");
    qtFile.close();
    file.Commit();
  }
  EXPECT_EQ(ReadWholeFile(folder / "sheet.pdf"), "%PDF");
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"sheet.pdf"});
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"caf\xe9"});
}

struct SignalCase {
  const char* Name;
  int Signal;
};

class PendingFileSignalTest : public testing::TestWithParam<SignalCase> {};

// Stopped by Ctrl-C, TERM or HUP while files are pending, the program removes their temporaries and
// still ends by that signal.
TEST_P(PendingFileSignalTest, TemporariesGoWithTheProgram) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RemovePendingFilesOnSignals();
    PendingFile sheet((dir.Path() / "sheet.png").string());
    PendingFile vignel((dir.Path() / "vignel.bmp").string());
    sheet.Write("partial", 7);
    ::raise(GetParam().Signal);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam().Signal);
  EXPECT_TRUE(NamesIn(dir.Path()).empty()) << *NamesIn(dir.Path()).begin();
}

INSTANTIATE_TEST_SUITE_P(Signals, PendingFileSignalTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT},
                                         SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& row) {
                           return std::string(row.param.Name);
                         });

struct TogetherCase {
  const char* Name;
  bool FirstWasThere;  // an earlier file under the first name, which must come back
  // Done to the second file, all written, before the files take their places.
  void (*Spoil)(const fs::path& folder);
  const char* Reason;
};

void PrintTo(const TogetherCase& row, std::ostream* out) { *out << row.Name; }

class CommitTogetherTest : public testing::TestWithParam<TogetherCase> {};

// When a file cannot take its place after an earlier one took its own, the earlier one is put back:
// its earlier file under its name again, or no file where there was none, and no temporary left.
TEST_P(CommitTogetherTest, PutsBackWhatWasPlaced) {
  const TogetherCase& row = GetParam();
  TempDir dir;
  const fs::path first = dir.Path() / "sheet.png";
  const fs::path folder = dir.Path() / "pages";
  fs::create_directory(folder);
  if (row.FirstWasThere) WriteWholeFile(first, "earlier");
  try {
    PendingFile firstFile(first.string());
    PendingFile secondFile((folder / "sheet-2.png").string());
    firstFile.Write("new", 3);
    secondFile.Write("new", 3);
    row.Spoil(folder);
    CommitTogether({&firstFile, &secondFile});
    ADD_FAILURE() << "the files took their places";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Reason(), row.Reason);
    EXPECT_NE(std::string(error.what()).find("sheet-2.png"), std::string::npos) << error.what();
  }
  if (row.FirstWasThere) {
    EXPECT_EQ(ReadWholeFile(first), "earlier");
  } else {
    EXPECT_FALSE(fs::exists(first));
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CommitTogetherTest,
    testing::Values(
        TogetherCase{"FolderPutInItsPlace", true,
                     [](const fs::path& folder) {
                       fs::create_directory(folder / "sheet-2.png");
                     },
                     "Is a directory"},
        TogetherCase{"FolderRemovedWithItsTemporary", true,
                     [](const fs::path& folder) { fs::remove_all(folder); },
                     "No such file or directory"},
        TogetherCase{"FirstWasNew", false,
                     [](const fs::path& folder) {
                       fs::create_directory(folder / "sheet-2.png");
                     },
                     "Is a directory"}),
    [](const testing::TestParamInfo<TogetherCase>& row) { return std::string(row.param.Name); });

// Rows of one colour, produced on demand, so a picture too large for memory costs nothing.
class PlainRows final : public PixelRows {
 public:
  PlainRows(int width, int height)
      : width_(width), height_(height), row_(static_cast<std::size_t>(width)) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const std::uint32_t* Row(int) override { return row_.data(); }

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> row_;
};

// The BMP format's sizes are 32-bit: a picture whose file would pass 4 GiB is refused before a byte
// is written, instead of being written with wrapped header fields; one that just fits is not.
TEST(BmpWriterLimit, RefusesMoreThanFourGiB) {
  TempDir dir;
  // 37838 pixels make a 113516-byte row; 37838 rows of them and the headers are 4295218462 bytes,
  // 245 KiB over.
  PlainRows tooLarge(37838, 37838);
  const std::string name = (dir.Path() / "big.bmp").string();
  try {
    WriteBmpFile(name, tooLarge);
    FAIL() << "wrote " << fs::file_size(name) << " bytes";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + name);
    EXPECT_NE(error.Reason().find("4 GiB"), std::string::npos) << error.Reason();
  }
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
  EXPECT_GT(BmpFileBytes(37838, 37838), kMaxBmpFileBytes);
  EXPECT_LE(BmpFileBytes(37837, 37837), kMaxBmpFileBytes);
}

}  // namespace
