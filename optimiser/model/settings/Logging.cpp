/*
 * Routes messages to channel streams and adds coloured prefixes. Each message function compares
 * its level with the core's log level and returns either the live channel or the shared null
 * stream. The channel setters turn a target name into a stream through the installed resolver, so
 * a resolver has to be set before the targets it should affect. The null stream, the file table
 * and the colour state are allocated once and not destroyed, which lets messages written during
 * process exit still find them.
 */
#include "settings/Logging.h"

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

#include "base/CoreServices.h"

namespace tsnx {
namespace {

// Lower levels matter more: at log level 2, messages of level 1 and 2 appear and level 3 does not.
bool shown(int level) { return level != 0 && level <= tsn::getLogLevel(); }

std::ostream*& progressSlot() {
  static std::ostream* slot = nullptr;
  return slot;
}

LogTargetResolver& resolverSlot() {
  static LogTargetResolver resolver = nullptr;
  return resolver;
}

// File targets by name. The streams are never destroyed (channels may point at
// them until the very end); they are flushed when the process exits.
std::map<std::string, std::unique_ptr<std::ofstream>>& targetTable() {
  static auto* table = [] {
    auto* created = new std::map<std::string, std::unique_ptr<std::ofstream>>;
    // The handler is registered together with the table, hence once. As the streams' destructors
    // do not run, text still in their buffers would be lost without this flush.
    std::atexit([] {
      for (auto& entry : targetTable()) {
        if (entry.second->is_open()) {
          entry.second->flush();
        }
      }
    });
    return created;
  }();
  return *table;
}

std::ostream& resolve(const std::string& target) {
  LogTargetResolver resolver = resolverSlot();
  return resolver ? resolver(target) : resolveLogTarget(target);
}

} // namespace

// The base class is built before buffer_, so it starts with a null buffer. Setting rdbuf
// afterwards also clears the bad state that a null buffer causes.
IgnorantStream::IgnorantStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

std::ostream& nullStream() {
  static IgnorantStream* stream = new IgnorantStream;
  return *stream;
}

std::atomic<std::uint64_t>& errorsShown() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

std::uint64_t shownErrorCount() { return errorsShown().load(); }

std::ostream& logError(int level) {
  if (!shown(level)) {
    return nullStream();
  }
  // Counting comes after the level check, so a caller can compare the count before and after a
  // call to see whether the user was told a reason.
  ++errorsShown();
  std::ostream& stream = tsn::errorStream();
  ConsoleColors::instance().setColor(stream, ConsoleColors::Red);
  stream << "ERROR: ";
  ConsoleColors::instance().resetColor(stream);
  return stream;
}

std::ostream& logWarning(int level) {
  if (!shown(level)) {
    return nullStream();
  }
  std::ostream& stream = tsn::warningStream();
  ConsoleColors::instance().setColor(stream, ConsoleColors::Yellow);
  stream << "WARNING: ";
  ConsoleColors::instance().resetColor(stream);
  return stream;
}

std::ostream& logInfo(int level) { return shown(level) ? tsn::infoStream() : nullStream(); }

std::ostream& progressStream() {
  std::ostream* stream = progressSlot();
  return stream ? *stream : nullStream();
}

std::ostream& resolveLogTarget(const std::string& target) {
  if (target == "none") {
    return nullStream();
  }
  if (target == "stdout") {
    return std::cout;
  }
  if (target == "stderr") {
    return std::cerr;
  }
  auto& table = targetTable();
  auto it = table.find(target);
  if (it != table.end()) {
    return it->second->is_open() ? static_cast<std::ostream&>(*it->second) : nullStream();
  }
  // The entry goes into the table before the open is tried. A failed open therefore leaves a
  // closed stream behind, and later lookups of that name give the null stream without another
  // attempt or error.
  auto& file = table[target];
  file = std::make_unique<std::ofstream>(target, std::ios::out | std::ios::trunc);
  if (file->is_open()) {
    return *file;
  }
  logError(1) << "Error opening " << target << std::endl;
  return nullStream();
}

void setInfoLogTarget(const std::string& target) { tsn::setInfoStream(resolve(target)); }
void setWarningLogTarget(const std::string& target) { tsn::setWarningStream(resolve(target)); }
// The target is resolved before the channel switches, so a failure to open the new error file is
// reported on the previous error stream.
void setErrorLogTarget(const std::string& target) { tsn::setErrorStream(resolve(target)); }
// The address is kept, so a stream returned by a custom resolver must outlive its use as the
// progress channel.
void setProgressLogTarget(const std::string& target) { progressSlot() = &resolve(target); }

void setLogTargetResolver(LogTargetResolver resolver) { resolverSlot() = resolver; }

// Terminal state is sampled once, at first use. Redirecting the descriptors later does not change
// it.
ConsoleColors::ConsoleColors()
    : stdoutIsTerminal(isatty(fileno(stdout)) != 0), stderrIsTerminal(isatty(fileno(stderr)) != 0) {}

ConsoleColors& ConsoleColors::instance() {
  static ConsoleColors* colors = new ConsoleColors; // thread-safe first use
  return *colors;
}

bool ConsoleColors::colored(const std::ostream& stream) const {
  // Streams are compared by address, so file targets and the null stream get no escape codes.
  return (&stream == &std::cout && stdoutIsTerminal) || (&stream == &std::cerr && stderrIsTerminal);
}

void ConsoleColors::setColor(std::ostream& stream, int color) {
  if (!colored(stream)) {
    return;
  }
  // Ids outside the table have an empty code.
  stream << "\x1b[";
  // Red (1) gives code 31. For an id outside the table the sequence is just ESC[m, which terminals
  // treat as a reset of all attributes.
  if (color >= Black && color <= White) {
    stream << 30 + color;
  }
  stream << "m";
}

void ConsoleColors::resetColor(std::ostream& stream) {
  if (colored(stream)) {
    // Code 39 restores the default text colour only and leaves bold, underline and the other
    // styles as they are.
    stream << "\x1b[39m";
  }
}

void ConsoleColors::setStyle(std::ostream& stream, int flags) {
  if (!colored(stream)) {
    return;
  }
  // Off codes are written as well, so earlier styles do not linger: flags 5 switches bold and
  // underline on, italic and strike-through off.
  stream << ((flags & Bold) ? "\x1b[1m" : "\x1b[22m");
  stream << ((flags & Italic) ? "\x1b[3m" : "\x1b[23m");
  stream << ((flags & Underline) ? "\x1b[4m" : "\x1b[24m");
  stream << ((flags & StrikeThrough) ? "\x1b[9m" : "\x1b[29m");
}

} // namespace tsnx
