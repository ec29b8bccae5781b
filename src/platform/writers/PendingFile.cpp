#include "writers/PendingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graphics/Errors.h"

#ifdef VIGNEL_SIGNAL_TEST_HOOK
// Built into the handler's own test only, which defines it: called as the removal starts, so that
// the test can land a second signal in the middle of it.
void SignalRemovalStarts();
#endif

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed while resolving one name.
constexpr int kMaxLinksFollowed = 40;
// A longer extension is left off the temporary's name, which must stay short whatever the final
// name.
constexpr std::size_t kMaxKeptExtension = 16;

// The temporaries a signal handler removes. A handler may only use what is async-signal-safe, so
// the names live in fixed slots: Ready means the name is complete and may be unlinked.
enum SlotState : int { kFree, kFilling, kReady };
struct SignalSlot {
  std::atomic<int> State{kFree};
  char Path[PATH_MAX];
};
std::array<SignalSlot, 16> signalSlots;

int ClaimSignalSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t index = 0; index < signalSlots.size(); ++index) {
    int expected = kFree;
    if (!signalSlots[index].State.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(signalSlots[index].Path, path.c_str(), path.size() + 1);
    signalSlots[index].State.store(kReady);
    return static_cast<int>(index);
  }
  return -1;
}

void ReleaseSignalSlot(int slot) {
  if (slot >= 0) signalSlots[static_cast<std::size_t>(slot)].State.store(kFree);
}

// The handler stays in place until every temporary is gone: a second signal that reaches another
// thread meanwhile runs it there too, rather than ending the process half way through. Only then
// does the signal get its default action back; raised here, where it is blocked, it is delivered
// again once the handler returns.
void RemoveTemporariesAndDie(int signalNumber) {
#ifdef VIGNEL_SIGNAL_TEST_HOOK
  SignalRemovalStarts();
#endif
  for (SignalSlot& slot : signalSlots) {
    if (slot.State.load() == kReady) ::unlink(slot.Path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signalNumber, &fallback, nullptr);
  ::raise(signalNumber);
}

// name with each symbolic link that it is replaced by where the link points; a dangling link gives
// the name of the file it would create.
std::string FollowLinks(const std::string& name) {
  fs::path path(name);
  for (int hop = 0; hop < kMaxLinksFollowed; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path.string();
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return path.string();
    target.resize(static_cast<std::size_t>(length));
    const fs::path targetPath(target);
    path = targetPath.is_absolute() ? targetPath : path.parent_path() / targetPath;
  }
  return path.string();
}

// ".vignel-XXXXXX" and the extension, in the folder of target.
std::string TemporaryPattern(const fs::path& target, std::string& extension) {
  extension = target.extension().string();
  if (extension.size() > kMaxKeptExtension) extension.clear();
  return (target.parent_path() / (".vignel-XXXXXX" + extension)).string();
}

bool IsValidUtf8(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
  return QString::fromUtf8(raw).toUtf8() == raw;
}

}  // namespace

PendingFile::PendingFile(std::string finalName)
    : finalName_(std::move(finalName)), targetName_(FollowLinks(finalName_)) {
  RefuseReplacingAnythingButAFile();
  std::string extension;
  std::string name = TemporaryPattern(fs::path(targetName_), extension);
  // A signal between creating the file and noting its name would leave it behind.
  sigset_t stopSignals;
  sigset_t previousMask;
  sigemptyset(&stopSignals);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);
  fd_ = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  const int createError = errno;
  if (fd_ >= 0) signalSlot_ = ClaimSignalSlot(name);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  if (fd_ < 0) Fail(createError);
  tempName_ = name;
  // mkstemp makes the file readable by its owner only; an output file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

// The rename would put a regular file in the place of a device, a FIFO or a socket (a link to
// /dev/null would replace /dev/null itself), and a link still unresolved after the kernel's limit
// of hops is a loop that the rename would replace instead of following.
void PendingFile::RefuseReplacingAnythingButAFile() const {
  struct stat status {};
  if (::lstat(targetName_.c_str(), &status) != 0) return;
  if (S_ISLNK(status.st_mode)) Fail(ELOOP);
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) Fail("not a regular file");
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
  ReleaseSignalSlot(signalSlot_);
}

std::string PendingFile::QtName() const {
  if (IsValidUtf8(tempName_)) return tempName_;
  return "/proc/self/fd/" + std::to_string(fd_);
}

void PendingFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(errno);
    if (written == 0) Fail(ENOSPC);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void PendingFile::Fail(int errorNumber) const {
  throw EFCreateError(finalName_, SystemReason(errorNumber));
}

void PendingFile::Fail(const std::string& reason) const { throw EFCreateError(finalName_, reason); }

void PendingFile::Flush() {
  // A full disk or a lost server may only show when the data reaches the disk, or on close.
  if (::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
}

void PendingFile::Commit() {
  Flush();
  if (::rename(tempName_.c_str(), targetName_.c_str()) != 0) Fail(errno);
  committed_ = true;
}

std::string PendingFile::CommitAsNewFile() {
  Flush();
  const fs::path target(targetName_);
  const std::string stem = (target.parent_path() / target.stem()).string();
  const std::string extension = target.extension().string();
  for (int number = 1; number < 10000; ++number) {
    const std::string candidate =
        number == 1 ? targetName_ : stem + "-" + std::to_string(number) + extension;
    if (::renameat2(AT_FDCWD, tempName_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) ==
        0) {
      committed_ = true;
      return candidate;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) Fail(errno);
    // A file system without an exclusive rename still has link(), which never replaces either.
    if (::link(tempName_.c_str(), candidate.c_str()) == 0) {
      ::unlink(tempName_.c_str());
      committed_ = true;
      return candidate;
    }
    if (errno != EEXIST) Fail(errno);
  }
  Fail(EEXIST);
}

void RemovePendingFilesOnSignals() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction removal {};
    removal.sa_handler = RemoveTemporariesAndDie;
    // While the handler runs on a thread, none of the three interrupts it there.
    sigemptyset(&removal.sa_mask);
    for (const int blocked : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&removal.sa_mask, blocked);
    ::sigaction(signalNumber, &removal, nullptr);
  }
}
