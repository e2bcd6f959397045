#pragma once

#include <cstddef>
#include <memory>
#include <string>

// What /metrics tells of the pool of persistent processes on this host and
// of the process that answers it, beside the shared counts.
//
// A persistent process holds, while it lives, a shared lock (flock) on the
// file "pool" of the slot folder, and while it works on a request one on
// the file "busy". The kernel lists every such lock with its process in
// /proc/locks and drops it when the process ends, however it ends, so the
// pool is read from there without a count that a killed process could
// leave wrong; the work slots in use are the slot files (WorkSlots.h)
// locked there.
class TPoolMembership {
public:
  // Takes the lock on "pool" in `folder` (creating the files, mode 0600).
  // Raises std::runtime_error naming the folder when a file cannot be
  // opened or locked, or the folder is not safe (as TakeWorkSlot).
  explicit TPoolMembership(const std::string& folder);
  TPoolMembership(const TPoolMembership&) = delete;
  TPoolMembership& operator=(const TPoolMembership&) = delete;
  ~TPoolMembership();

  // Marks this process busy until the answer's destruction.
  class TBusy {
  public:
    explicit TBusy(int fd);
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
    ~TBusy();

  private:
    int fd_;
  };
  std::unique_ptr<TBusy> Busy() const { return std::make_unique<TBusy>(busy_); }

private:
  int pool_ = -1;
  int busy_ = -1;
};

struct TPoolState {
  std::size_t Busy = 0;
  std::size_t Idle = 0;
  std::size_t SlotsInUse = 0;
};

// The pool's processes by state and the slot files locked, in `folder`, as
// /proc/locks lists them now; all 0 when it cannot be read.
TPoolState ReadPoolState(const std::string& folder);

// The Prometheus text of the pool's state, of the build (its version) and
// of this process (resident memory, CPU time, start time, descriptors),
// `startedAt` being its start in seconds since 1970.
std::string PoolMetricsText(const TPoolState& pool, double startedAt);
