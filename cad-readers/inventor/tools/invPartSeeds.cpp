// invPartSeeds <folder>: writes the part fuzz target's seeds with the test
// writer: a block part for two releases, one with a link cycle in its
// graphics records, one without its result segment, and one of a refused
// release.
#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/INVTest_PartWriter.h"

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
  const std::string acis = "ASM BinaryFile4";
  part.acis.assign(acis.begin(), acis.end());
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: invPartSeeds <folder>\n");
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
  return 0;
}
