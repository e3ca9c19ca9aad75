#include "base/CoreLog.h"

#include <streambuf>

#include "base/CoreServices.h"

namespace tsn {
namespace {

// A stream buffer that accepts and drops every character; the stream on it
// therefore never leaves the good state.
class DiscardBuffer : public std::streambuf {
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

class IgnorantStream : public std::ostream {
public:
  IgnorantStream() : std::ostream(&buffer_) {}

private:
  DiscardBuffer buffer_;
};

// Constructed during static initialisation; the function-local form also
// covers callers from static initialisers of other translation units.
IgnorantStream& nullStream() {
  static IgnorantStream stream;
  return stream;
}
[[maybe_unused]] const IgnorantStream& kEarlyNullStream = nullStream();

bool enabled(int level) { return level != 0 && level <= getLogLevel(); }

} // namespace

std::ostream& logInfo(int level) { return enabled(level) ? infoStream() : nullStream(); }

std::ostream& logWarning(int level) {
  if (!enabled(level)) return nullStream();
  std::ostream& out = warningStream();
  out << "WARNING: ";
  return out;
}

std::ostream& logError(int level) {
  if (!enabled(level)) return nullStream();
  std::ostream& out = errorStream();
  out << "ERROR: ";
  return out;
}

void recordMetricReal(Metrics* metrics, const char* key, double value) {
  if (metrics != nullptr) Metrics::setReal(*metrics, key, value);
}

void recordMetricCount(Metrics* metrics, const char* key, std::uint64_t value) {
  if (metrics != nullptr) Metrics::setCount(*metrics, key, value);
}

void recordMetricString(Metrics* metrics, const char* key, const char* value) {
  if (metrics != nullptr) Metrics::setString(*metrics, key, value);
}

void recordDebugTime(Metrics*, const char*, double) {}
void recordDebugStat(Metrics*, const char*, std::uint64_t) {}

} // namespace tsn
