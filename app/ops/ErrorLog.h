#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "app/http/CgiRequest.h"

// Writes one line about a failed request to `log` (the web server's error
// log when it is standard error): the time (UTC), the status, the method,
// the path info and query string, the message and, when there is one, the
// SQLSTATE. Control characters become spaces, so the entry stays one line.
// What came from the request (its path info and query string) has every
// occurrence of a non-empty `secret`, in any letter case, replaced by
// "***"; the message is written as given (the caller masks what a driver
// said, with MaskSecret), so that the service's own words stay whole.
// When `log` is not standard error and standard error is the journal (a
// persistent process under systemd: JOURNAL_STREAM), the line goes there
// too, where the operator of the systemd units looks for it.
void LogFailedRequest(std::ostream& log, const TWebRequest& request, std::string_view status,
                      std::string_view message, std::string_view sqlState, std::string_view secret);

// `text` with every occurrence of a non-empty `secret`, in any letter case,
// replaced by "***".
std::string MaskSecret(std::string text, std::string_view secret);

// Writes one line about the process itself (its start, its end) to `log`:
// the time (UTC), "wsxmldorvik:" and `text`, control characters as spaces.
void LogProcessEvent(std::ostream& log, std::string_view text);
