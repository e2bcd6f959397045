// Linked into every test program: what the service's main sets for the
// whole process, set before the test program's main (and so before any
// thread) as the service sets it.
#include "db/ProcessLocale.h"

namespace {

const bool kProcessSet = [] {
  UseUtf8ForNarrowDrivers();
  return true;
}();

}  // namespace
