#include "app/FastCgiApplication.h"

#include <fcgiapp.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/CgiApplication.h"
#include "app/ConnectionCache.h"
#include "app/Settings.h"
#include "app/WebModuleUnit1.h"
#include "db/DBError.h"

namespace {

// The FastCGI convention: the web server passes the listening socket as
// standard input.
constexpr int kListeningSocket = 0;
// When the allocator keeps more than this of freed memory after a request
// (a large report's trees and document), it goes back to the system:
// glibc's malloc would keep most of it for good.
constexpr std::size_t kKeptFreeBytes = 1 << 20;

volatile sig_atomic_t stopping = 0;

// SIGTERM arrives only while the loop waits for a request (it is blocked
// otherwise). Closing the socket ends a wait that began before the flag
// was set, and no further request is accepted.
void OnTerminate(int) {
  stopping = 1;
  FCGX_ShutdownPending();
  close(kListeningSocket);
}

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

bool SetsAnySetting(const FCGX_Request& fcgi) {
  for (char** entry = fcgi.envp; *entry; ++entry) {
    const std::string_view text = *entry;
    if (IsSettingName(text.substr(0, text.find('=')))) return true;
  }
  return false;
}

// The settings of the process, read once.
struct TStartSettings {
  TSettings settings;
  std::exception_ptr error;
};

TStartSettings ReadStartSettings() {
  TStartSettings start;
  try {
    start.settings = SettingsFromEnvironment();
  } catch (...) {
    start.error = std::current_exception();
  }
  return start;
}

void ServeRequest(const FCGX_Request& fcgi, const TStartSettings& start, TConnectionCache& connections) {
  FastCgiStreamBuffer outBuffer(fcgi.out);
  FastCgiStreamBuffer errBuffer(fcgi.err);
  std::ostream out(&outBuffer);
  std::ostream errorLog(&errBuffer);
  TWebRequest request(Param(fcgi, "QUERY_STRING"), Param(fcgi, "PATH_INFO"), Param(fcgi, "SERVER_PROTOCOL"),
                      Param(fcgi, "REQUEST_METHOD"));

  TSettings settings = start.settings;
  std::exception_ptr settingsError = start.error;
  if (SetsAnySetting(fcgi)) {
    try {
      settings = SettingsFrom([&fcgi](const char* name) {
        const char* value = FCGX_GetParam(name, fcgi.envp);
        if (!value) value = std::getenv(name);
        return std::string(value ? value : "");
      });
      settingsError = nullptr;
    } catch (...) {
      settingsError = std::current_exception();
    }
  }

  TCgiOptions options = CgiOptionsFrom(settings, &errorLog);
  // Reports only read: a report whose connection failed is safe to answer
  // again, on a new connection.
  options.RetryAfterFailure = [&connections](const std::exception& error) {
    const auto* dbError = dynamic_cast<const EDBError*>(&error);
    if (!dbError || !IsConnectionFailure(*dbError)) return false;
    connections.DropInUse();
    return true;
  };
  // Settings that cannot be read fail the request like any other error.
  const WebModuleFactory createModule = [&]() -> std::unique_ptr<TWebModule> {
    if (settingsError) std::rethrow_exception(settingsError);
    return std::make_unique<TWebModule1>(settings, &connections);
  };
  bool expired = false;
  ServeWithinLimits(request, createModule, out, options, [&connections] { connections.CancelInUse(); }, expired);
  // A statement stopped midway may leave its connection in any state.
  if (expired) connections.DropInUse();
  errorLog.flush();
  if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
}

}  // namespace

bool StartedAsFastCgi() { return FCGX_IsCGI() == 0; }

int RunFastCgiApplication() {
  if (FCGX_Init() != 0) return 1;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction terminate {};
  terminate.sa_handler = OnTerminate;
  sigemptyset(&terminate.sa_mask);
  sigaction(SIGTERM, &terminate, nullptr);
  sigset_t terminateOnly;
  sigemptyset(&terminateOnly);
  sigaddset(&terminateOnly, SIGTERM);
  // Threads started while a request is served (its watchdog) inherit the
  // mask, so SIGTERM reaches this thread only while it waits.
  pthread_sigmask(SIG_BLOCK, &terminateOnly, nullptr);

  const TStartSettings start = ReadStartSettings();
  TConnectionCache connections;
  FCGX_Request fcgi;
  FCGX_InitRequest(&fcgi, kListeningSocket, FCGI_FAIL_ACCEPT_ON_INTR);
  for (;;) {
    pthread_sigmask(SIG_UNBLOCK, &terminateOnly, nullptr);
    const int accepted = stopping ? -1 : FCGX_Accept_r(&fcgi);
    pthread_sigmask(SIG_BLOCK, &terminateOnly, nullptr);
    if (accepted < 0) break;
    ServeRequest(fcgi, start, connections);
    FCGX_Finish_r(&fcgi);
  }
  FCGX_Free(&fcgi, 0);
  return stopping ? 0 : 1;
}
