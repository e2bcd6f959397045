#include "app/module/DatabaseParameters.h"

TDBParameters DatabaseParameters(const TSettings& settings) {
  TDBParameters parameters;
  parameters.Alias = settings.Alias;
  parameters.Username = settings.Username;
  parameters.Password = settings.Password;
  parameters.Tipo = TDBAccess::BDFireDac;
  parameters.Timeouts = {settings.LoginTimeout, settings.StatementTimeout};
  return parameters;
}
