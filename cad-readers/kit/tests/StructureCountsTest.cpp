// Product structures counted as the graphs they are: a sub-assembly used
// twice at each level gives 2^depth paths, which the counts weigh without
// expanding, and a transfer above the bound of occurrences is refused at
// once with the count; the parts are fed once each, not once per path.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "ErrorLog.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_ReaderHelper.h"
#include "kit/ModelG/ModelG_StructureCounts.h"
#include "DoublingModel.h"

namespace ferrox_structure_counts_test {

using namespace ferrox;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The doubling model down to a box part.
ModelData_Model Doubling(int levels, ModelData_Part part = ModelData_Part::Create("box")) {
  return ferrox_kit_test::Doubling(levels, part);
}

std::uint64_t Power(int exponent) { return std::uint64_t(1) << exponent; }

TEST(FerroxStructureCounts, SharedSubAssembliesAreWeightedByTheirPaths) {
  ModelData_Part box = ModelData_Part::Create("box");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
  box.AddRepresentation(brep);
  const struct {
    int levels;
    bool refused;
  } cases[] = {{1, false}, {18, false}, {21, false}, {22, true}, {40, true}};
  for (const auto& c : cases) {
    const ModelData_Model model = Doubling(c.levels, box);
    const Clock::time_point start = Clock::now();
    const ModelG_StructureCounts counts = ModelG_StructureCounts::Of(model, true);
    EXPECT_LT(SecondsSince(start), 1.0) << c.levels;
    EXPECT_EQ(counts.parts, Power(c.levels)) << c.levels;
    EXPECT_EQ(counts.brepBodies, Power(c.levels)) << c.levels;
    EXPECT_EQ(counts.instances, Power(c.levels + 1) - 2) << c.levels;
    EXPECT_EQ(counts.assemblies, Power(c.levels) - 1) << c.levels;
    EXPECT_EQ(counts.Occurrences(), Power(c.levels + 2) - 3) << c.levels;
    EXPECT_EQ(counts.Refusal().empty(), !c.refused) << c.levels;
  }
  EXPECT_EQ(ModelG_StructureCounts::Of(Doubling(40)).Refusal(),
            "the product structure holds 4398046511101 occurrences (parts, instances and assemblies, a shared one "
            "counted once per place it is used), more than the 10000000 that are converted");
  // A part without geometry, reached by 2^40 paths, is one empty part.
  EXPECT_EQ(ModelG_StructureCounts::Of(Doubling(40), true).emptyParts, 1u);
  EXPECT_EQ(ModelG_StructureCounts::Of(Doubling(40, box), true).emptyParts, 0u);
  // 70 levels: the counts saturate instead of wrapping round.
  const ModelG_StructureCounts huge = ModelG_StructureCounts::Of(Doubling(70));
  EXPECT_EQ(huge.parts, UINT64_MAX);
  EXPECT_NE(huge.Refusal().find("more than 18446744073709551615 occurrences"), std::string::npos) << huge.Refusal();
}

TEST(FerroxStructureCounts, CyclesAndDepthAreRefusedAsTheWalkRefusesThem) {
  ModelData_Assembly loop = ModelData_Assembly::Create("Loop");
  ModelData_Instance instance = loop.AddInstance(ModelData_SceneGraphElement(), ModelData_Transformation(), "self");
  instance.SetReference(loop);
  ModelData_Model model;
  model.AddRoot(loop);
  try {
    ModelG_StructureCounts::Of(model);
    ADD_FAILURE() << "a cycle was counted";
  } catch (const Base_Exception& error) {
    EXPECT_STREQ(error.what(), "product structure holds a cycle through Loop");
  }
  instance.SetReference(ModelData_SceneGraphElement());  // frees the objects
  EXPECT_THROW(ModelG_StructureCounts::Of(Doubling(600)), Base_Exception);  // 1201 levels of elements
}

TEST(FerroxStructureCounts, FeedingVisitsEachSharedElementOnce) {
  // 60 levels: 2^60 paths, one part to feed.
  const Clock::time_point start = Clock::now();
  ModelG_ReaderHelper::FinalizeImport(Doubling(60), false);
  EXPECT_LT(SecondsSince(start), 1.0);
}

using Errors = ferrox_kit_test::ErrorLog;

// A STEP file whose product of each level places the next level's twice
// (two NEXT_ASSEMBLY_USAGE_OCCURRENCEs with their placements), down to a
// part whose geometry is one vertex; written as text, since OpenCASCADE's
// own writer expands the paths.
std::string WriteDoublingStep(int levels, const boost::filesystem::path& folder) {
  std::ostringstream data;
  data << "#1=APPLICATION_CONTEXT('core data for automotive mechanical design processes');\n"
          "#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
          "#3=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n"
          "#4=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n"
          "#5=( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
          "#6=( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );\n"
          "#7=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#4,'distance_accuracy_value','confusion accuracy');\n"
          "#8=( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#7)) "
          "GLOBAL_UNIT_ASSIGNED_CONTEXT((#4,#5,#6)) REPRESENTATION_CONTEXT('Context #1','3D') );\n"
          "#9=CARTESIAN_POINT('',(0.,0.,0.));\n#10=DIRECTION('',(0.,0.,1.));\n#11=DIRECTION('',(1.,0.,0.));\n"
          "#12=AXIS2_PLACEMENT_3D('',#9,#10,#11);\n#13=CARTESIAN_POINT('',(20.,0.,0.));\n"
          "#14=AXIS2_PLACEMENT_3D('',#13,#10,#11);\n";
  int next = 15;
  int belowDefinition = 0;
  int belowRepresentation = 0;
  for (int level = levels; level >= 0; --level) {
    const std::string name = level == levels ? "box" : "level " + std::to_string(level);
    const int product = next, formation = next + 1, definition = next + 2, shape = next + 3, representation = next + 4;
    next += 5;
    data << "#" << product << "=PRODUCT('" << name << "','" << name << "','',(#2));\n"
         << "#" << formation << "=PRODUCT_DEFINITION_FORMATION('','',#" << product << ");\n"
         << "#" << definition << "=PRODUCT_DEFINITION('design','',#" << formation << ",#3);\n"
         << "#" << shape << "=PRODUCT_DEFINITION_SHAPE('','',#" << definition << ");\n";
    if (belowDefinition == 0) {
      data << "#" << representation << "=SHAPE_REPRESENTATION('',(#12,#" << next << "),#8);\n"
           << "#" << next << "=VERTEX_POINT('',#9);\n";
      ++next;
    } else {
      data << "#" << representation << "=SHAPE_REPRESENTATION('',(#12,#14),#8);\n";
    }
    data << "#" << next++ << "=SHAPE_DEFINITION_REPRESENTATION(#" << shape << ",#" << representation << ");\n";
    if (belowDefinition != 0) {
      for (const int placement : {12, 14}) {
        const int usage = next, usageShape = next + 1, relation = next + 2, transformation = next + 3;
        next += 5;
        data << "#" << usage << "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('u" << placement << "','u" << placement << "','',#"
             << definition << ",#" << belowDefinition << ",$);\n"
             << "#" << usageShape << "=PRODUCT_DEFINITION_SHAPE('Placement','Placement of an item',#" << usage
             << ");\n"
             << "#" << transformation << "=ITEM_DEFINED_TRANSFORMATION('','',#12,#" << placement << ");\n"
             << "#" << relation << "=( REPRESENTATION_RELATIONSHIP('','',#" << belowRepresentation << ",#"
             << representation << ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#" << transformation
             << ") SHAPE_REPRESENTATION_RELATIONSHIP() );\n"
             << "#" << next - 1 << "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#" << relation << ",#" << usageShape
             << ");\n";
      }
    }
    belowDefinition = definition;
    belowRepresentation = representation;
  }
  const std::string path = (folder / ("doubling-" + std::to_string(levels) + ".step")).string();
  std::ofstream(path) << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('doubling'),'2;1');\n"
                         "FILE_NAME('doubling.step','2027-01-01T00:00:00',(''),(''),'','','');\n"
                         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
                      << data.str() << "ENDSEC;\nEND-ISO-10303-21;\n";
  return path;
}

