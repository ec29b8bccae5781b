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
#include <memory>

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

// The temporaries a signal handler removes, however many a run writes. A handler may only use what
// is async-signal-safe, so the names live in fixed slots, in blocks that are added as they fill
// and never freed (a handler on another thread may be walking them): Ready means the name is
// complete and may be unlinked.
enum SlotState : int { kFree, kFilling, kReady };

}  // namespace

struct PendingSignalSlot {
  std::atomic<int> State{kFree};
  char Path[PATH_MAX];
};

namespace {

struct SlotBlock {
  std::array<PendingSignalSlot, 16> Slots;
  std::atomic<SlotBlock*> Next{nullptr};
};
SlotBlock firstSlots;

PendingSignalSlot* ClaimSignalSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return nullptr;
  for (SlotBlock* block = &firstSlots;;) {
    for (PendingSignalSlot& slot : block->Slots) {
      int expected = kFree;
      if (!slot.State.compare_exchange_strong(expected, kFilling)) continue;
      std::memcpy(slot.Path, path.c_str(), path.size() + 1);
      slot.State.store(kReady);
      return &slot;
    }
    SlotBlock* next = block->Next.load();
    if (next == nullptr) {
      auto fresh = std::make_unique<SlotBlock>();
      if (block->Next.compare_exchange_strong(next, fresh.get())) next = fresh.release();
    }
    block = next;
  }
}

void ReleaseSignalSlot(PendingSignalSlot* slot) {
  if (slot != nullptr) slot->State.store(kFree);
}

// While CommitTogether puts files in place, a temporary's name may hold the file it replaced; a
// signal then waits for the files to be all placed or all put back. A handler that started before
// is left to end the process: placing notes that it has begun, the handler that it runs, each
// before looking at the other, so that at least one of them sees the other.
std::atomic<bool> placing{false};
std::atomic<int> handlersRunning{0};
std::atomic<int> signalWaiting{0};

// The handler stays in place until every temporary is gone: a second signal that reaches another
// thread meanwhile runs it there too, rather than ending the process half way through. Only then
// does the signal get its default action back; raised here, where it is blocked, it is delivered
// again once the handler returns.
void RemoveTemporariesAndDie(int signalNumber) {
  handlersRunning.fetch_add(1);
  if (placing.load()) {
    signalWaiting.store(signalNumber);
    handlersRunning.fetch_sub(1);
    return;
  }
#ifdef VIGNEL_SIGNAL_TEST_HOOK
  SignalRemovalStarts();
#endif
  for (SlotBlock* block = &firstSlots; block != nullptr; block = block->Next.load()) {
    for (PendingSignalSlot& slot : block->Slots) {
      if (slot.State.load() == kReady) ::unlink(slot.Path);
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signalNumber, &fallback, nullptr);
  ::raise(signalNumber);
}

// The signals whose handler removes the temporaries.
sigset_t StopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, signalNumber);
  return stopSignals;
}

// For its lifetime, the stop signals wait on this thread, and on every other one the handler
// leaves the temporaries alone and the signal for the end of the placing.
class PlacingScope {
 public:
  PlacingScope() {
    const sigset_t stopSignals = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask_);
    placing.store(true);
    // A handler already removing temporaries ends the process; nothing may be placed meanwhile.
    while (handlersRunning.load() != 0) ::usleep(1000);
  }
  ~PlacingScope() {
    placing.store(false);
    // Raised here, where it is blocked, the signal is handled as the mask comes back.
    if (const int waiting = signalWaiting.exchange(0)) ::raise(waiting);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  PlacingScope(const PlacingScope&) = delete;
  PlacingScope& operator=(const PlacingScope&) = delete;

 private:
  sigset_t previousMask_;
};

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
  const sigset_t stopSignals = StopSignals();
  sigset_t previousMask;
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

void PendingFile::Close() {
  if (fd_ < 0) return;
  // A full disk or a lost server may only show when the data reaches the disk, or on close.
  if (::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
}

void PendingFile::Commit() { CommitTogether({this}); }

// Only a regular file is exchanged: a folder put under the final name since the temporary was
// made would otherwise move to the temporary's name.
void PendingFile::Place() {
  struct stat status {};
  if (::lstat(targetName_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) Fail(EISDIR);
    if (!S_ISREG(status.st_mode)) Fail("not a regular file");
    if (::renameat2(AT_FDCWD, tempName_.c_str(), AT_FDCWD, targetName_.c_str(),
                    RENAME_EXCHANGE) == 0) {
      placed_ = Placed::Exchanged;
      return;
    }
    if (errno != EINVAL && errno != ENOSYS) Fail(errno);
    if (::rename(tempName_.c_str(), targetName_.c_str()) != 0) Fail(errno);
    placed_ = Placed::Replaced;
    return;
  }
  if (::renameat2(AT_FDCWD, tempName_.c_str(), AT_FDCWD, targetName_.c_str(),
                  RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) Fail(errno);
    if (::rename(tempName_.c_str(), targetName_.c_str()) != 0) Fail(errno);
  }
  placed_ = Placed::New;
}

void PendingFile::Unplace() {
  if (placed_ == Placed::Exchanged)
    ::renameat2(AT_FDCWD, tempName_.c_str(), AT_FDCWD, targetName_.c_str(), RENAME_EXCHANGE);
  if (placed_ == Placed::New) ::rename(targetName_.c_str(), tempName_.c_str());
  placed_ = Placed::No;
}

void CommitTogether(const std::vector<PendingFile*>& files) {
  for (PendingFile* file : files) file->Close();
  const PlacingScope placingScope;
  for (std::size_t placed = 0; placed < files.size(); ++placed) {
    try {
      files[placed]->Place();
    } catch (...) {
      for (std::size_t back = placed; back > 0; --back) files[back - 1]->Unplace();
      throw;
    }
  }
  for (PendingFile* file : files) {
    // The temporary's name now holds the file it replaced, if any.
    if (file->placed_ == PendingFile::Placed::Exchanged) ::unlink(file->tempName_.c_str());
    file->committed_ = true;
    ReleaseSignalSlot(file->signalSlot_);
    file->signalSlot_ = nullptr;
  }
}

std::string PendingFile::CommitAsNewFile() {
  Close();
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
  ::signal(SIGXFSZ, SIG_IGN);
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
