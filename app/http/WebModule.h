#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/http/CgiRequest.h"
#include "app/http/CgiResponse.h"

// One entry of a module's action table. OnAction fills the response; an
// exception it throws is answered with the action-error page. Handled is
// true when OnAction is called; the response is sent whatever it is left at.
struct TWebActionItem {
  std::string Name;
  std::string PathInfo;
  bool Default = false;
  std::function<void(TWebRequest& Request, TWebResponse& Response, bool& Handled)> OnAction;
};

// A web module serves one request: it is created for the request, owns
// everything it creates, and is destroyed once the answer is made.
class TWebModule {
public:
  TWebModule() = default;
  TWebModule(const TWebModule&) = delete;
  TWebModule& operator=(const TWebModule&) = delete;
  virtual ~TWebModule() = default;

  // The action table, in the order dispatch searches it.
  virtual const std::vector<TWebActionItem>& Actions() const = 0;

  // The code (such as an SQLSTATE) of an error an action raised, for the
  // error log; empty when the error has none.
  virtual std::string ErrorCode(const std::exception&) const { return {}; }

  // Whether the message of an error an action raised is what a database
  // driver said (the log masks the password in it), rather than one of the
  // service's own (which the log keeps whole).
  virtual bool FromDriver(const std::exception&) const { return false; }
  // Whether an error an action raised is the client's to fix (a request
  // parameter that cannot be read, a request over a limit) rather than the
  // service's (the database, the settings); the answer is the same, the
  // error log and the metrics tell them apart.
  virtual bool FromClient(const std::exception&) const { return false; }
};