TEST(FerroxStructureCounts, StepAssembliesAboveTheBoundAreRefusedAtOnce) {
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ferrox-doubling-%%%%-%%%%");
  boost::filesystem::create_directories(folder);
  auto errors = std::make_shared<Errors>();
  Base_Logger::GlobalInstance().AddListener(errors);
  // 12 levels: OpenCASCADE's transfer expands the paths itself (4,096
  // parts), which takes seconds at 18 levels; 40 levels are refused before it.
  for (const int levels : {12, 40}) {
    const std::string path = WriteDoublingStep(levels, folder);
    errors->Clear();
    const Clock::time_point start = Clock::now();
    STEP_Reader reader;
    ModelData_Model model;
    const bool read = reader.ReadFile(Base_UTF16String(path)) && reader.Transfer(model);
    EXPECT_LT(SecondsSince(start), 1.0) << levels;
    if (levels == 12) {
      ASSERT_TRUE(read) << errors->Text();
      EXPECT_EQ(ModelG_StructureCounts::Of(model).parts, Power(12));
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(errors->Text().find("holds 4398046511101 occurrences"), std::string::npos) << errors->Text();
    }
  }
  Base_Logger::GlobalInstance().RemoveListener(errors);
  boost::filesystem::remove_all(folder);
}

// Warnings logged while a STEP file is read and transferred.
struct ReadWithWarnings {
  bool read = false;
  std::size_t parts = 0;
  std::string warnings;
};

