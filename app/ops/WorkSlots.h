#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The places for requests that may be worked on at once on this host: N lock
// files, slot-0 .. slot-(N-1), in one folder of the service's user. A
// request holds a place while it holds the lock (flock) on one of them; the
// kernel releases the lock when the process ends, however it ends, so a
// process that crashed or was killed never keeps a place.
class TWorkSlot {
public:
  TWorkSlot(TWorkSlot&& other) noexcept;
  TWorkSlot& operator=(TWorkSlot&& other) noexcept;
  TWorkSlot(const TWorkSlot&) = delete;
  TWorkSlot& operator=(const TWorkSlot&) = delete;
  // Releases the place.
  ~TWorkSlot();

  // Which of the N places (the number of its file).
  int Number() const { return number_; }

private:
  friend std::optional<TWorkSlot> TakeWorkSlot(const std::string& folder, int count);
  friend class TWorkSlotFiles;
  // With `held`, the file belongs to a TWorkSlotFiles: releasing the place
  // unlocks it and clears `held`; otherwise it closes it.
  TWorkSlot(int fd, int number, char* held = nullptr) : fd_(fd), number_(number), held_(held) {}
  void Release();

  int fd_ = -1;
  int number_ = -1;
  char* held_ = nullptr;
};

// Takes a free place of `count` (at least 1) in `folder`, trying the files
// in order: answers it, or nothing at once when all are taken. Creates the
// folder (mode 0700) when it is missing. Raises std::runtime_error naming
// the folder when it cannot be created or opened, or it is not safe to
// count on: a symbolic link, not a directory, owned by another user than
// the process's, or writable by its group or by other users; and when a
// slot file is a symbolic link or not a regular file of the process's user.
std::optional<TWorkSlot> TakeWorkSlot(const std::string& folder, int count);

// The slot files of a process that serves one request after another, kept
// open: taking a place is then a look at the folder and one lock per file
// tried, instead of opening the folder and each file and closing them. The
// files are opened again when the folder or the count differ from the last
// call, or the folder changed since (a file removed or added, the folder
// replaced). A place taken must be released before the TWorkSlotFiles is
// destroyed, and before the next Take with another folder or count.
class TWorkSlotFiles {
public:
  TWorkSlotFiles() = default;
  TWorkSlotFiles(const TWorkSlotFiles&) = delete;
  TWorkSlotFiles& operator=(const TWorkSlotFiles&) = delete;
  ~TWorkSlotFiles();

  // As TakeWorkSlot, raising as it does.
  std::optional<TWorkSlot> Take(const std::string& folder, int count);

private:
  void CloseFiles();

  std::string folder_;
  ino_t folderInode_ = 0;
  timespec folderChanged_{};
  std::vector<int> files_;
  // Whether a place of this process holds each file: a lock this process
  // holds already would be granted again.
  std::unique_ptr<char[]> held_;
};

// Opens the slot folder as TakeWorkSlot does, creating it (mode 0700) when
// it is missing: answers a descriptor of it, which the caller closes.
// Raises std::runtime_error as TakeWorkSlot does for the folder.
int OpenSlotFolder(const std::string& folder);
