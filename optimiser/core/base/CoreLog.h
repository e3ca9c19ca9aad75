#pragma once
// Log functions and statistics recorders of the geometry core.
//
// logInfo, logWarning and logError return the matching core stream when the
// message level is enabled (not 0 and at most getLogLevel(), compared signed),
// otherwise one process-wide stream that discards everything. logWarning and
// logError write their prefix ("WARNING: ", "ERROR: ") at the moment of an
// enabled call; the caller ends its message with a newline and a flush.
//
// recordMetricReal/Count/String store a value in the metrics node when the
// pointer is not null. recordDebugTime and recordDebugStat name debug figures
// that are computed by their callers but deliberately not stored.

#include <cstdint>
#include <ostream>

#include "base/Metrics.h"

namespace tsn {

std::ostream& logInfo(int level);
std::ostream& logWarning(int level);
std::ostream& logError(int level);

void recordMetricReal(Metrics* metrics, const char* key, double value);
void recordMetricCount(Metrics* metrics, const char* key, std::uint64_t value);
void recordMetricString(Metrics* metrics, const char* key, const char* value);
void recordDebugTime(Metrics* metrics, const char* key, double seconds);
void recordDebugStat(Metrics* metrics, const char* key, std::uint64_t value);

} // namespace tsn
