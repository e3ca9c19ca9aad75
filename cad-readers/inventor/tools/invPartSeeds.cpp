// invPartSeeds <part folder> [<section folder>]: writes the part fuzz
// target's seeds with the test writers (a block part with its ACIS data for
// two releases, one with a link cycle in its graphics records, one without
// its result segment, and one of a refused release) and, given a second folder, the
// section fuzz target's graphics and result seeds.
#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_PartWriter.h"

using ferrox::internal::ACISTest_Writer;
using ferrox::internal::INVTest_PartWriter;

namespace {

INVTest_PartWriter::Part Block(int release) {
  INVTest_PartWriter::Part part;
  part.release = release;
  part.releaseText = std::to_string(release) + " (Build 240168000, 168)";
  INVTest_PartWriter::Body block;
  block.id = 19;
  block.faces.push_back({7, INVTest_PartWriter::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  INVTest_PartWriter::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  cube.visible = 0;
  part.bodies = {block, cube};
  // The block with its hole and the hidden cube, as ACIS data.
  ACISTest_Writer acis;
  acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  acis.Box(23, {11, 12, 13, 14, 15, 16}, 1, 1, 1);
  part.acis = acis.Finish();
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: invPartSeeds <part folder> [<section folder>]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto write = [&](const std::string& name, const INVTest_PartWriter::Part& part) {
    const auto bytes = INVTest_PartWriter::Write(part);
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write("block_2020", Block(2020));
  write("block_2016", Block(2016));
  INVTest_PartWriter::Part cycle = Block(2023);
  cycle.graphicsCycle = true;
  write("cycle_2023", cycle);
  INVTest_PartWriter::Part noResult = Block(2019);
  noResult.omittedSegments = {"PmResultSegment"};
  write("no_result_2019", noResult);
  INVTest_PartWriter::Part old = Block(2020);
  old.releaseText = "2014 (Build 1, 1)";
  write("release_2014", old);
  if (argc == 3) {
    // The section fuzz target's form: a byte picking the release (index 2:
    // 2020) and the segment (1 graphics, 2 result), the M section's length,
    // the M and the B section.
    const auto section = [&](const std::string& name, int segment, const std::pair<INVTest_PartWriter::Bytes, INVTest_PartWriter::Bytes>& sections) {
      INVTest_PartWriter::Bytes bytes{static_cast<std::uint8_t>(2 + 4 * segment)};
      const auto length = static_cast<std::uint32_t>(sections.first.size());
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
      bytes.insert(bytes.end(), sections.first.begin(), sections.first.end());
      bytes.insert(bytes.end(), sections.second.begin(), sections.second.end());
      std::ofstream(std::string(argv[2]) + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    INVTest_PartWriter::Part graphics = Block(2020);
    section("graphics_2020", 1, INVTest_PartWriter::Graphics(graphics));
    graphics.graphicsCycle = true;
    section("graphics_cycle_2020", 1, INVTest_PartWriter::Graphics(graphics));
    section("result_2020", 2, INVTest_PartWriter::Result(Block(2020)));
  }
  return 0;
}
