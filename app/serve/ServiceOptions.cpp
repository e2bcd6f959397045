#include "app/serve/ServiceOptions.h"

TCgiOptions AnswerOptions(const TSettings& settings, std::ostream* errorLog) {
  TCgiOptions options;
  options.ErrorLog = errorLog;
  options.GenericErrors = settings.GenericErrors;
  options.Secret = settings.Password;
  return options;
}

TRequestLimits RequestLimits(const TSettings& settings) {
  return {settings.RequestTimeout, settings.MaxConcurrent, settings.SlotDir};
}
