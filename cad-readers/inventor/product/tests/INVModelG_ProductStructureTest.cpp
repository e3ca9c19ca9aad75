/*
 * Writes small part and assembly files to a temporary folder, converts them through
 * INVModelG_AssemblyTransfer and checks the resulting model. The fixture lays out the shared
 * files, each test adds its own assemblies, and Convert returns the model together with the
 * missing-reference table and a count of the part documents handed to the part maker. From these
 * the tests check which occurrences share an element, how placements arrive, where missing or
 * unreadable documents are reported and how recursion ends. The last test stands apart and checks
 * the cache keys on which that sharing rests.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <map>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "product/INVModelG_AssemblyTransfer.h"
#include "product/INVModelG_EntityToKeyConverter.h"
#include "rm/INVRM_AssemblyParser.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

using AsmWriter = INVTest_AssemblyWriter;
using Occurrence = AsmWriter::Occurrence;

// Returns a std::string, so the text is copied before the temporary UTF-8 string goes out of
// scope.
std::string Text(const Base_UTF16String& text) { return text.ToUTF8().String(); }

// The default release is one the parser accepts; a test passes another, such as 2014, to get a
// well-formed part that is refused for its version.
void WritePart(const boost::filesystem::path& path, const std::string& releaseText = "2020 (Build 240168000, 168)") {
  INVTest_PartWriter::Part part;
  part.releaseText = releaseText;
  AsmWriter::WriteFile(path.string(), INVTest_PartWriter::Write(part));
}

// A project moved from another machine: the assembly was saved as
// "C:\Work\Proj\assembly.iam".
class INVModelG_ProductStructureTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A folder per test: the tests run in parallel.
    proj = boost::filesystem::path(INVTest_TempFolder::OfProgram()) / "productstructure" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name() / "proj";
    // Clears what an earlier run left, since a stale file such as parts/gone.ipt would turn a
    // missing document into a found one.
    boost::filesystem::remove_all(proj.parent_path());
    WritePart(proj / "parts/block.ipt");
    WritePart(proj / "washer.ipt");  // moved next to the assembly
    WritePart(proj / "parts/pin.ipt");
    AsmWriter::Assembly sub;
    sub.savedPath = "C:\\Work\\Proj\\sub\\sub.iam";
    sub.occurrences = {{"pin:1", "C:\\Work\\Proj\\parts\\pin.ipt", "pin", AsmWriter::Translation(1, 2, 3)},
                       {"pin:2", "C:\\Work\\Proj\\parts\\pin.ipt", "pin", AsmWriter::Translation(4, 5, 6)}};
    AsmWriter::WriteFile((proj / "sub/sub.iam").string(), AsmWriter::Write(sub));
  }

  AsmWriter::Assembly Main() const {
    AsmWriter::Assembly assembly;
    // The occurrences cover the ways a reference resolves: block directly, washer by its name next
    // to the assembly, SUB.IAM by ignoring letter case, gone to a path without a file, and bolt to
    // no path at all because it lies on another drive. The tests address the instances by their
    // position here, so a new occurrence belongs at the end.
    assembly.occurrences = {
        {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::Identity()},
        {"block:2", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::Translation(10, 0, 0)},
        {"block:3", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::RotationZ(90, 0, 10, 0)},
        {"washer:1", "C:\\Work\\Proj\\parts\\washer.ipt", "washer", AsmWriter::Translation(0, 0, 5)},
        {"washer:2", "C:\\Work\\Proj\\parts\\washer.ipt", "washer", std::nullopt},
        {"sub:1", "C:\\Work\\Proj\\sub\\SUB.IAM", "sub", AsmWriter::Translation(0, 0, 20)},
        {"gone:1", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt},
        {"bolt:1", "D:\\Library\\bolt.ipt", "bolt", std::nullopt},
    };
    assembly.droppedReferences = true;
    return assembly;
  }

  struct Result {
    ModelData_Model model;
    std::shared_ptr<Base_ReaderSharedData> shared = std::make_shared<Base_ReaderSharedData>();
    std::map<std::string, int> parsed;  // part documents given to the part maker, by element name
  };

  // Parses the root document and runs the whole transfer. An exception from either passes to the
  // caller, which the test of the broken sub-assembly relies on.
  std::unique_ptr<Result> Convert(const boost::filesystem::path& path) const {
    auto result = std::make_unique<Result>();
    std::shared_ptr<INVBase_AssemblyModel> document =
        INVRM_AssemblyParser::ParseBody(Base_UTF16String(path.string()), Base_ProgressStatus());
    // The part maker keeps this plain pointer; it stays valid because returning the unique pointer
    // moves only the pointer and not the Result.
    Result* r = result.get();
    // The factor 1.0 leaves translations as written, so a placement of Translation(10, 0, 0) is
    // expected back as X 10.
    INVModelG_AssemblyTransfer::Transfer(document, r->model, 1.0, r->shared, Base_ProgressStatus(), nullptr,
                                         [r](ModelData_Part& part, const std::shared_ptr<INVBase_PartModel>& doc) {
                                           // A part whose document is missing or unreadable must
                                           // not reach the maker, so a parsed document with its
                                           // graphics is expected on every call.
                                           EXPECT_TRUE(doc && doc->GraphicsSegment);
                                           ++r->parsed[Text(part.Name())];
                                         });
    return result;
  }

  // Takes the first root of the model. The check is EXPECT because the fatal ASSERT macros can be
  // used only in functions that return void.
  static ModelData_Assembly Root(const ModelData_Model& model) {
    ModelData_Model::ElementIterator roots(model);
    EXPECT_TRUE(roots.HasNext());
    return ModelData_Assembly(roots.Next());
  }

  boost::filesystem::path proj;
};

// Converts the assembly of Main() and checks names, sharing, placements and missing documents in
// one pass.
TEST_F(INVModelG_ProductStructureTest, AssemblyWithSharedPartsSubAssemblyAndMissingDocuments) {
  const boost::filesystem::path path = proj / "assembly.iam";
  AsmWriter::WriteFile(path.string(), AsmWriter::Write(Main()));
  const auto result = Convert(path);
  const ModelData_Assembly root = Root(result->model);
  EXPECT_EQ(Text(root.Name()), "assembly.iam");
  const std::vector<ModelData_Instance> instances = root.Instances();
  std::vector<std::string> names;
  for (const auto& instance : instances) names.push_back(Text(instance.Name()));
  // Compares order as well as names: the instances must come out in the order of the occurrences
  // in the file.
  EXPECT_EQ(names, (std::vector<std::string>{"block:1", "block:2", "block:3", "washer:1", "washer:2", "sub:1",
                                             "gone:1", "bolt:1"}));
  // Fatal, since the checks below index up to instances[7].
  ASSERT_EQ(instances.size(), 8u);
  // One element per document and name, shared by its instances.
  EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
  EXPECT_TRUE(instances[0].Reference() == instances[2].Reference());
  // Sharing also holds for the part found by its name, although the stored path points into parts.
  EXPECT_TRUE(instances[3].Reference() == instances[4].Reference());
  EXPECT_EQ(Text(instances[0].Reference().Name()), "block");
  EXPECT_EQ(instances[0].Reference().TypeId(), ModelData_TI_Part);
  const ModelData_Assembly sub(instances[5].Reference());
  ASSERT_EQ(sub.TypeId(), ModelData_TI_Assembly);
  EXPECT_EQ(Text(sub.Name()), "sub");
  ASSERT_EQ(sub.Instances().size(), 2u);
  EXPECT_EQ(Text(sub.Instances()[1].Name()), "pin:2");
  EXPECT_TRUE(sub.Instances()[0].Reference() == sub.Instances()[1].Reference());
  // A missing document still leaves a part element behind, so the instance has something to refer
  // to.
  EXPECT_EQ(instances[6].Reference().TypeId(), ModelData_TI_Part);
  EXPECT_EQ(instances[7].Reference().TypeId(), ModelData_TI_Part);
  // Counts documents, not occurrences: three blocks give 1, and so do the two pins inside the
  // sub-assembly. The entries gone and bolt are absent because nothing was parsed for them.
  EXPECT_EQ(result->parsed, (std::map<std::string, int>{{"block", 1}, {"washer", 1}, {"pin", 1}}));

  // Placements: rows 0 to 2 of each matrix; none for the identity and for
  // occurrences without a matrix.
  const auto translation = [](const ModelData_Instance& instance) {
    return instance.Transformation().Trsf().TranslationPart();
  };
  EXPECT_EQ(instances[0].Transformation().Trsf().Form(), gp_Identity);
  EXPECT_NEAR(translation(instances[1]).X(), 10.0, 1e-12);
  const gp_Trsf rotated = instances[2].Transformation().Trsf();
  // gp_Trsf counts rows and columns from 1, row first. A turn of 90 degrees about Z has sin 90 = 1
  // at (2, 1) and -sin 90 = -1 at (1, 2), so a transposed matrix would fail both checks.
  EXPECT_NEAR(rotated.Value(2, 1), 1.0, 1e-12);
  EXPECT_NEAR(rotated.Value(1, 2), -1.0, 1e-12);
  EXPECT_NEAR(translation(instances[2]).Y(), 10.0, 1e-12);
  EXPECT_EQ(instances[4].Transformation().Trsf().Form(), gp_Identity);
  // The placement is relative to the sub-assembly: Z is the 6 written for pin:2, not 26 with the
  // 20 of sub:1 added.
  EXPECT_NEAR(translation(sub.Instances()[1]).Z(), 6.0, 1e-12);

  // Missing documents, filed against the instances that refer to them.
  const auto& table = result->shared->MissingReferences();
  EXPECT_EQ(table.size(), 2u);
  ASSERT_EQ(table.count(instances[6]), 1u);
  EXPECT_EQ(table.at(instances[6]).size(), 1u);
  // The path filed is the one tried on this machine, not the one stored on the authoring machine.
  EXPECT_EQ(Text(table.at(instances[6])[0]), (proj / "parts/gone.ipt").string());
  ASSERT_EQ(table.count(instances[7]), 1u);
  EXPECT_EQ(table.at(instances[7]).size(), 1u);
  // With no path from drive C: to drive D: the resolved path is empty, yet the instance is still
  // filed with one entry.
  EXPECT_EQ(Text(table.at(instances[7])[0]), "");
}

// Checks what separates two records: nodes are told apart by path and name, instances by their own
// identity even when their names agree.
TEST_F(INVModelG_ProductStructureTest, RepeatedSubAssemblyAndNodeNames) {
  AsmWriter::Assembly twice;
  twice.occurrences = {{"sub:1", "C:\\Work\\Proj\\sub\\sub.iam", "sub", std::nullopt},
                       {"sub:2", "C:\\Work\\Proj\\sub\\sub.iam", "sub", AsmWriter::Translation(1, 0, 0)},
                       {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", std::nullopt},
                       {"Block:1", "C:\\Work\\Proj\\parts\\block.ipt", "Block", std::nullopt},
                       {"same", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt},
                       {"same", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt}};
  const boost::filesystem::path path = proj / "twice.iam";
  AsmWriter::WriteFile(path.string(), AsmWriter::Write(twice));
  const auto result = Convert(path);
  const auto instances = Root(result->model).Instances();
  ASSERT_EQ(instances.size(), 6u);
  EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
  // The sub-assembly is placed twice but expanded once; a second expansion into the same element
  // would give 4 pins instead of 2.
  EXPECT_EQ(ModelData_Assembly(instances[0].Reference()).Instances().size(), 2u);
  // The two occurrences place the same file under names that differ in case, which makes two
  // elements.
  EXPECT_FALSE(instances[2].Reference() == instances[3].Reference());
  EXPECT_FALSE(instances[4] == instances[5]);  // two instances of one name stay two
  // Each of the two elements made from block.ipt gets its own call of the part maker, so the
  // document counts once under either name.
  EXPECT_EQ(result->parsed, (std::map<std::string, int>{{"Block", 1}, {"block", 1}, {"pin", 1}}));
  // Each instance of the missing part gets its own entry.
  const auto& table = result->shared->MissingReferences();
  EXPECT_EQ(table.size(), 2u);
  // Each count is 0 or 1, so a sum of 2 means that both instances are in the table.
  EXPECT_EQ(table.count(instances[4]) + table.count(instances[5]), 2u);
}

// Instance records are cached by address while the traversal runs; two
// sub-assemblies parsed one after the other, whose records lie at the same
// positions of their documents, must keep their own parts and placements.
TEST_F(INVModelG_ProductStructureTest, TwoSubAssembliesParsedInOneTraversalKeepTheirOwnInstances) {
  WritePart(proj / "parts/nut.ipt");
  AsmWriter::Assembly other;
  other.savedPath = "C:\\Work\\Proj\\other\\other.iam";
  other.occurrences = {{"nut:1", "C:\\Work\\Proj\\parts\\nut.ipt", "nut", AsmWriter::Translation(7, 8, 9)},
                       {"nut:2", "C:\\Work\\Proj\\parts\\nut.ipt", "nut", AsmWriter::Translation(4, 5, 6)}};
  AsmWriter::WriteFile((proj / "other/other.iam").string(), AsmWriter::Write(other));
  AsmWriter::Assembly top;
  // The second sub-assembly is parsed between the two placements of the first, so sub:2 must find
  // the cached element after other.iam has added its own records.
  top.occurrences = {{"sub:1", "C:\\Work\\Proj\\sub\\sub.iam", "sub", std::nullopt},
                     {"other:1", "C:\\Work\\Proj\\other\\other.iam", "other", AsmWriter::Translation(0, 0, 1)},
                     {"sub:2", "C:\\Work\\Proj\\sub\\sub.iam", "sub", AsmWriter::Translation(0, 0, 2)}};
  const boost::filesystem::path path = proj / "top.iam";
  AsmWriter::WriteFile(path.string(), AsmWriter::Write(top));
  const auto result = Convert(path);
  const auto instances = Root(result->model).Instances();
  ASSERT_EQ(instances.size(), 3u);
  const ModelData_Assembly sub(instances[0].Reference());
  const ModelData_Assembly otherAssembly(instances[1].Reference());
  ASSERT_EQ(sub.TypeId(), ModelData_TI_Assembly);
  ASSERT_EQ(otherAssembly.TypeId(), ModelData_TI_Assembly);
  EXPECT_TRUE(instances[0].Reference() == instances[2].Reference());
  EXPECT_FALSE(instances[0].Reference() == instances[1].Reference());
  const auto subInstances = sub.Instances();
  const auto otherInstances = otherAssembly.Instances();
  ASSERT_EQ(subInstances.size(), 2u);
  ASSERT_EQ(otherInstances.size(), 2u);
  EXPECT_EQ(Text(subInstances[0].Name()), "pin:1");
  EXPECT_EQ(Text(otherInstances[0].Name()), "nut:1");
  EXPECT_EQ(Text(subInstances[0].Reference().Name()), "pin");
  EXPECT_EQ(Text(otherInstances[1].Reference().Name()), "nut");
  EXPECT_FALSE(subInstances[0] == otherInstances[0]);
  // Position alone must not decide the part: both are the first occurrence of their document, but
  // one places a pin and the other a nut.
  EXPECT_FALSE(subInstances[0].Reference() == otherInstances[0].Reference());
  EXPECT_NEAR(subInstances[0].Transformation().Trsf().TranslationPart().X(), 1.0, 1e-12);
  // X tells the documents apart, 7 for nut:1 against 1 for pin:1. The second occurrences were both
  // written as (4, 5, 6), so the Z checked next would be the same for either.
  EXPECT_NEAR(otherInstances[0].Transformation().Trsf().TranslationPart().X(), 7.0, 1e-12);
  EXPECT_NEAR(otherInstances[1].Transformation().Trsf().TranslationPart().Z(), 6.0, 1e-12);
  // The pin is counted once although its sub-assembly is placed twice, because the second
  // placement does not visit the pins again.
  EXPECT_EQ(result->parsed, (std::map<std::string, int>{{"nut", 1}, {"pin", 1}}));
}

// Nests a missing part one level down, to show that the entry goes to the instance that places the
// part and not to the one that places its assembly.
TEST_F(INVModelG_ProductStructureTest, MissingPartInsideASubAssemblyIsFiledUnderTheInnerInstance) {
  AsmWriter::Assembly inner;
  inner.savedPath = "C:\\Work\\Proj\\sub\\inner.iam";
  inner.occurrences = {{"lost:1", "C:\\Work\\Proj\\sub\\lost.ipt", "lost", std::nullopt}};
  AsmWriter::WriteFile((proj / "sub/inner.iam").string(), AsmWriter::Write(inner));
  AsmWriter::Assembly outer;
  outer.occurrences = {{"inner:1", "C:\\Work\\Proj\\sub\\inner.iam", "inner", std::nullopt}};
  AsmWriter::WriteFile((proj / "outer.iam").string(), AsmWriter::Write(outer));
  const auto result = Convert(proj / "outer.iam");
  const auto outerInstance = Root(result->model).Instances().at(0);
  const auto innerInstance = ModelData_Assembly(outerInstance.Reference()).Instances().at(0);
  const auto& table = result->shared->MissingReferences();
  ASSERT_EQ(table.size(), 1u);
  // The outer instance's document was found, so it has no entry of its own.
  EXPECT_EQ(table.count(outerInstance), 0u);
  ASSERT_EQ(table.count(innerInstance), 1u);
  // Resolved from the folder of inner.iam, the document that holds the reference: lost.ipt is
  // looked for in sub, not next to outer.iam.
  EXPECT_EQ(Text(table.at(innerInstance).at(0)), (proj / "sub/lost.ipt").string());
}

// Parts that are there but do not read are not missing: each is reported
// with the reason it does not read, and the rest converts.
TEST_F(INVModelG_ProductStructureTest, UnreadablePartsAreReportedAndBrokenSubAssembliesEndTheConversion) {
  // The file exists and is a regular file, so it gets past the check for missing documents and
  // fails only when it is parsed.
  AsmWriter::WriteFile((proj / "parts/text.ipt").string(), AsmWriter::Bytes(600, 'x'));
  WritePart(proj / "parts/old.ipt", "2014 (Build 1, 1)");
  AsmWriter::Assembly assembly;
  assembly.occurrences = {{"text:1", "C:\\Work\\Proj\\parts\\text.ipt", "text", std::nullopt},
                          {"old:1", "C:\\Work\\Proj\\parts\\old.ipt", "old", std::nullopt},
                          {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", std::nullopt},
                          // A placement that is no rotation: left unplaced.
                          {"flat:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::Matrix{}}};
  AsmWriter::WriteFile((proj / "bad.iam").string(), AsmWriter::Write(assembly));
  // Must be in place before the conversion, whose log lines are checked below.
  INVTest_LogCapture log;
  const auto result = Convert(proj / "bad.iam");
  const auto instances = Root(result->model).Instances();
  ASSERT_EQ(instances.size(), 4u);
  EXPECT_EQ(instances[3].Transformation().Trsf().Form(), gp_Identity);
  // The placement that was dropped costs the instance nothing else: it still shares the block
  // element.
  EXPECT_TRUE(instances[3].Reference() == instances[2].Reference());
  // The table is for documents that are not there; the two files that exist but do not parse show
  // up in the log alone.
  EXPECT_TRUE(result->shared->MissingReferences().empty());
  EXPECT_EQ(result->parsed, (std::map<std::string, int>{{"block", 1}}));
  std::vector<std::string> lines;
  // Keeps only the lines on unread parts, so that other messages of the conversion do not disturb
  // the count.
  for (const std::string& line : log.Lines())
    if (line.find(" not read: ") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // A result of 0 from rfind with start 0 means that the line begins with this text. The reason
  // that follows is left open here, while the next check fixes it to the letter.
  EXPECT_EQ(lines[0].rfind("3 Inventor: part " + (proj / "parts/text.ipt").string() + " not read: ", 0), 0u)
      << lines[0];
  // The order of the lines is that of the occurrences, text before old, even if the parts were
  // parsed ahead on other threads.
  EXPECT_EQ(lines[1], "3 Inventor: part " + (proj / "parts/old.ipt").string() +
                          " not read: Unsupported version Inventor 2014 (supported: Inventor 2015 to Inventor 2024)");

  // A sub-assembly whose placement segment is missing fails inflating: the
  // zlib error leaves as the kit's format error.
  AsmWriter::Assembly broken;
  broken.savedPath = "C:\\Work\\Proj\\broken.iam";
  broken.omitAmRxSegment = true;
  AsmWriter::WriteFile((proj / "broken.iam").string(), AsmWriter::Write(broken));
  AsmWriter::Assembly top;
  top.occurrences = {{"broken:1", "C:\\Work\\Proj\\broken.iam", "broken", std::nullopt}};
  AsmWriter::WriteFile((proj / "top.iam").string(), AsmWriter::Write(top));
  try {
    // Unlike an unreadable part, an unreadable sub-assembly is not caught on the way: the
    // exception leaves TraverseAsm and the transfer and ends the conversion.
    Convert(proj / "top.iam");
    // Reached only if the conversion returns normally, which must count as a failure.
    ADD_FAILURE() << "no exception";
  } catch (const BaseError_UnexpectedFormat& error) {
    EXPECT_EQ(Text(error.What()).rfind("zlib error", 0), 0u) << Text(error.What());
  }
}

// Covers the two limits on recursion: the cache, which ends a cycle, and the nesting limit, which
// ends a long chain without repeats.
TEST_F(INVModelG_ProductStructureTest, CyclesAndDeepNestingAreBounded) {
  // Two assemblies that place each other.
  for (const char* name : {"x", "y"}) {
    AsmWriter::Assembly a;
    a.savedPath = std::string("C:\\Work\\Proj\\") + name + ".iam";
    const std::string other = name[0] == 'x' ? "y" : "x";
    a.occurrences = {{other + ":1", "C:\\Work\\Proj\\" + other + ".iam", other, std::nullopt}};
    AsmWriter::WriteFile((proj / (std::string(name) + ".iam")).string(), AsmWriter::Write(a));
  }
  {
    INVTest_LogCapture log;
    // The root x.iam is read as a document and not reached through a node, so the x placed by y
    // has no cached element yet and is expanded once more. The walk thus goes root x, y, x, and
    // stops at the second y.
    const auto result = Convert(proj / "x.iam");
    const auto y = ModelData_Assembly(Root(result->model).Instances().at(0).Reference());
    EXPECT_EQ(Text(y.Name()), "y");
    const auto x = ModelData_Assembly(y.Instances().at(0).Reference());
    EXPECT_EQ(Text(x.Name()), "x");
    EXPECT_EQ(x.Instances().size(), 1u);  // its y is the element made before, not expanded again
  }

  // A chain of 70 assemblies, each placing the next: 64 expanded.
  const int chain = 70;
  for (int i = 0; i < chain; ++i) {
    AsmWriter::Assembly a;
    a.savedPath = "C:\\Work\\Proj\\deep\\a" + std::to_string(i) + ".iam";
    // The last file, a69, places nothing. The limit is reached well before it, so the chain does
    // not end there by itself.
    if (i + 1 < chain) {
      const std::string next = "a" + std::to_string(i + 1);
      a.occurrences = {{next + ":1", "C:\\Work\\Proj\\deep\\" + next + ".iam", next, std::nullopt}};
    }
    AsmWriter::WriteFile((proj / "deep" / ("a" + std::to_string(i) + ".iam")).string(), AsmWriter::Write(a));
  }
  INVTest_LogCapture log;
  const auto result = Convert(proj / "deep/a0.iam");
  int depth = 0;
  ModelData_Assembly at = Root(result->model);
  // Follows the first instance downwards from a0 at depth 0 and stops at the first assembly
  // without children, so the depth equals the number in the name: 65 for a65.
  while (!at.Instances().empty()) {
    at = ModelData_Assembly(at.Instances().front().Reference());
    ++depth;
  }
  EXPECT_EQ(depth, 65);  // 64 expanded documents, then the element of the 65th without children
  EXPECT_EQ(Text(at.Name()), "a65");
  // Each document's entry also stops at its tail, as real documents do.
  std::vector<std::string> nesting;
  for (const std::string& line : log.Lines()) {
    if (line.find("UFRxDoc read stopped") == std::string::npos) nesting.push_back(line);
  }
  // Compares the full list, so the warning must appear exactly once and name the document that was
  // not expanded.
  EXPECT_EQ(nesting, std::vector<std::string>{"3 Inventor: assemblies nested deeper than 64 documents at '" +
                                              (proj / "deep/a65.iam").string() + "'; not expanded"});
}

TEST(INVModelG_EntityToKeyConverterTest, KeysFollowTheHashCombineRule) {
  using K = INVModelG_EntityToKeyConverter;
  // From seed 0: 0 ^ (0x61 + 0x9e3779b9) for "a".
  EXPECT_EQ(K::Hash("a"), 0x61u + 0x9e3779b9u);
  // Bytes above 0x7F are taken as signed chars.
  EXPECT_EQ(K::Hash("\xff"), static_cast<std::uint64_t>(-1) + 0x9e3779b9u);
  boost::intrusive_ptr<INVSchema_Node> a(new INVSchema_Node()), b(new INVSchema_Node()), c(new INVSchema_Node());
  a->Path = b->Path = c->Path = "C:\\p\\block.ipt";
  a->Name = b->Name = Base_UTF16String("block");
  c->Name = Base_UTF16String("Block");
  const K key;
  EXPECT_EQ(key(*a), K::Combine(K::Hash("C:\\p\\block.ipt"), K::Hash("block")));
  // Separate records with equal path and name give one key, which is how several occurrences come
  // to share an element.
  EXPECT_EQ(key(*a), key(*b));
  EXPECT_NE(key(*a), key(*c));
  INVSchema_UFRxInstance first, second;
  first.Name = second.Name = "same";
  // The names are equal, so only the addresses tell the two records apart. Such keys stay distinct
  // only while both records are alive.
  EXPECT_NE(key(first), key(second));
  EXPECT_EQ(key(first), K::Combine(K::Hash("same"), reinterpret_cast<std::uintptr_t>(&first)));
  INVSchema_UFRxAssembly assembly;
  assembly.Directory = Base_UTF16String("C:\\dir\\");
  // Only the size matters to the expected key: the three entries are never filled in.
  assembly.Instances.resize(3);
  EXPECT_EQ(key(assembly), K::Combine(K::Hash("C:\\dir\\"), 3));
  // A matrix record has no identity of its own and gets the constant key 0.
  EXPECT_EQ(key(INVSchema_AcGeMatrix3d()), 0u);
}

}  // namespace
}  // namespace ferrox::internal
