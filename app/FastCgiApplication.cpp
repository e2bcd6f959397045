#include "app/FastCgiApplication.h"

#include <fcgiapp.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <exception>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "app/CgiAnswer.h"
#include "app/CgiApplication.h"
#include "app/ConnectionCache.h"
#include "app/ErrorLog.h"
#include "app/ProcessLog.h"
#include "app/QueueTime.h"
#include "app/RequestScope.h"
#include "app/RequestWatchdog.h"
#include "app/ServiceMetrics.h"
#include "app/ServiceOptions.h"
#include "app/Settings.h"
#include "app/StatusPaths.h"
#include "app/WebModuleUnit1.h"
#include "db/DBError.h"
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
// a process that once held much (the running totals' first reading) would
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
// The exit code of a process that gave up on a request stuck past its
// deadline (sysexits' EX_TEMPFAIL): its supervisor starts a fresh one.
constexpr int kStuckExitCode = 75;
// How long the requests refused by a process about to end are asked to wait.
constexpr int kRetryAfterSeconds = 2;

volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t reloading = 0;

// SIGTERM and SIGHUP arrive only while the loop waits for a request (they
// are blocked otherwise). On SIGTERM, closing the socket ends a wait that
// began before the flag was set, and no further request is accepted.
void OnTerminate(int) {
  stopping = 1;
  FCGX_ShutdownPending();
  close(kListeningSocket);
}

// Ends the wait (the accept is interrupted); the loop reads the settings
// again before it waits once more.
void OnHangUp(int) { reloading = 1; }

// Writes to a FastCGI stream. A stream whose client has gone fails every
// write; the answer's writer then gives up on it.
class FastCgiStreamBuffer : public std::streambuf {
public:
  explicit FastCgiStreamBuffer(FCGX_Stream* stream) : stream_(stream) {}

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize put = 0;
    while (put < n) {
      const int chunk = static_cast<int>(std::min<std::streamsize>(n - put, 1 << 30));
      if (FCGX_PutStr(s + put, chunk, stream_) != chunk) return put;
      put += chunk;
    }
    return put;
  }
  int sync() override { return FCGX_FFlush(stream_) == 0 ? 0 : -1; }

private:
  FCGX_Stream* stream_;
};

std::string Param(const FCGX_Request& fcgi, const char* name) {
  const char* value = FCGX_GetParam(name, fcgi.envp);
  return value ? value : "";
}

TWebRequest RequestOf(const FCGX_Request& fcgi) {
  return TWebRequest(Param(fcgi, "QUERY_STRING"), Param(fcgi, "PATH_INFO"), Param(fcgi, "SERVER_PROTOCOL"),
                     Param(fcgi, "REQUEST_METHOD"));
}

// The settings of the process: read when it starts and again on SIGHUP.
struct TProcessSettings {
  TSettings settings;
  std::exception_ptr error;
};

