#include "db/ProcessLocale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

void UseUtf8ForNarrowDrivers() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}
