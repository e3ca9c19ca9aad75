/*
 * Writes small assemblies to temporary files, parses them back and compares the models, the log
 * lines and the failures with what was written. SampleAssembly gives the common description, a
 * test changes its flags or sub-version table, and SaveAssembly writes it out and returns the path
 * the parser is given. Describe turns a parsed assembly into lines of text, so that two parses, or
 * one parse at two moments, can be compared as a whole.
 */
#include <gtest/gtest.h>

#include "rm/INVRM_AssemblyParser.h"
#include "rm/INVRM_Parser.h"
#include "schema/INVSchema_UFRxAssembly.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_TempFolder.h"
#include "testsupport/INVTest_LogCapture.h"

namespace ferrox::internal {
namespace {

using AsmWriter = INVTest_AssemblyWriter;

// Returns the path so that the call can stand inside the parse call. Tests pick the file name,
// extension included.
std::string SaveAssembly(const AsmWriter::Assembly& assembly, const std::string& name) {
  const std::string path = INVTest_TempFolder::OfProgram() + "asmparse/" + name;
  AsmWriter::WriteFile(path, AsmWriter::Write(assembly));
  return path;
}

// Four occurrences, each for its own case: two that share one file, one with an empty name and the
// number 4, and one without a placement. The tests index the parsed instances in this order, so a
// new occurrence belongs at the end.
AsmWriter::Assembly SampleAssembly() {
  AsmWriter::Assembly assembly;
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::Identity()},
      {"block:2", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::Translation(10, 0, 0)},
      {"", "C:\\Work\\Proj\\sub\\SUB.IAM", "sub", AsmWriter::RotationZ(90, 0, 10, 0), 4},
      {"loose", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt},
  };
  assembly.droppedReferences = true;
  return assembly;
}

TEST(INVRM_AssemblyParserTest, InstancesNodesAndPlacements) {
  for (const auto& sv : {INVTest_UFRxDocWriter::SubVersions2015(), INVTest_UFRxDocWriter::SubVersions2020(),
                         INVTest_UFRxDocWriter::SubVersions2024()}) {
    // The table's length tells the three passes apart when an expectation fails.
    SCOPED_TRACE(sv.size());
    AsmWriter::Assembly assembly = SampleAssembly();
    assembly.subVersions = sv;
    assembly.version = sv.size() == 27 ? 15 : 12;
    // The upper-case extension goes through the general INVRM_Parser::Parse, which must still give
    // an assembly model.
    const std::string path = SaveAssembly(assembly, "sample.IAM");
    const auto model = INVRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus());
    // The cast gives null for any other kind of model as well as for no model, so the assertion
    // has to come before the first use of parsed.
    auto* parsed = dynamic_cast<INVBase_AssemblyModel*>(model.get());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Path.ToUTF8().String(), path);
    ASSERT_TRUE(parsed->Root);
    EXPECT_EQ(parsed->Root->Directory.ToUTF8().String(), "C:\\Work\\Proj\\");
    const auto& instances = parsed->Root->Instances;
    ASSERT_EQ(instances.size(), 4u);  // the two dropped references are gone
    EXPECT_EQ(instances[0]->Name, "block:1");
    EXPECT_EQ(instances[1]->Name, "block:2");
    // The occurrence has no name of its own, so the expected one is made of "sub" and its number
    // 4.
    EXPECT_EQ(instances[2]->Name, "sub:4");
    EXPECT_EQ(instances[3]->Name, "loose");
    EXPECT_EQ(instances[0]->Node->Path, "C:\\Work\\Proj\\parts\\block.ipt");
    EXPECT_EQ(instances[2]->Node->Path, "C:\\Work\\Proj\\sub\\SUB.IAM");
    EXPECT_EQ(instances[2]->Node->Name.ToUTF8().String(), "sub");
    EXPECT_NE(instances[0]->Node, instances[1]->Node);  // a node per reference
    ASSERT_TRUE(instances[1]->Placement);
    // The translation sits in the last column, so Translation(10, 0, 0) shows up at row 0, column
    // 3.
    EXPECT_EQ(instances[1]->Placement->Matrix(0, 3), 10.0);
    ASSERT_TRUE(instances[2]->Placement);
    // A turn of 90 degrees about Z has sine 1, which puts 1 at (1, 0) and -1 at (0, 1). The
    // comparison is exact, so the numbers must come through the file without rounding.
    EXPECT_EQ(instances[2]->Placement->Matrix(1, 0), 1.0);
    EXPECT_EQ(instances[2]->Placement->Matrix(0, 1), -1.0);
    EXPECT_EQ(instances[2]->Placement->Matrix(1, 3), 10.0);
    // An occurrence written without a placement stays in the list and has a null Placement, which
    // users of the model must check for.
    EXPECT_FALSE(instances[3]->Placement);
  }
}

