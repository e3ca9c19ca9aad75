#pragma once
// What the conversion program tells the add-on's worker on its channel, one
// record a line: a progress report "P <value> <stage>", the counts of a
// converted model "R <triangles> <parts> <assemblies> <instances> <metric>"
// and a refusal "E <message>" (a backslash written as "\\", a line break as
// "\n").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ModelStats.h"

namespace orv {

std::string progressRecord(std::uint64_t value, std::int32_t stage);
std::string resultRecord(const ModelStats& stats);
std::string errorRecord(const std::string& message);

// Takes the channel's bytes in blocks of any size and hands each complete
// record on; a line that is no record, or a record longer than 1 MiB (its
// rest skipped to the line's end), is dropped.
class ConversionRecordReader {
public:
  struct Handlers {
    std::function<void(std::uint64_t value, std::int32_t stage)> progress;
    std::function<void(const ModelStats& stats)> result;
    std::function<void(const std::string& message)> error;
  };

  explicit ConversionRecordReader(Handlers handlers) : myHandlers(std::move(handlers)) {}
  void feed(std::string_view block);

private:
  void take(std::string_view line);

  Handlers myHandlers;
  std::string myLine;
  bool mySkipping = false;
};

} // namespace orv
