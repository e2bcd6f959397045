#include "app/ops/WorkSlots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/ops/Descriptor.h"

namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

std::runtime_error Unsafe(const std::string& folder, const std::string& why) {
  return std::runtime_error("The slot folder \"" + folder + "\" " + why);
}

// A trailing "/" would make the last component's symbolic link count as
// the folder it points to.
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A descriptor of the folder, for the caller to close.
int OpenFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    throw Unsafe(folder, "cannot be created: " + ErrorText(error));
  }
  TDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) {
    const int error = errno;
    struct stat link {};
    if (lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) throw Unsafe(folder, "is a symbolic link");
    if (error == ENOTDIR) throw Unsafe(folder, "is not a directory");
    throw Unsafe(folder, "cannot be opened: " + ErrorText(error));
  }
  struct stat status {};
  if (fstat(dir.Get(), &status) != 0) throw Unsafe(folder, "cannot be examined");
  if (status.st_uid != geteuid()) throw Unsafe(folder, "belongs to another user");
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) throw Unsafe(folder, "is writable by other users");
  return dir.Release();
}

// Opens (creating it) the slot file `number` of the folder open as `dir`:
// a descriptor for the caller to close.
int OpenSlotFile(int dir, const std::string& folder, int number) {
  const std::string name = "slot-" + std::to_string(number);
  // Non-blocking: a FIFO planted under the name must not stop the open.
  TDescriptor file(openat(dir, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (file.Get() < 0) {
    const int error = errno;
    throw Unsafe(folder, error == ELOOP ? "holds a symbolic link named " + name
                                        : "has a slot file " + name + " that cannot be opened: " + ErrorText(error));
  }
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())
    throw Unsafe(folder, "has a slot file " + name + " that is not a regular file of this user");
  return file.Release();
}

// Takes the lock of a slot file: false when another holds it.
bool Locked(int file, const std::string& folder, int number) {
  if (flock(file, LOCK_EX | LOCK_NB) == 0) return true;
  if (const int error = errno; error != EWOULDBLOCK)
    throw Unsafe(folder, "has a slot file slot-" + std::to_string(number) + " that cannot be locked: " + ErrorText(error));
  return false;
}

}  // namespace

TWorkSlot::TWorkSlot(TWorkSlot&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), number_(other.number_), held_(std::exchange(other.held_, nullptr)) {}

TWorkSlot& TWorkSlot::operator=(TWorkSlot&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    number_ = other.number_;
    held_ = std::exchange(other.held_, nullptr);
  }
  return *this;
}

TWorkSlot::~TWorkSlot() { Release(); }

void TWorkSlot::Release() {
  if (fd_ < 0) return;
  if (held_) {
    flock(fd_, LOCK_UN);
    *held_ = 0;
  } else {
    close(fd_);
  }
  fd_ = -1;
}

int OpenSlotFolder(const std::string& folder) { return OpenFolder(WithoutTrailingSlashes(folder)); }

std::optional<TWorkSlot> TakeWorkSlot(const std::string& folderName, int count) {
  const std::string folder = WithoutTrailingSlashes(folderName);
  const TDescriptor dir(OpenFolder(folder));
  for (int number = 0; number < count; ++number) {
    TDescriptor file(OpenSlotFile(dir.Get(), folder, number));
    if (Locked(file.Get(), folder, number)) return TWorkSlot(file.Release(), number);
  }
  return std::nullopt;
}

TWorkSlotFiles::~TWorkSlotFiles() { CloseFiles(); }

void TWorkSlotFiles::CloseFiles() {
  for (const int fd : files_) close(fd);
  files_.clear();
}

std::optional<TWorkSlot> TWorkSlotFiles::Take(const std::string& folderName, int count) {
  const std::string folder = WithoutTrailingSlashes(folderName);
  struct stat status {};
  const bool same = folder == folder_ && static_cast<int>(files_.size()) >= count &&
                    stat(folder.c_str(), &status) == 0 && status.st_ino == folderInode_ &&
                    status.st_mtim.tv_sec == folderChanged_.tv_sec && status.st_mtim.tv_nsec == folderChanged_.tv_nsec;
  if (!same) {
    CloseFiles();
    folder_.clear();
    const TDescriptor dir(OpenFolder(folder));
    for (int number = 0; number < count; ++number) files_.push_back(OpenSlotFile(dir.Get(), folder, number));
    held_ = std::make_unique<char[]>(files_.size());
    if (fstat(dir.Get(), &status) != 0) throw Unsafe(folder, "cannot be examined");
    folder_ = folder;
    folderInode_ = status.st_ino;
    folderChanged_ = status.st_mtim;
  }
  for (int number = 0; number < count; ++number) {
    const auto at = static_cast<std::size_t>(number);
    if (held_[at] == 0 && Locked(files_[at], folder, number)) {
      held_[at] = 1;
      return TWorkSlot(files_[at], number, &held_[at]);
    }
  }
  return std::nullopt;
}
