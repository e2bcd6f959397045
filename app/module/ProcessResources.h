#pragma once

#include "app/module/ConnectionCache.h"
#include "app/ops/ServiceMetrics.h"

// What a request borrows of the process that serves it: the connections
// kept from one request to the next, and the metrics it is counted in.
// Either may be null: nothing is kept, nothing is counted. Both must
// outlive the request.
struct TProcessResources {
  TConnectionCache* Connections = nullptr;
  TServiceMetrics* Metrics = nullptr;
};
