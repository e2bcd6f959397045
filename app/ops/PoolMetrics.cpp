#include "app/ops/PoolMetrics.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "app/ops/WorkSlots.h"

namespace {

// A file of the slot folder `dir`, opened (created when missing) for locks
// alone; the process's own regular file or an error.
int OpenLockFile(int dir, const std::string& folder, const char* name) {
  const int fd = openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    const std::string problem = fd < 0 ? std::strerror(errno) : "not a regular file of the process's user";
    if (fd >= 0) close(fd);
    throw std::runtime_error("The slot folder " + folder + " has a file " + name + " that cannot be used: " + problem);
  }
  return fd;
}

struct TFileId {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long inode = 0;
  bool operator<(const TFileId& other) const {
    return std::tie(major, minor, inode) < std::tie(other.major, other.minor, other.inode);
  }
  bool operator==(const TFileId& other) const {
    return major == other.major && minor == other.minor && inode == other.inode;
  }
};

bool IdOf(const std::string& path, TFileId& id) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  id = {major(status.st_dev), minor(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
  return true;
}

void Describe(std::string& text, const char* name, const char* type, const char* help) {
  text.append("# HELP ").append(name).append(" ").append(help).append("\n");
  text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

template <typename Value>
void Sample(std::string& text, const char* name, const char* labels, Value value) {
  std::ostringstream line;
  line.precision(17);
  line << name << labels << " " << value << "\n";
  text.append(line.str());
}

}  // namespace

TPoolMembership::TPoolMembership(const std::string& folder) {
  const int dir = OpenSlotFolder(folder);
  try {
    pool_ = OpenLockFile(dir, folder, "pool");
    busy_ = OpenLockFile(dir, folder, "busy");
  } catch (...) {
    close(dir);
    if (pool_ >= 0) close(pool_);
    throw;
  }
  close(dir);
  if (flock(pool_, LOCK_SH) != 0) {
    const std::string problem = std::strerror(errno);
    close(pool_);
    close(busy_);
    throw std::runtime_error("The slot folder " + folder + " has a file pool that cannot be locked: " + problem);
  }
}

TPoolMembership::~TPoolMembership() {
  close(pool_);
  close(busy_);
}

TPoolMembership::TBusy::TBusy(int fd) : fd_(fd) { flock(fd_, LOCK_SH); }

TPoolMembership::TBusy::~TBusy() { flock(fd_, LOCK_UN); }

TPoolState ReadPoolState(const std::string& folder) {
  TPoolState state;
  TFileId pool;
  TFileId busy;
  if (!IdOf(folder + "/pool", pool) || !IdOf(folder + "/busy", busy)) return state;
  std::set<TFileId> slots;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      TFileId id;
      if (std::strncmp(entry->d_name, "slot-", 5) == 0 && IdOf(folder + "/" + entry->d_name, id)) slots.insert(id);
    }
    closedir(dir);
  }
  // "1: FLOCK  ADVISORY  READ  1234 fe:01:5678 0 EOF"; a waiting lock has
  // "->" after the number, and is no lock held.
  std::ifstream locks("/proc/locks");
  std::set<long> members;
  std::set<long> working;
  std::set<TFileId> slotsLocked;
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, file;
    long pid = 0;
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> file) || kind != "FLOCK") continue;
    TFileId id;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &id.major, &id.minor, &id.inode) != 3) continue;
    if (id == pool)
      members.insert(pid);
    else if (id == busy)
      working.insert(pid);
    else if (slots.count(id) != 0)
      slotsLocked.insert(id);
  }
  for (const long pid : members) (working.count(pid) != 0 ? state.Busy : state.Idle) += 1;
  state.SlotsInUse = slotsLocked.size();
  return state;
}

std::string PoolMetricsText(const TPoolState& pool, double startedAt) {
  std::string text;
  Describe(text, "wsxmldorvik_build_info", "gauge", "The program's version, as the label version; always 1.");
  Sample(text, "wsxmldorvik_build_info", "{version=\"" WSXML_VERSION "\"}", 1);
  Describe(text, "wsxmldorvik_processes", "gauge",
           "Persistent processes running on this host, by state: busy on a request or idle.");
  Sample(text, "wsxmldorvik_processes", "{state=\"busy\"}", pool.Busy);
  Sample(text, "wsxmldorvik_processes", "{state=\"idle\"}", pool.Idle);
  Describe(text, "wsxmldorvik_work_slots_in_use", "gauge",
           "Work slots (WSXML_MAX_CONCURRENT) held by the requests at work on this host.");
  Sample(text, "wsxmldorvik_work_slots_in_use", "", pool.SlotsInUse);

  // The process that answers: under a pool, whichever took the request.
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    long size = 0;
    if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::size_t fds = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++fds;
    closedir(dir);
    --fds;  // the folder's own descriptor
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  Describe(text, "process_resident_memory_bytes", "gauge", "Resident memory of the process that answered.");
  Sample(text, "process_resident_memory_bytes", "", pages * sysconf(_SC_PAGESIZE));
  Describe(text, "process_cpu_seconds_total", "counter", "CPU time, user and system, of the process that answered.");
  Sample(text, "process_cpu_seconds_total", "", cpu);
  Describe(text, "process_start_time_seconds", "gauge",
           "Start of the process that answered, in seconds since 1970-01-01 UTC.");
  Sample(text, "process_start_time_seconds", "", startedAt);
  Describe(text, "process_open_fds", "gauge", "Open file descriptors of the process that answered.");
  Sample(text, "process_open_fds", "", fds);
  Describe(text, "process_max_fds", "gauge", "The most file descriptors the process that answered may open.");
  Sample(text, "process_max_fds", "", static_cast<unsigned long long>(limit.rlim_cur));
  return text;
}
