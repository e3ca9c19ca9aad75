#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "INVTest_UFRxDocWriter.h"

namespace ferrox::internal {

// Writes Inventor assembly documents for the tests, fuzz seeds and
// benchmarks: a compound file with the design-tracking property set, the
// "UFRxDoc" entry naming the placed documents by their stored paths, and
// "AmRxSegment" with one component-instance record per placed occurrence
// that has a matrix.
class INVTest_AssemblyWriter {
public:
  using Bytes = std::vector<std::uint8_t>;
  using Matrix = std::array<double, 16>;  // row-major 4 x 4

  struct Occurrence {
    std::string name;        // as stored; empty to have it made from the node name
    std::string storedPath;  // the placed document's path as the authoring machine saved it
    std::string nodeName;
    std::optional<Matrix> matrix;
    std::uint32_t number = 1;
  };
  struct Assembly {
    std::string releaseText = "2020 (Build 240168000, 168)";
    std::string savedPath = "C:\\Work\\Proj\\assembly.iam";
    std::uint16_t version = 12;
    std::vector<std::uint16_t> subVersions = INVTest_UFRxDocWriter::SubVersions2020();
    std::vector<Occurrence> occurrences;
    // References the assembly parser drops: one with neither node nor name
    // and, where the layout has kinds, one of kind 2.
    bool droppedReferences = false;
    bool omitUFRxDoc = false;
    bool omitAmRxSegment = false;
  };

  static Matrix Identity();
  // A rotation by the angle (degrees) about z, then a move.
  static Matrix RotationZ(double degrees, double x, double y, double z);
  static Matrix Translation(double x, double y, double z);

  // The entry the assembly's occurrences give (node ids by first stored
  // path, placement ids from 1 for the occurrences with a matrix).
  static INVTest_UFRxDocWriter::Doc UFRxDoc(const Assembly& assembly);
  // The placement segment's (M, B) sections, uncompressed.
  static std::pair<Bytes, Bytes> AmRx(const Assembly& assembly);
  static Bytes Write(const Assembly& assembly);
  // Writes the bytes to the path, making its folders.
  static void WriteFile(const std::string& path, const Bytes& bytes);
};

}  // namespace ferrox::internal
