#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The service's metrics in the Prometheus text exposition format 0.0.4
// (served as "text/plain; version=0.0.4"): every metric of MetricsLayout.h,
// named wsxmldorvik_..., with its HELP and TYPE lines, each series written
// even at 0. `value` gives the count at each index of the layout.
//
// The lines are written here rather than with a metrics library (such as
// prometheus-cpp): such a library keeps its counters in the memory of one
// process, while these counts are shared by every process of the pool and
// every CGI run, in a mapped file.
std::string MetricsText(const std::function<std::uint64_t(std::size_t index)>& value);

// The content type of that text.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4";
