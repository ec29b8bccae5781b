#pragma once
// The built vignelsheet program run as a process, as the tool's tests (VignelSheetToolTest.cpp)
// and its printing tests (VignelSheetQueueTest.cpp) run it: in a temporary work folder, with its
// output captured.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColorSpace>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "writers/BmpWriter.h"

namespace tooltest {

namespace fs = std::filesystem;

struct ToolRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs program with arguments in folder and waits for it (at most five minutes); ExitCode stays -1
// when it cannot be started, is killed or does not end.
inline ToolRun RunProgram(
    const std::string& program, const std::vector<std::string>& arguments, const fs::path& folder,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QStringList qtArguments;
  for (const std::string& argument : arguments) qtArguments << QString::fromStdString(argument);
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder.string()));
  process.setProcessEnvironment(environment);
  process.start(QString::fromStdString(program), qtArguments);
  ToolRun run;
  if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) return run;
  run.ExitCode = process.exitCode();
  run.Out = process.readAllStandardOutput().toStdString();
  run.Err = process.readAllStandardError().toStdString();
  return run;
}

// Whether heif-enc (libheif-examples) is there with an encoder of kind ("HEIC", "AVIF"): its list
// of encoders has a section per kind ("HEIC encoders:") whose entries start with "- ".
inline bool HeifEncHasEncoder(const std::string& kind) {
  const ToolRun run = RunProgram("heif-enc", {"--list-encoders"}, fs::temp_directory_path());
  if (run.ExitCode != 0) return false;
  const std::string heading = kind + " encoders:\n";
  const std::size_t at = run.Out.find(heading);
  return at != std::string::npos && run.Out.compare(at + heading.size(), 2, "- ") == 0;
}

// How VignelSheetToolTest::RunRaw starts the tool.
struct RawStart {
  std::vector<std::string> Environment;  // "NAME=value" entries set on top of ours
  std::vector<std::string> Unset;        // names removed from it
  rlim_t FileSizeLimit = RLIM_INFINITY;  // bytes, as a full disk would stop the writes
  std::string StandardOutput;            // a file to write it to instead of capturing it
};

// A pipe filled to the brim, for the tool's standard output: the layout line, written once every
// file of the run is whole under its temporary name and before any takes its own, waits for ever,
// so that a test can stop the tool while its temporaries exist, however fast the machine.
class FullPipe {
 public:
  FullPipe() {
    if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    const std::vector<char> filler(4096, 'x');
    while (::write(ends_[1], filler.data(), filler.size()) > 0) {
    }
  }
  ~FullPipe() {
    for (const int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  bool Made() const { return ends_[1] >= 0; }
  // Its writing end, as RawStart::StandardOutput takes it.
  std::string Name() const { return "/proc/self/fd/" + std::to_string(ends_[1]); }

 private:
  int ends_[2] = {-1, -1};
};

class VignelSheetToolTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tool = std::getenv("VIGNELSHEET");
    if (tool == nullptr || *tool == '\0')
      GTEST_SKIP() << "VIGNELSHEET does not name the built tool";
    tool_ = tool;
  }

  ToolRun Run(
      const std::vector<std::string>& arguments,
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const {
    return RunProgram(tool_, arguments, dir_.Path(), environment);
  }

  // An 800 x 600 picture, blue with a black band along its top, written as a BMP in the work
  // folder.
  std::string MakePicture(const std::string& name) const {
    TBitmap picture;
    FillBitmap(picture, 800, 600, clBlue);
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 800; ++x) picture.SetPixel(x, y, clBlack);
    }
    WriteBmpFile((dir_.Path() / name).string(), picture);
    return name;
  }

  // The pixels only: the files say they are sRGB, and the bitmaps they are compared with carry no
  // colour space, which QImage's comparison would count.
  QImage LoadImage(const std::string& name) const {
    QImage image = QImage(QString::fromStdString((dir_.Path() / name).string()))
                       .convertToFormat(QImage::Format_RGB32);
    image.setColorSpace(QColorSpace());
    return image;
  }

  fs::path Path(const std::string& name) const { return dir_.Path() / name; }

  // Starts the tool in the work folder with arguments passed as bytes, as a shell would (QProcess
  // takes Unicode and cannot pass a Latin-1 file name); its output goes to files outside that
  // folder.
  pid_t StartRaw(const std::vector<std::string>& arguments, const RawStart& start) const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      bool replaced = std::find(start.Unset.begin(), start.Unset.end(), name) != start.Unset.end();
      for (const std::string& added : start.Environment)
        replaced |= added.rfind(name + "=", 0) == 0;
      if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), start.Environment.begin(), start.Environment.end());
    std::vector<std::string> argumentTexts{tool_};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string out =
        start.StandardOutput.empty() ? (logs_.Path() / "out").string() : start.StandardOutput;
    const std::string err = (logs_.Path() / "err").string();
    const std::string folder = dir_.Path().string();

    const pid_t child = ::fork();
    if (child != 0) return child;
    // Only async-signal-safe calls from here to exec.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
        ::chdir(folder.c_str()) != 0)
      ::_exit(126);
    const struct rlimit limit = {start.FileSizeLimit, start.FileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // As a shell's ulimit -f leaves it: a write past the limit would kill the tool, unless the
    // tool ignores the signal so that the write fails with EFBIG.
    ::signal(SIGXFSZ, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  ToolRun FinishRaw(pid_t child) const {
    ToolRun run;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return run;
    run.ExitCode = WEXITSTATUS(status);
    run.Out = ReadWholeFile(logs_.Path() / "out");
    run.Err = ReadWholeFile(logs_.Path() / "err");
    return run;
  }

  ToolRun RunRaw(const std::vector<std::string>& arguments,
                 const RawStart& start = RawStart()) const {
    return FinishRaw(StartRaw(arguments, start));
  }

  std::string tool_;
  TempDir dir_;
  TempDir logs_;
};

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

// The value of one "Name:   value" line of pdfinfo's report, empty when there is none.
inline std::string PdfInfoField(const std::string& report, const std::string& name) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) != 0) continue;
    const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

}  // namespace tooltest
