#pragma once
// A model converter: reads a file, processes the model and writes it.

#include <string>
#include <vector>

#include "ModelStats.h"

namespace orv {

class ModelConverter {
public:
  virtual ~ModelConverter() = default;

  virtual void read(const std::string& inputPath) = 0;
  virtual void process() = 0;
  virtual void write(const std::string& outputPath) = 0;
  // Stores the level, then reads, processes and writes.
  virtual void convert(const std::string& outputPath, const std::string& inputPath, int level) {
    qualityLevel = level;
    read(inputPath);
    process();
    write(outputPath);
  }

  int qualityLevel = 3;                     // 0 to 3: mesher granularity and preferred level of detail
  std::vector<std::string> inputExtensions;  // offered to JavaScript
  std::vector<std::string> outputExtensions; // handled by the writers
  ModelStats stats;                          // counts of the last conversion
};

} // namespace orv
