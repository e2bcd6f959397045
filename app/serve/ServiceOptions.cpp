#include "app/serve/ServiceOptions.h"

TRequestOptions AnswerOptions(const TSettings& settings, std::ostream* errorLog) {
  TRequestOptions options;
  options.Reporting.ErrorLog = errorLog;
  options.Reporting.GenericErrors = settings.GenericErrors;
  options.Reporting.Secret = settings.Password;
  return options;
}

TRequestLimits RequestLimits(const TSettings& settings) {
  return {settings.RequestTimeout, settings.MaxConcurrent, settings.SlotDir};
}
