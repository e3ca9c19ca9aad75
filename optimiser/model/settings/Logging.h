#pragma once
// Console logging of the optimiser. Each message function returns the stream
// to write one message to, with its prefix already written, or a stream that
// shows nothing when the level is 0 or above the core's log level. Callers end
// their message with a new line and flush.
//
// The error, warning and info channels are the core's streams (so the core's
// own messages share level and targets); the progress channel is held here.
// Each channel's target is "none", "stdout", "stderr" or a file name; a file is
// opened ("w", truncating it) the first time it is named and then shared by
// every channel that names it, for the rest of the process.

#include <cstdint>
#include <ostream>
#include <string>

namespace tsnx {

std::ostream& logError(int level);   // "ERROR: " in red on a terminal
// How many error messages were shown so far (a caller that gives a failure
// of its own tells whether a reason was already said).
std::uint64_t shownErrorCount();
std::ostream& logWarning(int level); // "WARNING: " in yellow on a terminal
std::ostream& logInfo(int level);    // no prefix

// The progress stream, or the null stream while none is set.
std::ostream& progressStream();

// An output stream that accepts everything and shows it nowhere.
class IgnorantStream : public std::ostream {
public:
  IgnorantStream();

private:
  class Buffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  };
  Buffer buffer_;
};

// The process-wide null stream.
std::ostream& nullStream();

// The stream for a target text. A file that cannot be opened logs
// "Error opening <target>" once and gives the null stream from then on.
std::ostream& resolveLogTarget(const std::string& target);

void setInfoLogTarget(const std::string& target);
void setWarningLogTarget(const std::string& target);
void setErrorLogTarget(const std::string& target);
void setProgressLogTarget(const std::string& target);

// Replaces the resolver the four channel setters use (nullptr restores
// resolveLogTarget). Used where targets must never open files, such as a
// fuzzer feeding configuration text.
using LogTargetResolver = std::ostream& (*)(const std::string& target);
void setLogTargetResolver(LogTargetResolver resolver);

// Colour codes on the standard streams, written only when the stream is
// standard output or standard error and that stream is a terminal.
class ConsoleColors {
public:
  enum Color : int { Black = 0, Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7 };
  enum Style : int { Bold = 1, Italic = 2, Underline = 4, StrikeThrough = 8 };

  static ConsoleColors& instance();

  void setColor(std::ostream& stream, int color);
  void resetColor(std::ostream& stream);
  // Writes all four style switches (on or off by the flag bits), in order.
  void setStyle(std::ostream& stream, int flags);

  bool stdoutIsTerminal;
  bool stderrIsTerminal;

private:
  ConsoleColors();
  bool colored(const std::ostream& stream) const;
};

} // namespace tsnx