TEST(INVRM_AssemblyParserTest, MissingEntryCancelledParseAndUnknownNodes) {
  // No "UFRxDoc": an empty entry, the stop warning and an empty assembly.
  AsmWriter::Assembly bare = SampleAssembly();
  bare.omitUFRxDoc = true;
  {
    INVTest_LogCapture log;
    const auto model = INVRM_AssemblyParser::ParseBody(Base_UTF16String(SaveAssembly(bare, "bare.iam")), Base_ProgressStatus());
    ASSERT_TRUE(model && model->Root);
    EXPECT_TRUE(model->Root->Instances.empty());
    // With an empty entry the very first read, of 2 bytes, already passes the end, hence byte 0 of
    // 0 and no references. The whole list is compared, so a further warning would fail the test
    // too.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"3 Inventor: UFRxDoc read stopped at byte 0 of 0 (a read of 2 bytes "
                                                    "past the end); 0 references kept"});
  }
  // Cancelled: no model.
  Base_ProgressStatus cancelled;
  // Cancelled before the parse starts, so the outcome does not depend on timing.
  cancelled.Cancel();
  EXPECT_FALSE(INVRM_AssemblyParser::Parse(Base_UTF16String(SaveAssembly(SampleAssembly(), "cancel.iam")), cancelled));

  // Without node ids in the table (SV[12] below 6) every node's path is
  // empty; references with a name are kept.
  AsmWriter::Assembly old = SampleAssembly();
  // 5 is the highest value still below the 6 from which node ids are present, so this tests the
  // boundary itself.
  old.subVersions[12] = 5;
  const auto model = INVRM_AssemblyParser::ParseBody(Base_UTF16String(SaveAssembly(old, "old.iam")), Base_ProgressStatus());
  ASSERT_EQ(model->Root->Instances.size(), 4u);
  for (const auto& instance : model->Root->Instances) EXPECT_EQ(instance->Node->Path, "");
}

// The instances as text: name and node path, and the placement's
// translation where asked for.
std::vector<std::string> Describe(const INVSchema_UFRxAssembly& root, bool placements) {
  // The directory comes first, so even an assembly without instances gives one line.
  std::vector<std::string> text{root.Directory.ToUTF8().String()};
  for (const auto& instance : root.Instances) {
    text.push_back(instance->Name + " " + instance->Node->Path);
    // An instance without a placement gets no " at" part, which keeps it distinct from one placed
    // at the origin. The second sample occurrence ends in " at 10.000000,0.000000"; Z and the
    // rotation are left out.
    if (placements && instance->Placement) {
      text.back() += " at " + std::to_string(instance->Placement->Matrix(0, 3)) + "," +
                     std::to_string(instance->Placement->Matrix(1, 3));
    }
  }
  return text;
}

// Told of the references before the placements are read, the parser logs
// and gives or throws what it does untold, in the same order; the
// references it tells are the instances', unplaced. Without "UFRxDoc" its
// reader warns; without "AmRxSegment" the parse fails.
TEST(INVRM_AssemblyParserTest, ReferencesToldAheadChangeNothingElse) {
  struct Case {
    const char* name;
    bool omitUFRxDoc, omitAmRxSegment;
  };
  for (const Case& c : {Case{"whole", false, false}, Case{"no-ufrxdoc", true, false},
                        Case{"no-amrx", false, true}, Case{"neither", true, true}}) {
    SCOPED_TRACE(c.name);
    AsmWriter::Assembly assembly = SampleAssembly();
    assembly.omitUFRxDoc = c.omitUFRxDoc;
    assembly.omitAmRxSegment = c.omitAmRxSegment;
    const Base_UTF16String path(SaveAssembly(assembly, std::string(c.name) + ".iam"));
    struct Parsed {
      std::vector<std::string> result, unplaced, log;
    };
    const auto parse = [&](const INVRM_AssemblyParser::ReferencesRead& told) {
      Parsed parsed;
      // Each run has its own capture, so the lines of the two runs stay apart.
      INVTest_LogCapture capture;
      try {
        const auto model = INVRM_AssemblyParser::ParseBody(path, Base_ProgressStatus(), told);
        if (model && model->Root) {
          parsed.result = Describe(*model->Root, true);
          parsed.unplaced = Describe(*model->Root, false);
        }
      } catch (const std::exception& error) {
        // A failure becomes the result text, so failing runs are compared in the same way as
        // successful ones.
        parsed.result = {std::string("failed: ") + error.what()};
      }
      // Taken after the catch, so the lines logged before a failure are kept as well.
      parsed.log = capture.Lines();
      return parsed;
    };
    const Parsed untold = parse({});
    std::vector<std::string> told;
    const Parsed parsed = parse([&told](const INVSchema_UFRxAssembly& root) {
      // Checked during the call, because the same instances may have their placements by the time
      // the parse returns.
      for (const auto& instance : root.Instances) EXPECT_FALSE(instance->Placement);
      // Kept as text, since the assembly goes on changing after the call.
      told = Describe(root, false);
    });
    EXPECT_EQ(parsed.result, untold.result);
    EXPECT_EQ(parsed.log, untold.log);
    // Without placements the parse fails after the references were told
    // (their warning, when there is one, is not logged).
    if (c.omitAmRxSegment) {
      // The assertion guards the index below it; a failed parse leaves just the one line with its
      // message.
      ASSERT_EQ(untold.result.size(), 1u);
      EXPECT_EQ(untold.result[0].rfind("failed: ", 0), 0u);
    } else {
      // Compared with the finished model described without placements, so names, paths and order
      // must already be final when the references are told.
      EXPECT_EQ(told, untold.unplaced);
    }
  }
}

}  // namespace
}  // namespace ferrox::internal
