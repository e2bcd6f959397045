#pragma once

#include "app/module/ConnectionCache.h"
#include "app/ops/ServiceMetrics.h"

// What a request borrows of the process that serves it: the connections
// kept from one request to the next (null: nothing is kept), and the
// metrics it is counted in. Both must outlive the request.
struct TProcessResources {
  TConnectionCache* Connections;
  TServiceMetrics& Metrics;
};
