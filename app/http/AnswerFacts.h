#pragma once

#include <cstddef>
#include <string>

// Whose a failed request's failure is: the client's to fix (a request
// parameter that cannot be read, a request over a limit) or the service's
// (the database, a time limit, the settings, a refusal for want of room).
// The answer's status is the same either way.
enum class EFailureClass { kNone, kClient, kService };

// The words the error log writes after a failed request's status.
inline const char* FailureClassWords(EFailureClass failure) {
  return failure == EFailureClass::kClient ? "client error:" : "service error:";
}

// What one answer was, once it is written: for the metrics.
struct TAnswerFacts {
  // The HTTP status, such as 200, 500 or 503.
  int Status = 200;
  EFailureClass Failure = EFailureClass::kNone;
  // Why a 503 refused the request (EServiceBusy::Reason); empty otherwise.
  std::string Refusal;
  // Bytes of the answer, header and body.
  std::size_t Bytes = 0;
};
