#include "app/serve/FastCgiApplication.h"

#include <fcgiapp.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "app/module/ConnectionCache.h"
#include "app/module/ProcessSettingsText.h"
#include "app/module/Settings.h"
#include "app/ops/ErrorLog.h"
#include "app/ops/ServiceMetrics.h"
#include "app/serve/FastCgiExchange.h"
#include "app/serve/FastCgiRequest.h"
#include "app/serve/RequestWatchdog.h"
#include "db/DataSourceLookup.h"
#include "db/OdbcIniFiles.h"

namespace {

// The FastCGI convention: the web server passes the listening socket as
// standard input.
constexpr int kListeningSocket = 0;
// When the allocator keeps more than this of freed memory after a request
// (a large report's trees and document), it goes back to the system:
// glibc's malloc would keep most of it for good. Below it the memory stays
// for the next request: giving back the 2 to 10 MiB that a small or yearly
// report frees and faulting it in again cost a small report about a fifth
// of its time (docs/performance.md), for at most this much more resident
// memory per process.
constexpr std::size_t kKeptFreeBytes = std::size_t{16} << 20;

// Gives freed memory back to the system after a request that freed more
// than kKeptFreeBytes. What malloc_trim gives back still counts as free in
// the allocator's figures, so the measure is the growth of the free memory
// since the last time it was given back, not the free memory itself: else
// a process that once held much (a large report's trees) would
// give memory back and fault it in again on every request.
class TFreedMemory {
public:
  void AfterRequest() {
    const std::size_t free = mallinfo2().fordblks;
    if (free > afterTrim_ + kKeptFreeBytes) {
      malloc_trim(0);
      afterTrim_ = mallinfo2().fordblks;
    } else if (free < afterTrim_) {
      afterTrim_ = free;
    }
  }

private:
  std::size_t afterTrim_ = 0;
};
// SIGHUPs closer together than this are taken as one.
constexpr std::chrono::seconds kReloadInterval{1};

volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t reloading = 0;

// SIGTERM and SIGHUP arrive only while the loop waits for a connection
// (they are blocked otherwise). On SIGTERM, the socket is closed: no further
// request is accepted.
void OnTerminate(int) {
  stopping = 1;
  FCGX_ShutdownPending();
  close(kListeningSocket);
}

// Ends the wait for a connection; the loop reads the settings again before
// it waits once more.
void OnHangUp(int) { reloading = 1; }

// The request being accepted, for OnAlarm; null but while accepting.
FCGX_Request* accepting = nullptr;
// The socket (its inode) whose reading the last SIGALRM cut short.
std::atomic<ino_t> cutShort{0};
static_assert(std::atomic<ino_t>::is_always_lock_free, "read and written in a signal handler");

// SIGALRM, sent by the accept's guard: interrupts the read or the accept it
// comes in, and shuts the connection being read down, so that what libfcgi
// might make of its records cut short reaches nobody; AcceptGuarded drops
// such a request.
void OnAlarm(int) {
  const int fd = accepting ? accepting->ipcFd : -1;
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return;
  cutShort.store(status.st_ino);
  shutdown(fd, SHUT_RDWR);
}

// How long a connection's first records (the request's start and its
// parameters) may take to arrive; a web server sends them at once.
constexpr std::chrono::seconds kRecordWait{5};

// Waits for a connection on the listening socket, then accepts the request
// it brings, within kRecordWait. Runs with `signals` (SIGTERM, SIGHUP,
// SIGALRM) blocked: they end the wait for a connection only, never a read
// of a request's records, which libfcgi would take for their end and serve
// a request cut short. While the records are read only the guard's SIGALRM
// may come: the watchdog sends it twice, at kRecordWait for a sender that
// stopped midway through a record, and once more a second later for the
// accept libfcgi goes on to after dropping it (or when another process of
// the pool took the connection the wait saw). A request whose reading the
// guard cut short is dropped unanswered. Answers FCGX_Accept_r's code, or
// -EINTR when a signal ended the wait or the request was dropped.
int AcceptGuarded(FCGX_Request& fcgi, TRequestWatchdog& guard, const sigset_t& signals) {
  sigset_t waitMask;
  pthread_sigmask(SIG_BLOCK, nullptr, &waitMask);
  for (int signal : {SIGTERM, SIGHUP, SIGALRM}) sigdelset(&waitMask, signal);
  pollfd waiting{kListeningSocket, POLLIN, 0};
  if (ppoll(&waiting, 1, nullptr, &waitMask) < 0) return -errno;
  const pthread_t self = pthread_self();
  const auto interrupt = [self](bool) { pthread_kill(self, SIGALRM); };
  // The guard's thread starts with the process's signals blocked, so that
  // they reach this thread only.
  bool armed = true;
  try {
    guard.Arm(kRecordWait, interrupt, std::chrono::seconds(1), interrupt);
  } catch (const std::system_error&) {
    armed = false;
  }
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  cutShort.store(0);
  accepting = &fcgi;
  if (armed) pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
  const int accepted = FCGX_Accept_r(&fcgi);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  accepting = nullptr;
  if (armed) guard.Disarm();
  struct stat status {};
  if (accepted < 0 || fstat(fcgi.ipcFd, &status) != 0 || status.st_ino != cutShort.load()) return accepted;
  LogProcessEvent(std::cerr, "dropped a connection, pid " + std::to_string(getpid()) +
                                 ": its request did not arrive within " + std::to_string(kRecordWait.count()) + " s");
  FCGX_Finish_r(&fcgi);
  return -EINTR;
}

std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Counts the metrics of the process's settings (when the status paths are
// on); a counter file that cannot be used is said once on standard error,
// and /metrics says it again.
void UseMetrics(TServiceMetrics& metrics, const TProcessSettings& process) {
  if (process.error || !process.settings.StatusPaths) {
    metrics.Stop();
    return;
  }
  try {
    metrics.Use(process.settings.SlotDir);
  } catch (const std::exception& error) {
    LogProcessEvent(std::cerr, std::string("counts no metrics: ") + error.what());
  }
}

// The line of the process's start, or of its reading the settings again:
// `event` and what the settings are.
void LogSettings(const TProcessSettings& process, const std::string& event) {
  if (process.error)
    LogProcessEvent(std::cerr, event + ", pid " + std::to_string(getpid()) +
                                   ": the settings cannot be read, every request fails: " + MessageOf(process.error));
  else
    LogProcessEvent(std::cerr, event + ": " + ProcessSettingsText(process.settings));
}

}  // namespace