ReadWithWarnings ReadStep(const std::string& path) {
  struct Warnings : Base_Logger::Listener {
    explicit Warnings(std::string& text) : myText(text) {}
    void Log(int level, const Base_UTF16String& line, const Base_Logger::Location&) override {
      if (level == Base_Logger::Warning) myText += line.ToUTF8().String() + "\n";
    }
    std::string& myText;
  };
  ReadWithWarnings result;
  auto listener = std::make_shared<Warnings>(result.warnings);
  Base_Logger::GlobalInstance().AddListener(listener);
  STEP_Reader reader;
  ModelData_Model model;
  result.read = reader.ReadFile(Base_UTF16String(path)) && reader.Transfer(model);
  Base_Logger::GlobalInstance().RemoveListener(listener);
  if (result.read) result.parts = ModelG_StructureCounts::Of(model).parts;
  return result;
}

// A product placed inside one of its own sub-assemblies: OpenCASCADE's
// transfer recursed until the stack ended (SIGSEGV); the usage that closes
// the cycle is skipped with a warning naming it and the rest is read.
TEST(FerroxStructureCounts, StepAssemblyCyclesAreSkippedNamingTheUsage) {
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ferrox-cycle-%%%%-%%%%");
  boost::filesystem::create_directories(folder);
  const std::string path = WriteDoublingStep(3, folder);
  std::string text;
  {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Level 2 (#24, shape #26) places level 1 (#40, shape #42), which holds it.
  const std::string back =
      "#900=NEXT_ASSEMBLY_USAGE_OCCURRENCE('back','back','',#24,#40,$);\n"
      "#901=PRODUCT_DEFINITION_SHAPE('Placement','Placement of an item',#900);\n"
      "#902=ITEM_DEFINED_TRANSFORMATION('','',#12,#14);\n"
      "#903=( REPRESENTATION_RELATIONSHIP('','',#42,#26) REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#902) "
      "SHAPE_REPRESENTATION_RELATIONSHIP() );\n"
      "#904=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#903,#901);\n";
  text.insert(text.rfind("ENDSEC;"), back);
  std::ofstream(path) << text;
  const ReadWithWarnings read = ReadStep(path);
  ASSERT_TRUE(read.read);
  // Three levels of two, as without the usage back up.
  EXPECT_EQ(read.parts, 8u);
  EXPECT_EQ(read.warnings, "STEP: " + path +
                          ": #900 (NEXT_ASSEMBLY_USAGE_OCCURRENCE) places #40 ('level 1') inside #24 ('level 2'), "
                          "which #40 ('level 1') itself holds: a cycle of assembly usages; that usage is skipped\n");
  // Five thousand such usages (each with its placement): one walk finds
  // them all and they are taken out together, with one warning (taking out
  // one cycle at a time, each with a fresh graph, took over a minute).
  {
    std::string many = text;
    std::string usages;
    for (int i = 0; i < 5000; ++i) {
      const std::string id = std::to_string(100000 + 10 * i);
      const auto at = [&](int k) { return "#" + std::to_string(100000 + 10 * i + k); };
      usages += at(0) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('b" + id + "','back','',#24,#40,$);\n" + at(1) +
                "=PRODUCT_DEFINITION_SHAPE('Placement','Placement of an item'," + at(0) + ");\n" + at(3) +
                "=( REPRESENTATION_RELATIONSHIP('','',#42,#26) REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#902) "
                "SHAPE_REPRESENTATION_RELATIONSHIP() );\n" +
                at(4) + "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + at(3) + "," + at(1) + ");\n";
    }
    many.insert(many.rfind("ENDSEC;"), usages);
    const std::string manyPath = (folder / "many.step").string();
    std::ofstream(manyPath) << many;
    const auto start = std::chrono::steady_clock::now();
    const ReadWithWarnings manyRead = ReadStep(manyPath);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    ASSERT_TRUE(manyRead.read);
    EXPECT_EQ(manyRead.parts, 8u);
    EXPECT_EQ(manyRead.warnings, "STEP: " + manyPath +
                                     ": #900 (NEXT_ASSEMBLY_USAGE_OCCURRENCE) places #40 ('level 1') inside #24 "
                                     "('level 2'), which #40 ('level 1') itself holds: a cycle of assembly usages (and "
                                     "5000 more usages that close a cycle); that usage is skipped\n");
  }
  // The same cycle without the placement that names the relationship
  // (found by the fuzz target, where the placement's statement no longer
  // read as one): skipping the usage leaves the representations #42 and #26
  // relating each other, on which OpenCASCADE's reading of the items
  // recursed until the stack ended. The file is refused naming it.
  const std::string unplaced = (folder / "unplaced.step").string();
  {
    std::string cut = text;
    const std::size_t at = cut.find("#904=");
    ASSERT_NE(at, std::string::npos);
    cut.erase(at, cut.find('\n', at) + 1 - at);
    std::ofstream(unplaced) << cut;
  }
  auto errors = std::make_shared<Errors>();
  Base_Logger::GlobalInstance().AddListener(errors);
  STEP_Reader refusing;
  EXPECT_FALSE(refusing.ReadFile(Base_UTF16String(unplaced)));
  Base_Logger::GlobalInstance().RemoveListener(errors);
  EXPECT_EQ(errors->Text(), "Failed to parse file " + unplaced +
                           " due to: not a STEP file that can be read: #903 relates the representation #42 to #26, "
                           "which leads back to #42 through other representation relationships: a cycle of "
                           "representation relationships\n");
  boost::filesystem::remove_all(folder);
}


// A placement whose relationship joins the representations of other
// products than its usage does (the nested fixture's first placement given
// the usage shape of another one): OpenCASCADE's transfer crashed checking
// its direction. The placement is skipped with a warning naming it, and the
// rest is read.
TEST(FerroxStructureCounts, StepPlacementsOfOtherProductsAreSkippedNamingThem) {
  std::string text;
  {
    std::ifstream in(FERROX_FIXTURES_DIR "/nested.step");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ferrox-placement-%%%%-%%%%");
  boost::filesystem::create_directories(folder);
  const std::string intactPath = (folder / "nested.step").string();
  std::ofstream(intactPath) << text;
  const ReadWithWarnings intact = ReadStep(intactPath);
  ASSERT_TRUE(intact.read);
  EXPECT_EQ(intact.warnings, "");

  const std::string statement = "#46 = CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#47,#49);";
  const std::size_t at = text.find(statement);
  ASSERT_NE(at, std::string::npos) << "the fixture's first placement moved";
  text.replace(at, statement.size(), "#46 = CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#47,#398);");
  const std::string path = (folder / "misplaced.step").string();
  std::ofstream(path) << text;
  const ReadWithWarnings misplaced = ReadStep(path);
  boost::filesystem::remove_all(folder);
  ASSERT_TRUE(misplaced.read);
  EXPECT_GE(misplaced.parts, 1u);
  EXPECT_NE(misplaced.warnings.find(": #46 (CONTEXT_DEPENDENT_SHAPE_REPRESENTATION) places "), std::string::npos)
      << misplaced.warnings;
  EXPECT_NE(misplaced.warnings.find("; that placement is skipped\n"), std::string::npos) << misplaced.warnings;
}

}  // namespace ferrox_structure_counts_test
