#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "app/http/CgiRequest.h"
#include "app/http/WebModule.h"
#include "app/module/ProcessResources.h"
#include "app/module/Settings.h"
#include "app/ops/WorkSlots.h"
#include "app/serve/FastCgiExchange.h"
#include "app/serve/RequestScope.h"
#include "app/serve/RequestWatchdog.h"
#include "app/serve/ServeRequest.h"

// The settings of a persistent process: read when it starts and again on
// SIGHUP.
struct TProcessSettings {
  TSettings settings;
  std::exception_ptr error;
};

// The process's settings from its environment; an error that keeps them
// from being read is kept, and fails every request.
TProcessSettings ReadProcessSettings();

// The exit code of a process that gave up on a request stuck past its
// deadline and could not start afresh (sysexits' EX_TEMPFAIL): its
// supervisor starts a fresh one.
inline constexpr int kStuckExitCode = 75;

// One FastCGI request, from its parameters to its answer, and the owner of
// all it has: its exchange with the web server (streams and parameters),
// the settings it is served with (the process's, unless the request's
// parameters set some of those the process lets them: such settings are
// read afresh, with the password file, for every such request), its
// options and its deadline policy. The request scope and the watchdog
// decide when; what is done is the owner's (the policy's actions act on the
// owner's exchange and connections). It is counted in the process's
// `metrics`. Lives for one request on the loop's thread; not copyable or
// movable, since its actions refer to it.
class TFastCgiRequest {
public:
  TFastCgiRequest(TFastCgiExchange& exchange, TProcessSettings& process, TConnectionCache& connections,
                  TServiceMetrics& metrics);
  TFastCgiRequest(const TFastCgiRequest&) = delete;
  TFastCgiRequest& operator=(const TFastCgiRequest&) = delete;

  // Answers the request within its limits: a status path, or the report of
  // a module made for it.
  void Serve(TRequestWatchdog& watchdog, TWorkSlotFiles& slotFiles);

private:
  void ChooseSettings();
  void SetHooks();
  std::unique_ptr<TWebModule> CreateModule();
  TDeadlinePolicy DeadlinePolicy();
  TProcessResources Resources() const { return {&connections_, metrics_}; }

  TFastCgiExchange& exchange_;
  TProcessSettings& process_;
  TConnectionCache& connections_;
  TServiceMetrics& metrics_;
  TWebRequest request_;
  TSettings settings_;
  std::exception_ptr settingsError_;
  bool ownSettings_ = false;
  bool statusPath_ = false;
  TRequestOptions options_;
  // How long the request waited in the web server's queue, when it said.
  std::optional<std::chrono::milliseconds> queued_;
};
