/*
 * Turns progress, results and error messages into text records of one line each, and turns a
 * stream of such lines back into handler calls. The reader collects bytes until a newline
 * completes a line, then parses it by its leading letter. Lines that do not parse are dropped
 * silently, so a handler sees only complete, well-formed records.
 */
#include "ConversionRecords.h"

#include <charconv>
#include <limits>

namespace orv {
namespace {

// Caps at 1,048,576 bytes what the reader holds for a line whose newline has not come.
constexpr std::size_t kLongestRecord = 1 << 20;

// The next field up to a blank (or the end), the view moved past it.
std::string_view field(std::string_view& rest) {
  // "12 3" yields "12" and leaves "3". Two blanks in a row yield an empty field, which number()
  // rejects.
  const std::size_t end = rest.find(' ');
  const std::string_view taken = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return taken;
}

template <class Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be the number: "12x", an empty field and a value out of range for the
  // type all give nullopt.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

} // namespace

std::string progressRecord(std::uint64_t value, std::int32_t stage) {
  return "P " + std::to_string(value) + " " + std::to_string(stage) + "\n";
}

std::string resultRecord(const ModelStats& stats) {
  // The metric goes last because the reader takes everything after the fourth number as its text,
  // blanks included.
  return "R " + std::to_string(stats.triangleCount) + " " + std::to_string(stats.partCount) + " " +
         std::to_string(stats.assemblyCount) + " " + std::to_string(stats.instanceCount) + " " +
         stats.convertedMetric + "\n";
}

std::string errorRecord(const std::string& message) {
  std::string record = "E ";
  for (const char c : message) {
    // Escaping the backslash too keeps a literal backslash followed by n distinct from an escaped
    // newline.
    if (c == '\\') record += "\\\\";
    else if (c == '\n') record += "\\n";
    else record += c;
  }
  return record + "\n";
}

// Blocks may split records anywhere: "P 5" followed by " 1\n" gives one call with "P 5 1".
void ConversionRecordReader::feed(std::string_view block) {
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view part = block.substr(0, end);
    if (!mySkipping) {
      if (myLine.size() + part.size() > kLongestRecord) {
        // An overlong line is discarded as a whole, and reading resumes after its newline.
        mySkipping = true;
        myLine.clear();
      } else {
        myLine.append(part);
      }
    }
    // The unfinished part waits in myLine for the next block; without a newline it is never
    // delivered.
    if (end == std::string_view::npos) return;
    if (!mySkipping) take(myLine);
    myLine.clear();
    mySkipping = false;
    block.remove_prefix(end + 1);
  }
}

void ConversionRecordReader::take(std::string_view line) {
  if (line.size() < 2 || line[1] != ' ') return;
  std::string_view rest = line.substr(2);
  switch (line[0]) {
  case 'P': {
    const auto value = number<std::uint64_t>(field(rest));
    const auto stage = number<std::int32_t>(field(rest));
    if (value && stage && rest.empty() && myHandlers.progress) myHandlers.progress(*value, *stage);
    return;
  }
  case 'R': {
    ModelStats stats;
    const auto triangles = number<std::uint32_t>(field(rest));
    const auto parts = number<std::uint32_t>(field(rest));
    const auto assemblies = number<std::uint32_t>(field(rest));
    const auto instances = number<std::uint32_t>(field(rest));
    if (!triangles || !parts || !assemblies || !instances || rest.empty()) return;
    stats.triangleCount = *triangles;
    stats.partCount = *parts;
    stats.assemblyCount = *assemblies;
    stats.instanceCount = *instances;
    stats.convertedMetric = std::string(rest);
    if (myHandlers.result) myHandlers.result(stats);
    return;
  }
  case 'E': {
    std::string message;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // A backslash at the very end has nothing to escape and is kept as it is.
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        ++i;
        message += rest[i] == 'n' ? '\n' : rest[i];
      } else {
        message += rest[i];
      }
    }
    if (myHandlers.error) myHandlers.error(message);
    return;
  }
  default:
    return;
  }
}

} // namespace orv
