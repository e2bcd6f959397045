#include "app/ops/SharedCounters.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/ops/Descriptor.h"
#include "app/ops/WorkSlots.h"

namespace {

constexpr std::uint64_t kMagic = 0x57'53'58'4D'4C'43'4E'54;  // "WSXMLCNT"
constexpr std::size_t kHeaderWords = 3;                       // magic, version, count

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free,
              "the counters are shared between processes: their additions must not take a lock");

// Holds the folder's lock while the file is checked and, when need be, made
// anew: no two processes make it at once.
class FolderLock {
public:
  explicit FolderLock(int dir) : dir_(dir) { locked_ = flock(dir_, LOCK_EX) == 0; }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (locked_) flock(dir_, LOCK_UN);
  }

private:
  int dir_;
  bool locked_ = false;
};

std::runtime_error Failure(const std::string& folder, const std::string& name, const std::string& why) {
  return std::runtime_error("The slot folder \"" + folder + "\" " + "has a counter file " + name + " that " + why);
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

// The file opened for reading and writing, checked to be a regular file of
// this user; -1 when it does not exist and `create` is false.
int OpenChecked(int dir, const std::string& folder, const std::string& name, int flags) {
  const int fd = openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) throw Failure(folder, name, "is a symbolic link");
    throw Failure(folder, name, "cannot be opened: " + ErrorText(error));
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    close(fd);
    throw Failure(folder, name, "is not a regular file of this user");
  }
  return fd;
}

bool HasLayout(int fd, std::size_t bytes, std::uint64_t version, std::size_t count) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) != bytes) return false;
  std::uint64_t header[kHeaderWords] = {};
  return pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && header[0] == kMagic &&
         header[1] == version && header[2] == count;
}

// A fresh file of all-zero counts in place of whatever has the name.
void MakeAnew(int dir, const std::string& folder, const std::string& name, std::size_t bytes,
              std::uint64_t version, std::size_t count) {
  if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
    throw Failure(folder, name, "cannot be replaced: " + ErrorText(errno));
  const TDescriptor file(OpenChecked(dir, folder, name, O_CREAT | O_EXCL));
  const std::uint64_t header[kHeaderWords] = {kMagic, version, count};
  if (ftruncate(file.Get(), static_cast<off_t>(bytes)) != 0 ||
      pwrite(file.Get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
    throw Failure(folder, name, "cannot be written: " + ErrorText(errno));
}

// The mappings of counter files in this process, for the handler of SIGBUS,
// which the kernel raises when a page of a mapping lies past the end of its
// (shrunk) file. The handler puts memory of the process's own in place of
// the mapping, so the instruction that faulted runs again and succeeds.
struct TGuardedMapping {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<bool> cutLoose{false};
};
std::array<TGuardedMapping, 8> guarded;
struct sigaction previousBusError {};
std::atomic<bool> handlerInstalled{false};

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (TGuardedMapping& mapping : guarded) {
    const std::uintptr_t begin = mapping.begin.load();
    const std::size_t bytes = mapping.bytes.load();
    if (begin == 0 || address < begin || address >= begin + bytes) continue;
    if (mmap(reinterpret_cast<void*>(begin), bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) != MAP_FAILED) {
      mapping.cutLoose.store(true);
      return;
    }
  }
  // Not a counter file's: what the process would have done without us.
  if (previousBusError.sa_flags & SA_SIGINFO) {
    if (previousBusError.sa_sigaction) return previousBusError.sa_sigaction(signal, info, context);
  } else if (previousBusError.sa_handler != SIG_DFL && previousBusError.sa_handler != SIG_IGN) {
    return previousBusError.sa_handler(signal);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

void InstallBusErrorHandler() {
  if (handlerInstalled.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previousBusError);
}

int Guard(void* mapped, std::size_t bytes) {
  InstallBusErrorHandler();
  for (std::size_t i = 0; i < guarded.size(); ++i) {
    std::uintptr_t free = 0;
    if (guarded[i].begin.compare_exchange_strong(free, reinterpret_cast<std::uintptr_t>(mapped))) {
      guarded[i].cutLoose.store(false);
      guarded[i].bytes.store(bytes);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Unguard(int slot) {
  if (slot < 0) return;
  guarded[static_cast<std::size_t>(slot)].bytes.store(0);
  guarded[static_cast<std::size_t>(slot)].begin.store(0);
}

}  // namespace

TSharedCounters::TSharedCounters(const std::string& folder, const std::string& name, std::uint64_t version,
                                 std::size_t count)
    : bytes_((kHeaderWords + count) * sizeof(std::uint64_t)), count_(count) {
  const TDescriptor dir(OpenSlotFolder(folder));
  int fd = -1;
  {
    const FolderLock lock(dir.Get());
    {
      const TDescriptor existing(OpenChecked(dir.Get(), folder, name, O_CREAT));
      if (!HasLayout(existing.Get(), bytes_, version, count)) MakeAnew(dir.Get(), folder, name, bytes_, version, count);
    }
    fd = OpenChecked(dir.Get(), folder, name, 0);
  }
  TDescriptor file(fd);
  if (!HasLayout(file.Get(), bytes_, version, count)) throw Failure(folder, name, "changed while it was opened");
  mapped_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
  if (mapped_ == MAP_FAILED) {
    mapped_ = nullptr;
    throw Failure(folder, name, "cannot be mapped: " + ErrorText(errno));
  }
  guard_ = Guard(mapped_, bytes_);
  if (guard_ < 0) {
    munmap(mapped_, bytes_);
    mapped_ = nullptr;
    throw Failure(folder, name, "cannot be mapped: too many counter files are open");
  }
  counters_ = static_cast<std::uint64_t*>(mapped_) + kHeaderWords;
  fd_ = file.Release();
}

TSharedCounters::TSharedCounters(TSharedCounters&& other) noexcept
    : counters_(std::exchange(other.counters_, nullptr)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      bytes_(other.bytes_),
      count_(std::exchange(other.count_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      guard_(std::exchange(other.guard_, -1)) {}

TSharedCounters::~TSharedCounters() {
  Unguard(guard_);
  if (mapped_) munmap(mapped_, bytes_);
  if (fd_ >= 0) close(fd_);
}

bool TSharedCounters::Intact() const {
  if (!mapped_ || guard_ < 0 || guarded[static_cast<std::size_t>(guard_)].cutLoose.load()) return false;
  struct stat status {};
  return fstat(fd_, &status) == 0 && static_cast<std::size_t>(status.st_size) >= bytes_;
}

void TSharedCounters::Add(std::size_t index, std::uint64_t amount) {
  if (index < count_) std::atomic_ref<std::uint64_t>(counters_[index]).fetch_add(amount, std::memory_order_relaxed);
}

std::uint64_t TSharedCounters::Value(std::size_t index) const {
  return index < count_ ? std::atomic_ref<std::uint64_t>(counters_[index]).load(std::memory_order_relaxed) : 0;
}
