/*
 * Gives the optimiser's log channels three output streams that cut the text into lines and pass
 * each to the kit's logger. Install registers Resolve and sets three target names, which Resolve
 * maps to the streams; other names go on to the optimiser's own resolver.
 */
#include "kit/MeshFormats/Exchange_OptimiserLog.h"

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "kit/Base/Base_Logger.h"
#include "settings/Logging.h"

namespace ferrox {

namespace {

const char* const kInfoTarget = "ferrox-logger:info";
const char* const kWarningTarget = "ferrox-logger:warning";
const char* const kErrorTarget = "ferrox-logger:error";

// Collects characters up to a new line, then logs the line.
class ForwardingBuffer : public std::streambuf {
public:
  explicit ForwardingBuffer(int level) : myLevel(level) {}

protected:
  // No put area is ever set, so single characters arrive here and blocks in xsputn. Both hold the
  // mutex while they call Append, which takes no lock itself.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    std::lock_guard<std::mutex> lock(myMutex);
    Append(traits_type::to_char_type(c));
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard<std::mutex> lock(myMutex);
    for (std::streamsize i = 0; i < count; ++i) {
      Append(text[i]);
    }
    return count;
  }

private:
  // Lines longer than this are logged in pieces, so a runaway message cannot
  // grow the buffer without bound.
  static constexpr std::size_t kLongestLine = 64 * 1024;

  // A new line is not stored. A line reaching 65536 characters is emitted at once, and the rest
  // starts a new piece.
  void Append(char c) {
    if (c != '\n') {
      myLine.push_back(c);
      if (myLine.size() < kLongestLine) {
        return;
      }
    }
    Emit();
  }

  // Strips one leading prefix and trailing blanks or carriage returns, so "ERROR: bad file \r" is
  // logged as "bad file". A line left empty is dropped.
  void Emit() {
    std::string line;
    line.swap(myLine);
    for (const char* prefix : {"ERROR: ", "WARNING: "}) {
      if (line.rfind(prefix, 0) == 0) {
        line.erase(0, std::char_traits<char>::length(prefix));
        break;
      }
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (!line.empty() && logger.CanAccept(myLevel)) {
      logger.ForcedLog(myLevel, Base_UTF16String(line), {__FILE__, __func__, __LINE__});
    }
  }

  int myLevel;
  std::mutex myMutex;
  std::string myLine;
};

class ForwardingStream : public std::ostream {
public:
  // The base is constructed before myBuffer exists, so it starts with a null buffer; rdbuf then
  // attaches the real one and clears the error state the null one set.
  explicit ForwardingStream(int level) : std::ostream(nullptr), myBuffer(level) { rdbuf(&myBuffer); }

private:
  ForwardingBuffer myBuffer;
};

std::ostream& Resolve(const std::string& target) {
  // Never destroyed: the optimiser's channels may write until the process ends.
  static ForwardingStream* const info = new ForwardingStream(Base_Logger::Info);
  static ForwardingStream* const warning = new ForwardingStream(Base_Logger::Warning);
  static ForwardingStream* const error = new ForwardingStream(Base_Logger::Error);
  if (target == kInfoTarget) {
    return *info;
  }
  if (target == kWarningTarget) {
    return *warning;
  }
  if (target == kErrorTarget) {
    return *error;
  }
  return tsnx::resolveLogTarget(target);
}

}  // namespace

void Exchange_OptimiserLog::Install() {
  // The resolver goes in first, so the names set below are already known to it.
  tsnx::setLogTargetResolver(&Resolve);
  tsnx::setInfoLogTarget(kInfoTarget);
  tsnx::setWarningLogTarget(kWarningTarget);
  tsnx::setErrorLogTarget(kErrorTarget);
}

}  // namespace ferrox
