#pragma once
// What a conversion's quality and file extensions select: the quality level,
// the mesher granularity and preferred level of detail of a level, and the
// names of the kit's reader and writer classes for an extension.

#include <optional>
#include <string>

namespace orv {

// At most 20 gives 0, at most 40 gives 1, at most 70 gives 2, anything else
// (above 70, and NaN) gives 3.
int qualityLevel(float qualityInPercent);

// Level 0 meshes coarse (0), level 2 fine (2), every other level medium (1).
int meshGranularity(int qualityLevel);

// The ModelData_RepresentationMask the writers prefer: level 0 the coarse
// (0x10), 1 the medium (0x20), 2 the fine (0x40), any other every
// polygonal level (0x70).
unsigned preferredLOD(int qualityLevel);

struct ReaderChoice {
  std::string className;       // the kit's reader class, e.g. "STEP_Reader"
  std::string convertedMetric; // "m" or "unknown"
};

// The reader of a normalised extension, compared byte for byte; none for an
// extension without one.
std::optional<ReaderChoice> readerFor(const std::string& extension);

// The writer class of a normalised extension; none for an extension without one.
std::optional<std::string> writerFor(const std::string& extension);

} // namespace orv