int RunFastCgiApplication(TServiceMetrics& metrics) {
  if (FCGX_Init() != 0) return 1;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction terminate {};
  terminate.sa_handler = OnTerminate;
  sigemptyset(&terminate.sa_mask);
  sigaction(SIGTERM, &terminate, nullptr);
  struct sigaction hangUp {};
  hangUp.sa_handler = OnHangUp;
  sigemptyset(&hangUp.sa_mask);
  sigaction(SIGHUP, &hangUp, nullptr);
  struct sigaction alarm {};
  alarm.sa_handler = OnAlarm;
  sigemptyset(&alarm.sa_mask);
  sigaction(SIGALRM, &alarm, nullptr);
  sigset_t betweenRequests;
  sigemptyset(&betweenRequests);
  sigaddset(&betweenRequests, SIGTERM);
  sigaddset(&betweenRequests, SIGHUP);
  sigaddset(&betweenRequests, SIGALRM);
  // They stay blocked but while the loop waits for a connection (see
  // AcceptGuarded); the threads started later (the watchdogs, a cancel)
  // inherit the mask, so the signals reach this thread only.
  pthread_sigmask(SIG_BLOCK, &betweenRequests, nullptr);

  TProcessSettings process = ReadProcessSettings();
  LogSettings(process, "started");
  UseMetrics(metrics, process);
  auto connections = std::make_unique<TConnectionCache>(process.settings.KeptConnections);
  TRequestWatchdog watchdog;
  TRequestWatchdog acceptGuard;
  TWorkSlotFiles slotFiles;
  TFreedMemory freedMemory;
  FCGX_Request fcgi;
  FCGX_InitRequest(&fcgi, kListeningSocket, FCGI_FAIL_ACCEPT_ON_INTR);
  std::optional<std::chrono::steady_clock::time_point> lastReload;
  for (;;) {
    const int accepted = stopping ? -1 : AcceptGuarded(fcgi, acceptGuard, betweenRequests);
    const auto now = std::chrono::steady_clock::now();
    // A wait that a SIGHUP ended, whether its reading is now or later.
    const bool hungUp = reloading && !stopping;
    // SIGHUPs that come faster than one a kReloadInterval are taken
    // together: the one that waits is taken before the first request after
    // the interval.
    if (reloading && !stopping && (!lastReload || now - *lastReload >= kReloadInterval)) {
      // The data sources, the password or the limits may have changed.
      reloading = 0;
      lastReload = now;
      // It may change the environment, which is not safe while another
      // thread reads it: it runs between requests, while the watchdogs wait
      // and no request's thread (nor a cancel of one) is at work.
      KeepUserListUncreated();
      ProcessDataSources().Forget();
      process = ReadProcessSettings();
      LogSettings(process,
                  "read the password file and the data sources again on SIGHUP (its environment's settings are "
                  "those it started with)");
      UseMetrics(metrics, process);
      connections = std::make_unique<TConnectionCache>(process.settings.KeptConnections);
    }
    if (accepted < 0 && (hungUp || (accepted == -EINTR && !stopping))) continue;
    if (accepted < 0) break;
    TFastCgiExchange exchange(fcgi);
    TFastCgiRequest(exchange, process, *connections, metrics).Serve(watchdog, slotFiles);
    freedMemory.AfterRequest();
    exchange.Finish();
  }
  FCGX_Free(&fcgi, 0);
  LogProcessEvent(std::cerr, stopping ? "stopped on SIGTERM, pid " + std::to_string(getpid())
                                      : "stopped: the listening socket failed, pid " + std::to_string(getpid()));
  return stopping ? 0 : 1;
}
