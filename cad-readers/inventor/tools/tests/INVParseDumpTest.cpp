/*
 * Runs the dump program as a separate process on documents made by the test writers and checks its
 * exit status, standard output and standard error. A test builds a part or an assembly, Save puts
 * its bytes into the temporary folder, and Dump runs the program on that path and gathers the
 * results in a DumpRun. The tests over several releases compare summaries after
 * WithoutEntriesAndRelease has dropped the lines that may differ. Block and BlockACIS supply the
 * shared part, so their ids, colours and sizes reappear in the expected text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;

struct DumpRun {
  // Stays -1 unless the command exits normally, which keeps it apart from the 0 and 1 the tests
  // expect.
  int status = -1;
  std::string out;
  std::string err;
};

// The command goes through the shell, with the path in single quotes, so a path may hold spaces
// but no single quote. The pipe carries standard output only; standard error goes to a file beside
// the document and is read back from there.
DumpRun Dump(const std::string& path, const std::string& option = "") {
  const std::string errors = path + ".err";
  const std::string command = std::string(INV_PARSE_DUMP) + " " + option + " '" + path + "' 2>'" + errors + "'";
  DumpRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // Closing the pipe waits for the command to end, so the output has to be read to its end first,
  // and the error file is complete only after this. The result is a wait status, from which the
  // exit code must be extracted.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

// The stream is a temporary that is flushed and closed at the end of its statement, so the file is
// complete before another process opens it. Saving under a name again replaces the earlier file.
std::string Save(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const std::string path = INVTest_TempFolder::OfProgram() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Body 19 and the hidden body 23, with a history section that holds an
// older copy of body 19.
std::vector<std::uint8_t> BlockACIS() {
  ACISTest_Writer acis(22500);
  acis.SquareSheet(19, 7, 4.0);
  acis.SquareSheet(23, 8, 1.0);
  // What is written after this call belongs to the history. The order matters: the 3.0 sheet
  // repeats id 19 and must not show up among the current bodies.
  acis.History();
  acis.SquareSheet(19, 7, 3.0);
  return acis.Finish();
}

// Face key 7 is the one BlockACIS gives the sheet of body 19, and it returns as "material 7" in
// the summary. Body 23 gets no face colour, so its material line shows the default colours. Its
// visible value 0 is what "static entry 3 visible 0" reports.
Writer::Part Block(int release) {
  Writer::Part part;
  part.release = release;
  part.releaseText = std::to_string(release) + " (Build 240168000, 168)";
  Writer::Body block;
  block.id = 19;
  block.staticEntryId = 2;
  block.faces.push_back({7, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  Writer::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  cube.visible = 0;
  part.bodies = {block, cube};
  part.acis = BlockACIS();
  return part;
}

// The summary without the compound file's entry sizes and the release: the
// record layouts, and so the compressed sizes, differ by release.
std::string WithoutEntriesAndRelease(const std::string& out) {
  // The entry sizes are the indented lines right after the "entries " line. The flag limits the
  // dropping to that block: the "  type" lines under a segment are indented too, but the
  // unindented segment line has cleared the flag by then, so they are kept.
  std::istringstream lines(out);
  std::string line, kept;
  bool inEntries = false;
  while (std::getline(lines, line)) {
    if (line.rfind("entries ", 0) == 0) {
      inEntries = true;
      continue;
    }
    if (inEntries && line.rfind("  ", 0) == 0) continue;
    inEntries = false;
    if (line.rfind("release ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

TEST(INVParseDumpTest, BlockSummaryIsTheSameForEveryRelease) {
  const DumpRun reference = Dump(Save(Writer::Write(Block(2020)), "dump_block.ipt"));
  ASSERT_EQ(reference.status, 0) << reference.err;
  // The counts follow from BlockACIS. One square sheet makes 27 entities (among them 4 each of
  // coedges, edges, vertices, points and straight curves), so the header and two sheets give 1 + 2
  // * 27 = 55, and the second body stands at index 1 + 27 = 28. The history copy would raise the
  // total to 82. In the material lines the ambient colour is a quarter of the diffuse one, as 0.9
  // / 4 = 0.225.
  const std::string expected = std::string() +
      "segment PmBRepSegment records 4 entities 2 root RSeAcisEntityContainer\n"
      "  type 0xEA7DA988 RSeAcisEntityContainer 1\n"
      "  type 0x1B2C3D4E 1\n"
      "  type 0xCC0F7521 RSeAcisEntityWrapper 1\n"
      "  type 0xF645595C 1\n"
      "segment PmGraphicsSegment records 8 entities 5 root PMxPartNode\n"
      "  type 0x1B2C3D4E 2\n"
      "  type 0x9A676A50 PMxBodyNode 2\n"
      "  type 0x48EB8608 SMxColorMaterialPrimAttr 1\n"
      "  type 0x48EB8609 1\n"
      "  type 0x5194E9A3 SMxBodyDLEntity 1\n"
      "  type 0xCA7163A3 PMxPartNode 1\n"
      "segment PmResultSegment records 3 entities 1 root NMxBodyManager\n"
      "  type 0x48EB8609 1\n"
      "  type 0x128AAF24 NMxBodyManager 1\n"
      "  type 0x1B2C3D4E 1\n"
      "body node 19 static entry 2\n"
      "body node 23 static entry 3\n"
      "static entry 2 visible 1\n"
      "static entry 3 visible 0\n"
      "material 7 ambient 0.225,0.025,0.025,1 diffuse 0.9,0.1,0.1,1 specular 1,1,1,1 emission 0,0,0,1 shininess 20\n"
      "material 23 ambient 0.2,0.2,0.2,1 diffuse 0.8,0.8,0.8,1 specular 1,1,1,1 emission 0,0,0,1 shininess 20\n"
      "part material ambient 0.2,0.2,0.2,1 diffuse 0.8,0.8,0.8,1 specular 1,1,1,1 emission 0,0,0,1 shininess 20\n"
      "acis " + std::to_string(BlockACIS().size() + 5) + " bytes from the marker\n"
      "acis version 22500 unit 10 mm resabs 1e-06 resnor 1e-10\n"
      "acis entities 55\n"
      "  asmheader 1\n"
      "  body 2\n"
      "  coedge 8\n"
      "  edge 8\n"
      "  face 2\n"
      "  loop 2\n"
      "  lump 2\n"
      "  plane-surface 2\n"
      "  point 8\n"
      "  rgb_color-st-attrib 2\n"
      "  shell 2\n"
      "  straight-curve 8\n"
      "  vertex 8\n"
      "acis body 1 id 19\n"
      "acis body 28 id 23\n";
  EXPECT_EQ(WithoutEntriesAndRelease(reference.out), expected);
  EXPECT_NE(reference.out.find("release Inventor 2020\n"), std::string::npos);
  EXPECT_NE(reference.out.find("  \\x05PypkizqiUjudbposAayal4qdGf "), std::string::npos);
  // The expected size is taken from the writer's own bytes for this entry, so the check follows
  // the writer when its layout changes.
  const std::size_t entry = INVTest_UFRxDocWriter::Write(Writer::UFRxDoc(Block(2020))).size();
  EXPECT_NE(reference.out.find("  UFRxDoc " + std::to_string(entry) + "\n"), std::string::npos);

  for (const int release : {2015, 2016, 2019, 2022, 2023, 2024}) {
    SCOPED_TRACE(release);
    const DumpRun run = Dump(Save(Writer::Write(Block(release)), "dump_block_" + std::to_string(release) + ".ipt"));
    // An assertion that fails here ends the whole test, so later releases are not run; the trace
    // names the release concerned.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutEntriesAndRelease(run.out), expected);
    EXPECT_NE(run.out.find("release Inventor " + std::to_string(release) + "\n"), std::string::npos);
  }
}

TEST(INVParseDumpTest, RefusedDocumentsExitWithTheReason) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  Writer::Part old = Block(2020);
  // Only the text changes; the records are still laid out for 2020. The refusal therefore has to
  // come from the release text.
  old.releaseText = "2014 (Build 1, 1)";
  const Case cases[] = {
      {std::vector<std::uint8_t>(700, 'x'), "invParseDump: Cannot open the document's compound file: Wrong file format\n"},
      {Writer::Write(old), "invParseDump: Unsupported version Inventor 2014 (supported: Inventor 2015 to Inventor 2024)\n"},
  };
  for (const Case& c : cases) {
    const DumpRun run = Dump(Save(c.bytes, "dump_refused.ipt"));
    EXPECT_EQ(run.status, 1);
    // Only the start of the error output is fixed; more text may follow the expected message.
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
  }
}

TEST(INVParseDumpTest, RefusedACISDataIsReportedAndTheDocumentStillRead) {
  Writer::Part part = Block(2024);
  // BlockACIS uses version 22500, which is read; 23000 is refused. That costs the ACIS part of the
  // summary only, so the exit status remains 0 and the reason is printed in the standard output.
  ACISTest_Writer acis(23000);
  acis.SquareSheet(19, 7, 4.0);
  part.acis = acis.Finish();
  const DumpRun run = Dump(Save(Writer::Write(part), "dump_acis_version.ipt"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nacis refused: ACIS data: unsupported version 23000\n"), std::string::npos) << run.out;
}

TEST(INVParseDumpTest, AssemblySummaryShowsReferencesPlacementsAndWhereTheEntryStopped) {
  INVTest_AssemblyWriter::Assembly assembly;
  // The first occurrence has its own name and a placement, printed as number 1 and then a 4 x 4
  // matrix row by row, with the shift of 10 ending the first row. The second has neither: its
  // placement is shown as 0, and its name is made from the node name and the number 2, giving
  // "sub:2".
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Translation(10, 0, 0)},
      {"", "C:\\Work\\Proj\\sub\\sub.iam", "sub", std::nullopt, 2}};
  const DumpRun run = Dump(Save(INVTest_AssemblyWriter::Write(assembly), "dump_assembly.iam"));
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"release Inventor 2020\n",
        "sub-versions 24: 31 21 13 21 2 3 5 3 1 5 1 2 7 2 3 7 0 2 3 0 1 0 1 0\n",
        "saved path C:\\Work\\Proj\\assembly.iam\n", "directory C:\\Work\\Proj\\\n",
        "node 1 path C:\\Work\\Proj\\parts\\block.ipt\n", "node 2 path C:\\Work\\Proj\\sub\\sub.iam\n",
        "reference node 1 placement 1 name 'block:1' node name 'block'\n",
        "reference node 2 placement 0 name 'sub:2' node name 'sub'\n",
        "placement 1 1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1\n",
        "warning Inventor: UFRxDoc read stopped at byte "}) {
    // The lines are searched for one by one, so their order is not checked. The last one breaks
    // off before the byte position, which is left open.
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

TEST(INVParseDumpTest, BRepOptionConvertsEveryBody) {
  Writer::Part part = Block(2020);
  ACISTest_Writer acis;
  // A box of 4 x 3 x 2 has volume 24 and area 2 * (12 + 8 + 6) = 52, the figures expected below.
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  acis.Cylinder(23, {7, 8, 9}, 0.5, 2, 0.5);
  part.acis = acis.Finish();
  const DumpRun run = Dump(Save(Writer::Write(part), "dump_brep.ipt"), "--brep");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("acis body 1 id 19\n  solids 1 shells 1 faces 6 edges 12 volume 24 area 52 valid\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("id 23\n  solids 1 shells 1 faces 3 edges "), std::string::npos) << run.out;
  // The error output is searched as well, since a solid can be reported in the summary while a
  // message says that something was left out.
  EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
}

// The block with its hole (body 19, the top face 2 red), the hidden cube and
// a history copy of body 19: with --brep every release's summary is the
// 2020 one, shapes, volumes, areas and verdicts alike.
TEST(INVParseDumpTest, BRepOfTheBlockIsTheSameForEveryRelease) {
  const auto part = [](int release) {
    Writer::Part block = Block(release);
    block.bodies[0].faces = {{2, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})}};
    ACISTest_Writer acis;
    acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
    acis.Box(23, {11, 12, 13, 14, 15, 16}, 1, 1, 1);
    acis.History();
    // This older body 19 is far larger, with volume 8 * 8 * 8 = 512, so reading it in place of the
    // current one would change the figures.
    acis.Box(19, {1, 2, 3, 4, 5, 6}, 8, 8, 8);
    block.acis = acis.Finish();
    return Writer::Write(block);
  };
  const DumpRun reference = Dump(Save(part(2020), "dump_brep_block.ipt"), "--brep");
  // The hole has radius 0.5 and depth 2. It takes pi * 0.25 * 2 = pi / 2 from the volume, and two
  // discs of pi / 4 from the area, while its wall adds 2 pi * 0.5 * 2 = 2 pi. The wall is the
  // seventh face; its two circles and its seam raise the edges from 12 to 15.
  ASSERT_EQ(reference.status, 0) << reference.err;
  // 24 - pi / 2 and 52 - pi / 2 + 2 pi.
  EXPECT_NE(reference.out.find("id 19\n  solids 1 shells 1 faces 7 edges 15 volume 22.4292037 area 56.712389 valid\n"),
            std::string::npos)
      << reference.out;
  EXPECT_NE(reference.out.find("id 23\n  solids 1 shells 1 faces 6 edges 12 volume 1 area 6 valid\n"),
            std::string::npos)
      << reference.out;
  EXPECT_EQ(reference.out.find("invalid"), std::string::npos) << reference.out;
  for (const int release : {2015, 2016, 2019, 2022, 2023, 2024}) {
    SCOPED_TRACE(release);
    const DumpRun run = Dump(Save(part(release), "dump_brep_block_" + std::to_string(release) + ".ipt"), "--brep");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutEntriesAndRelease(run.out), WithoutEntriesAndRelease(reference.out));
  }
}

}  // namespace
}  // namespace ferrox::internal
