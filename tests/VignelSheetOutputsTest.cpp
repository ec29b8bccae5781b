// Every file a run of vignelsheet writes, through every output kind of the tool's table: a later
// page whose name leads to a file of the run refused before anything is written; a run that fails
// at a later file (a folder in its place, a read-only folder, past the file-size limit) leaving
// every earlier file as it was; the files written listed, each of its kind; an earlier run's pages
// past the last one warned of and never removed; no temporary left, however many pages a signal
// interrupts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "OutputKinds.h"
#include "VignelSheetToolFixture.h"

namespace {

namespace fs = std::filesystem;
using tooltest::RawStart;
using tooltest::ReadWholeFile;
using tooltest::ToolRun;

// The first extension of each kind in the tool's table ("{x}" in the rows), or of its picture
// kinds only, whose pages are numbered files.
enum class Kinds { All, Numbered, NumberedOfVaryingSize };
std::vector<std::string> Extensions(Kinds kinds) {
  std::vector<std::string> extensions;
  for (const OutputKind& kind : OutputKinds()) {
    const std::string extension(kind.Extensions.front());
    if (kinds != Kinds::All && kind.Write == nullptr) continue;
    // Every page of a BMP sheet is one size: no limit lets one through and stops the next.
    if (kinds == Kinds::NumberedOfVaryingSize && kind.Destination == SheetDestination::BmpFile)
      continue;
    extensions.push_back(extension);
  }
  return extensions;
}

// Whether a file's first bytes are those of the kind its extension names.
bool OfItsKind(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string head = ReadWholeFile(file).substr(0, 5);
  if (extension == ".pdf") return head == "%PDF-";
  if (extension == ".png") return head.starts_with("\x89PNG");
  if (extension == ".bmp") return head.starts_with("BM");
  if (extension == ".tif" || extension == ".tiff")
    return head.starts_with("II*") || head.starts_with(std::string("MM\0*", 4));
  if (extension == ".jpg" || extension == ".jpeg") return head.starts_with("\xff\xd8\xff");
  return false;
}

// The work folder as a row sets it up: earlier files, links, folders, a read-only folder (a tmpfs
// mounted read-only, which root cannot write through either), taken down with the object.
class Scene {
 public:
  explicit Scene(const fs::path& folder) : folder_(folder) {}
  ~Scene() {
    for (const fs::path& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void File(const std::string& name) { std::ofstream(folder_ / name) << "earlier " << name; }
  void Folder(const std::string& name) { fs::create_directory(folder_ / name); }
  void Link(const std::string& name, const std::string& target) {
    fs::create_symlink(target, folder_ / name);
  }
  void HardLink(const std::string& name, const std::string& target) {
    fs::create_hard_link(folder_ / target, folder_ / name);
  }
  void Copy(const std::string& name, const std::string& from) {
    fs::copy_file(folder_ / from, folder_ / name);
  }
  void ReadOnlyFolder(const std::string& name) {
    Folder(name);
    if (::mount("tmpfs", (folder_ / name).c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
      problem_ = "cannot mount a read-only tmpfs: " + std::string(std::strerror(errno));
      return;
    }
    mounts_.push_back(folder_ / name);
  }
  const std::string& Problem() const { return problem_; }

 private:
  fs::path folder_;
  std::vector<fs::path> mounts_;
  std::string problem_;
};

// Everything under folder by its name there: a file's contents, a folder, a link's target.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = ReadWholeFile(entry.path());
    }
  }
  return entries;
}

struct OutputCase {
  const char* Name;
  Kinds For;
  // Beside the sheet options and photo.bmp, which the test makes; "{x}" stands for the kind's
  // extension, "{X}" for it in capitals.
  std::vector<std::string> Arguments;
  std::function<void(Scene& scene, const std::string& x)> Prepare;
  int ExitCode;
  std::string Err;  // all of standard error
  // What the run writes, in the order it lists them; everything else stays as it was.
  std::vector<std::string> Written = {};
  // The file-size limit lies between the sizes of these two files as a run without it writes
  // them: the first is written whole, the second cannot be.
  std::vector<std::string> LimitBetween = {};
};

void PrintTo(const OutputCase& row, std::ostream* out) { *out << row.Name; }

std::string WithKind(std::string text, const std::string& extension) {
  std::string capitals = extension;
  std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"{x}", extension},
                                     {"{X}", capitals}}) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token))
      text.replace(at, token.size(), value);
  }
  return text;
}