TProcessSettings ReadProcessSettings() {
  TProcessSettings process;
  try {
    process.settings = SettingsFromEnvironment();
  } catch (...) {
    process.error = std::current_exception();
  }
  return process;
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
void UseMetrics(const TProcessSettings& process) {
  if (process.error || !process.settings.StatusPaths) {
    ProcessMetrics().Stop();
    return;
  }
  try {
    ProcessMetrics().Use(process.settings.SlotDir);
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

// Answers every request already waiting on the listening socket with 503:
// the process is about to end, and a fresh one takes the requests that
// come after.
void RefuseWaitingRequests(const std::string& message) {
  const int flags = fcntl(kListeningSocket, F_GETFL);
  if (flags < 0 || fcntl(kListeningSocket, F_SETFL, flags | O_NONBLOCK) != 0) return;
  FCGX_Request waiting;
  if (FCGX_InitRequest(&waiting, kListeningSocket, 0) != 0) return;
  while (FCGX_Accept_r(&waiting) >= 0) {
    const TWebRequest request = RequestOf(waiting);
    const std::string answer = ServiceBusyAnswer(request.ServerProtocol, kRetryAfterSeconds, message);
    FCGX_PutStr(answer.data(), static_cast<int>(answer.size()), waiting.out);
    FastCgiStreamBuffer errBuffer(waiting.err);
    std::ostream errorLog(&errBuffer);
    LogFailedRequest(errorLog, request, std::string("503 ") + FailureClassWords(EFailureClass::kService), message, {},
                     {});
    ProcessMetrics().CountRefusal("ending");
    FCGX_Finish_r(&waiting);
  }
}

// Serves one request. The settings are the process's, unless the request's
// parameters set some of those the process lets them (per-request settings
// are read afresh, with the password file, for every such request).
void ServeRequest(FCGX_Request& fcgi, TProcessSettings& process, TConnectionCache& connections,
                  TRequestWatchdog& watchdog, TWorkSlotFiles& slotFiles, TFreedMemory& freedMemory) {
  FastCgiStreamBuffer outBuffer(fcgi.out);
  FastCgiStreamBuffer errBuffer(fcgi.err);
  std::ostream out(&outBuffer);
  std::ostream errorLog(&errBuffer);
  TWebRequest request = RequestOf(fcgi);

  TSettings settings = process.settings;
  std::exception_ptr settingsError = process.error;
  const TSettingSource parameter = [&fcgi](const char* name) { return Param(fcgi, name); };
  const bool ownSettings = !settingsError && SetsRequestSettings(process.settings, parameter);
  if (ownSettings) {
    try {
      settings = SettingsForRequest(process.settings, EnvironmentVariable, parameter);
    } catch (...) {
      settingsError = std::current_exception();
    }
  }

  if (!settingsError)
    if (ServeStatusPath(request, out, settings, &connections, &errorLog)) {
      errorLog.flush();
      return;
    }
  TCgiOptions options = AnswerOptions(settings, &errorLog);
  options.Answered = AnswerCounter(ReportLabel(request.PathInfo, false, !settingsError && settings.Catalogue));
  // Reports only read: a report whose connection failed is safe to answer
  // again, on a new connection.
  options.RetryAfterFailure = [&connections](const std::exception& error) {
    const auto* dbError = dynamic_cast<const EDBError*>(&error);
    if (!dbError || !IsConnectionFailure(*dbError)) return false;
    connections.DropInUse();
    return true;
  };
  const std::optional<std::chrono::milliseconds> queued =
      TimeInQueue(Param(fcgi, "HTTP_X_REQUEST_START"), std::chrono::system_clock::now());
  // Settings that cannot be read fail the request like any other error.
  const WebModuleFactory createModule = [&]() -> std::unique_ptr<TWebModule> {
    if (settingsError) std::rethrow_exception(settingsError);
    // A request that waited in the web server's queue past the limit is
    // refused at once: its client may well have given up.
    if (settings.QueueTimeout > 0 && queued && *queued > std::chrono::seconds(settings.QueueTimeout))
      throw EServiceBusy("The service is overloaded: the request waited " + std::to_string(queued->count() / 1000) +
                             " s for a free process, longer than WSXML_QUEUE_TIMEOUT (" +
                             std::to_string(settings.QueueTimeout) + " s) allows. Try again in a few seconds.",
                         kRetryAfterSeconds, "queue");
    auto module = std::make_unique<TWebModule1>(settings, &connections);
    // A refused login may mean a rotated password: the file is read again,
    // and a new password serves this request and, when it is the process's,
    // the requests that follow.
    if (!module->Base->IsConnected() && RereadPasswordFile(settings)) {
      if (!ownSettings || settings.PasswordFile == process.settings.PasswordFile)
        process.settings.Password = settings.Password;
      module = std::make_unique<TWebModule1>(settings, &connections);
    }
    return module;
  };
  TDeadlinePolicy policy;
  policy.Cancel = [&connections] { connections.CancelInUse(); };
  policy.Abandon = [&fcgi, &request, &options] {
    LogRequestFailure(request, options, "500",
                      "The request did not come back within " + std::to_string(kStuckGrace.count()) +
                          " s of its time limit (its statement did not return from the cancel); the process ends "
                          "so that a fresh one takes its place");
    RefuseWaitingRequests("The service is replacing a process whose database statement did not return. "
                          "Try again in a few seconds.");
    FCGX_Finish_r(&fcgi);
    LogProcessEvent(std::cerr, "ends itself, pid " + std::to_string(getpid()) + ", exit code " +
                                   std::to_string(kStuckExitCode) +
                                   ": a request's statement did not return from its cancel");
    _exit(kStuckExitCode);
  };
  TRequestScope scope(watchdog, RequestLimits(settings), std::move(policy), &slotFiles);
  scope.Serve(request, createModule, out, options, queued.value_or(std::chrono::milliseconds::zero()));
  // A statement stopped midway may leave its connection in any state.
  if (scope.Expired()) connections.DropInUse();
  errorLog.flush();
  freedMemory.AfterRequest();
}

}  // namespace

int RunFastCgiApplication() {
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
  sigset_t betweenRequests;
  sigemptyset(&betweenRequests);
  sigaddset(&betweenRequests, SIGTERM);
  sigaddset(&betweenRequests, SIGHUP);
  // Threads started while a request is served (its watchdog, a cancel)
  // inherit the mask, so both signals reach this thread only while it waits.
  pthread_sigmask(SIG_BLOCK, &betweenRequests, nullptr);

  TProcessSettings process = ReadProcessSettings();
  LogSettings(process, "started");
  UseMetrics(process);
  auto connections = std::make_unique<TConnectionCache>(process.settings.KeptConnections);
  TRequestWatchdog watchdog;
  TWorkSlotFiles slotFiles;
  TFreedMemory freedMemory;
  FCGX_Request fcgi;
  FCGX_InitRequest(&fcgi, kListeningSocket, FCGI_FAIL_ACCEPT_ON_INTR);
  for (;;) {
    pthread_sigmask(SIG_UNBLOCK, &betweenRequests, nullptr);
    const int accepted = stopping ? -1 : FCGX_Accept_r(&fcgi);
    pthread_sigmask(SIG_BLOCK, &betweenRequests, nullptr);
    if (reloading && !stopping) {
      // The data sources, the password or the limits may have changed.
      reloading = 0;
      KeepUserListUncreated();
      ProcessDataSources().Forget();
      process = ReadProcessSettings();
      LogSettings(process, "read its settings again on SIGHUP");
      UseMetrics(process);
      connections = std::make_unique<TConnectionCache>(process.settings.KeptConnections);
      if (accepted < 0) continue;
    }
    if (accepted < 0) break;
    ServeRequest(fcgi, process, *connections, watchdog, slotFiles, freedMemory);
    FCGX_Finish_r(&fcgi);
  }
  FCGX_Free(&fcgi, 0);
  LogProcessEvent(std::cerr, stopping ? "stopped on SIGTERM, pid " + std::to_string(getpid())
                                      : "stopped: the listening socket failed, pid " + std::to_string(getpid()));
  return stopping ? 0 : 1;
}
