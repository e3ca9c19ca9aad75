#pragma once
// Process-wide services of the geometry core that the optimiser configures
// through its settings: the log level, the three log streams (error, warning,
// info), the thread count of the data-parallel loops and the version text.
// A message of level n (1 error, 2 warning, 3 info, 4 detail) is shown only
// when 1 <= n <= the log level.

#include <ostream>
#include <string>

namespace tsn {

int getLogLevel();
// Stores the level unchanged; limits are the caller's.
void setLogLevel(int level);

// The streams in the three slots (initially standard error, standard output,
// standard output). The core never owns, closes or deletes these streams:
// a stream handed to a setter must live until the process ends.
std::ostream& errorStream();
std::ostream& warningStream();
std::ostream& infoStream();
void setErrorStream(std::ostream& stream);
void setWarningStream(std::ostream& stream);
void setInfoStream(std::ostream& stream);

// Count >= 1: later parallel regions use that many threads; 0 or less: the
// number of processors (at least 1).
void setThreadCount(int count);

// The core's version text, "5.4.3".
std::string getVersion();

} // namespace tsn
