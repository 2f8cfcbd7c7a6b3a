// Metrics: the service's state in Prometheus' text exposition format 0.0.4.
//
// Built from the same snapshot as the page's JSON, so /metrics and
// /api/state never disagree. Every family carries HELP and TYPE lines and
// names its unit the way Prometheus names them: volts, amperes, watts,
// hertz, seconds, celsius, and ratios from 0 to 1 in place of percentages.
// Measurements are left out while no UPS answers, instead of exporting the
// zeros the driver then holds; the link and on-battery gauges are always
// there. docs/interop.md lists the families.
#pragma once

#include "service/web/StatusSource.h"

#include <string>

// The content type of the text format.
extern const char* const kMetricsContentType;

// The families for one snapshot; version goes to corvantix_build_info.
std::string MetricsText(const StatusSnapshot& s, const std::string& version);

// A label value escaped for the text format (backslash, quote, line feed),
// from code page 1252 to UTF-8.
std::string MetricLabelValue(const std::string& cp1252);
