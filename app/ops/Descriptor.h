#pragma once

#include <unistd.h>

#include <utility>

// Owns a file descriptor (none when negative) and closes it when destroyed.
class TDescriptor {
public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};