// Letter at 30 dpi, 3 across: 15 places a page for the 4:3 photo.
const std::vector<std::string> kSheet{"--across", "3", "--border", "none", "--dpi", "30"};
const char* const kHint = "\nTry 'vignelsheet --help' for more information.\n";

class VignelSheetOutputsTest
    : public tooltest::VignelSheetToolTest,
      public testing::WithParamInterface<std::tuple<OutputCase, std::string>> {
 protected:
  std::vector<std::string> Arguments(const OutputCase& row, const std::string& extension) const {
    std::vector<std::string> arguments = kSheet;
    for (const std::string& argument : row.Arguments)
      arguments.push_back(WithKind(argument, extension));
    arguments.push_back("photo.bmp");
    return arguments;
  }

  // The limit between the sizes of the two files as the same run writes them elsewhere.
  rlim_t LimitBetween(const std::vector<std::string>& arguments, const std::string& fits,
                      const std::string& fails) const {
    TempDir scratch;
    fs::copy_file(Path("photo.bmp"), scratch.Path() / "photo.bmp");
    const ToolRun run = tooltest::RunProgram(tool_, arguments, scratch.Path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const auto small = fs::file_size(scratch.Path() / fits);
    const auto large = fs::file_size(scratch.Path() / fails);
    EXPECT_LT(small, large) << fits << " is no smaller than " << fails;
    return static_cast<rlim_t>((small + large) / 2);
  }
};

// The run ends as the row says, writes exactly its files, each whole and of its kind, leaves every
// other file, link and folder as it was, and no temporary anywhere.
TEST_P(VignelSheetOutputsTest, AllOrNothing) {
  const auto& [row, extension] = GetParam();
  MakePicture("photo.bmp");
  Scene scene(dir_.Path());
  if (row.Prepare) row.Prepare(scene, extension);
  if (!scene.Problem().empty()) GTEST_SKIP() << scene.Problem();
  const std::vector<std::string> arguments = Arguments(row, extension);
  RawStart start;
  if (!row.LimitBetween.empty()) {
    start.FileSizeLimit = LimitBetween(arguments, WithKind(row.LimitBetween[0], extension),
                                       WithKind(row.LimitBetween[1], extension));
  }
  const std::map<std::string, std::string> before = Snapshot(dir_.Path());

  const ToolRun run = RunRaw(arguments, start);
  EXPECT_EQ(run.ExitCode, row.ExitCode);
  EXPECT_EQ(run.Err, WithKind(row.Err, extension));
  std::map<std::string, std::string> after = Snapshot(dir_.Path());
  std::string listed;
  for (const std::string& name : row.Written) {
    const std::string file = WithKind(name, extension);
    listed += "wrote " + file + "\n";
    ASSERT_EQ(after.count(file), 1u) << file << " was not written";
    EXPECT_TRUE(OfItsKind(Path(file))) << file << " is not of the kind its name says";
    after.erase(file);
  }
  const bool quiet = std::count(arguments.begin(), arguments.end(), "--quiet") > 0;
  if (row.ExitCode != 0 || quiet) {
    EXPECT_EQ(run.Out, "");
  } else {
    EXPECT_EQ(run.Out.substr(run.Out.find('\n') + 1), listed);
  }
  std::map<std::string, std::string> untouched = before;
  for (const std::string& name : row.Written) untouched.erase(WithKind(name, extension));
  EXPECT_TRUE(after == untouched) << "a file was changed, added or removed";
  for (const auto& [name, contents] : after)
    EXPECT_EQ(fs::path(name).filename().string().rfind(".vignel-", 0), std::string::npos)
        << name << " left behind";
}

const OutputCase kCases[] = {
    {"PagesListedEachOfItsKind", Kinds::Numbered, {"--copies", "16", "--output", "S{X}"},
     nullptr, 0, "", {"S{X}", "S-2{X}"}},
    {"SheetAndVignelListed", Kinds::All, {"--output", "s{x}", "--vignel", "v.png"},
     nullptr, 0, "", {"s{x}", "v.png"}},
    // A gap and names of another pattern among them: only this tool's page names past the last.
    {"RerunWarnsOfEarlierPagesAndKeepsThem", Kinds::Numbered,
     {"--copies", "16", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) {
       for (const char* page : {"s", "s-2", "s-4", "s-5", "s-07", "s-x", "t-6"})
         scene.File(page + x);
     },
     0,
     "vignelsheet: warning: this run wrote 2 pages; s-4{x} and s-5{x} are from before it and "
     "were left as they were\n",
     {"s{x}", "s-2{x}"}},
    {"QuietRerunStillWarns", Kinds::Numbered, {"--quiet", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) { scene.File("s-2" + x); }, 0,
     "vignelsheet: warning: this run wrote 1 page; s-2{x} is from before it and was left as it "
     "was\n",
     {"s{x}"}},
    {"LaterPageIsALinkToTheFirst", Kinds::Numbered, {"--copies", "16", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) {
       scene.File("s" + x);
       scene.Link("s-2" + x, "s" + x);
     },
     1,
     "vignelsheet: Page 2 of the sheet, s-2{x}, is the same file as page 1, s{x}; one would "
     "replace the other, so nothing is written\n"},
    {"LaterPageIsAHardLinkToTheFirst", Kinds::Numbered, {"--copies", "16", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) {
       scene.File("s" + x);
       scene.HardLink("s-2" + x, "s" + x);
     },
     1,
     "vignelsheet: Page 2 of the sheet, s-2{x}, is the same file as page 1, s{x}; one would "
     "replace the other, so nothing is written\n"},
    {"LaterPageIsALinkToALaterOne", Kinds::Numbered, {"--copies", "46", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) { scene.Link("s-4" + x, "s-3" + x); }, 1,
     "vignelsheet: Page 4 of the sheet, s-4{x}, is the same file as page 3, s-3{x}; one would "
     "replace the other, so nothing is written\n"},
    {"LaterPageIsTheVignel", Kinds::Numbered,
     {"--copies", "16", "--output", "s{x}", "--vignel", "s-2{x}"}, nullptr, 1,
     "vignelsheet: Page 2 of the sheet, s-2{x}, is the same file as the vignel's file, s-2{x}; "
     "one would replace the other, so nothing is written\n"},
    {"LaterPageIsAPicture", Kinds::Numbered, {"--copies", "8", "--output", "s{x}", "s-2{x}"},
     [](Scene& scene, const std::string& x) { scene.Copy("s-2" + x, "photo.bmp"); }, 1,
     "vignelsheet: Page 2 of the sheet, s-2{x}, is the same file as the picture s-2{x}; one "
     "would replace the other, so nothing is written\n"},
    {"LaterPageIsAFolder", Kinds::Numbered, {"--copies", "31", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) {
       scene.File("s" + x);
       scene.Folder("s-2" + x);
       scene.File("s-3" + x);
     },
     1, "vignelsheet: Cannot create file s-2{x}: Is a directory\n"},
    {"LaterPageInAReadOnlyFolder", Kinds::Numbered, {"--copies", "16", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) {
       scene.File("s" + x);
       scene.ReadOnlyFolder("locked");
       scene.Link("s-2" + x, "locked/s-2" + x);
     },
     1, "vignelsheet: Cannot create file s-2{x}: Read-only file system\n"},
    // The first page holds two vignels, the second twelve.
    {"LaterPageTooLarge", Kinds::NumberedOfVaryingSize,
     {"--start", "14", "--copies", "14", "--output", "s{x}"},
     [](Scene& scene, const std::string& x) {
       scene.File("s" + x);
       scene.File("s-2" + x);
     },
     1, "vignelsheet: Cannot create file s-2{x}: File too large\n", {}, {"s{x}", "s-2{x}"}},
    {"VignelKeptWhenTheSheetIsTooLarge", Kinds::All, {"--output", "s{x}", "--vignel", "v.png"},
     [](Scene& scene, const std::string& x) {
       scene.File("s" + x);
       scene.File("v.png");
     },
     1, "vignelsheet: Cannot create file s{x}: File too large\n", {}, {"v.png", "s{x}"}},
    {"VignelKeptWhenTheSheetIsAFolder", Kinds::All, {"--output", "s{x}", "--vignel", "v.png"},
     [](Scene& scene, const std::string& x) {
       scene.Folder("s" + x);
       scene.File("v.png");
     },
     1, "vignelsheet: Cannot create file s{x}: Is a directory\n"},
    // A page numbered after nothing would be "-2.png".
    {"OutputWithoutAStem", Kinds::All, {"--output", "{x}"}, nullptr, 2,
     "vignelsheet: --output wants a name before its extension, not '{x}'" + std::string(kHint)},
    {"OutputWithoutAStemInAFolder", Kinds::All, {"--output", "sub/{X}"}, nullptr, 2,
     "vignelsheet: --output wants a name before its extension, not 'sub/{X}'" +
         std::string(kHint)},
    {"VignelWithoutAStem", Kinds::Numbered, {"--output", "s.pdf", "--vignel", "{x}"}, nullptr, 2,
     "vignelsheet: --vignel wants a name before its extension, not '{x}'" + std::string(kHint)},
};

std::vector<std::tuple<OutputCase, std::string>> EveryCaseOfEveryKind() {
  std::vector<std::tuple<OutputCase, std::string>> rows;
  for (const OutputCase& row : kCases) {
    for (const std::string& extension : Extensions(row.For)) rows.emplace_back(row, extension);
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VignelSheetOutputsTest, testing::ValuesIn(EveryCaseOfEveryKind()),
    [](const testing::TestParamInfo<std::tuple<OutputCase, std::string>>& row) {
      return std::string(std::get<0>(row.param).Name) + "_" +
             std::get<1>(row.param).substr(1);
    });

class VignelSheetOutputsSignalTest
    : public tooltest::VignelSheetToolTest,
      public testing::WithParamInterface<std::tuple<std::string, int>> {};

// Stopped while twenty pages and a vignel wait under their temporary names, more than any fixed
// table of them held, the tool ends by the signal and leaves none of them; the earlier sheet stays.
TEST_P(VignelSheetOutputsSignalTest, NoTemporaryLeft) {
  const auto& [extension, signalNumber] = GetParam();
  MakePicture("photo.bmp");
  Scene scene(dir_.Path());
  scene.File("s" + extension);
  const std::map<std::string, std::string> before = Snapshot(dir_.Path());
  const tooltest::FullPipe full;
  ASSERT_TRUE(full.Made());
  RawStart start;
  start.StandardOutput = full.Name();
  std::vector<std::string> arguments = kSheet;
  arguments.insert(arguments.end(), {"--copies", "300", "--output", "s" + extension, "--vignel",
                                     "v.png", "photo.bmp"});
  const pid_t child = StartRaw(arguments, start);
  ASSERT_GT(child, 0);
  constexpr std::size_t kTemporaries = 21;
  std::size_t temporaries = 0;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (temporaries < kTemporaries && std::chrono::steady_clock::now() < deadline) {
    temporaries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path()))
      temporaries += entry.path().filename().string().rfind(".vignel-", 0) == 0 ? 1 : 0;
    if (temporaries >= kTemporaries) break;
    if (::waitpid(child, &status, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (temporaries >= kTemporaries) {
    ::kill(child, signalNumber);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  } else {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_EQ(temporaries, kTemporaries) << ReadWholeFile(logs_.Path() / "err");
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signalNumber);
  EXPECT_TRUE(Snapshot(dir_.Path()) == before) << "a temporary was left, or a file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, VignelSheetOutputsSignalTest,
    testing::Combine(testing::ValuesIn(Extensions(Kinds::Numbered)),
                     testing::Values(SIGTERM, SIGINT)),
    [](const testing::TestParamInfo<std::tuple<std::string, int>>& row) {
      return std::get<0>(row.param).substr(1) +
             (std::get<1>(row.param) == SIGTERM ? "_Terminate" : "_Interrupt");
    });

class VignelSheetHelpTest : public tooltest::VignelSheetToolTest {};

// The help of --output names every kind of the tool's table, and that of --vignel every picture
// kind: a kind added to the table is offered where it can be used.
TEST_F(VignelSheetHelpTest, NamesEveryOutputKind) {
  const ToolRun help = Run({"--help"});
  ASSERT_EQ(help.ExitCode, 0);
  // An option's help, from its name to the next option; its lines joined.
  const auto helpOf = [&help](const std::string& option) {
    const std::size_t from = help.Out.find("\n  " + option + " ");
    const std::size_t to = help.Out.find("\n  -", from + 1);
    std::istringstream words(help.Out.substr(from, to - from));
    std::string joined;
    for (std::string word; words >> word;) joined += word + " ";
    return joined;
  };
  const std::string output = helpOf("--output");
  const std::string vignel = helpOf("--vignel");
  for (const OutputKind& kind : OutputKinds()) {
    for (const std::string_view extension : kind.Extensions) {
      EXPECT_NE(output.find(extension), std::string::npos) << extension << ": " << output;
      if (kind.Write != nullptr) {
        EXPECT_NE(vignel.find(extension), std::string::npos) << extension << ": " << vignel;
      }
    }
  }
}

}  // namespace
