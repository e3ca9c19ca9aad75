// STEP files made to crash, stall or exhaust OpenCASCADE's parser and
// transfer: one-line edits of the box fixture, and long lists. Each is
// refused by ReadFile with a message naming the entity, within a second or
// two, and nothing of it reaches the transfer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/STEP_FileScan.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/STEP/STEP_TranslatorSetup.h"
#include "ScratchFolderTest.h"

namespace ferrox_step_hostile_test {

using namespace ferrox;

// The kit's warning lines logged while it listens.
class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> lines;
};

class Parts : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part&) override { ++parts; }
  std::size_t parts = 0;
};

// The box fixture's text with one statement replaced, or statements added
// before the end of its data section.
class FerroxStepHostile : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxStepHostile() : ScratchFolderTest("ferroxStepHostile") {}
  void SetUp() override {
    STEP_TranslatorSetup::Init();
    ScratchFolderTest::SetUp();
    std::ifstream box(FERROX_FIXTURES_DIR "/box.step", std::ios::binary);
    std::stringstream text;
    text << box.rdbuf();
    myBox = text.str();
    ASSERT_FALSE(myBox.empty());
  }

  std::string Edited(const std::string& statement, const std::string& replacement) const {
    const std::size_t at = myBox.find(statement);
    EXPECT_NE(at, std::string::npos) << statement;
    std::string text = myBox;
    if (at != std::string::npos) text.replace(at, statement.size(), replacement);
    return text;
  }
  std::string Added(const std::string& statements) const {
    std::string text = myBox;
    text.insert(text.rfind("ENDSEC;"), statements);
    return text;
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Reads the file, expecting the box's one part, and answers the warnings
  // its reading logged.
  std::vector<std::string> ReadWholeBox(const std::string& path) const {
    auto warnings = std::make_shared<Warnings>();
    Base_Logger::GlobalInstance().AddListener(warnings);
    STEP_Reader reader;
    const bool read = reader.ReadFile(Base_UTF16String(path));
    Base_Logger::GlobalInstance().RemoveListener(warnings);
    EXPECT_TRUE(read) << path << ": " << (myErrors->lines.empty() ? "" : myErrors->lines[0]);
    ModelData_Model model;
    EXPECT_TRUE(read && reader.Transfer(model)) << path;
    Parts parts;
    model.Accept(parts);
    EXPECT_EQ(parts.parts, 1u) << path;
    return warnings->lines;
  }

  std::string myBox;
};

// A list of n values: "1.,1.,...".
std::string Values(std::size_t n, const std::string& value) {
  std::string text;
  text.reserve(n * (value.size() + 1));
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += ',';
    text += value;
  }
  return text;
}

std::string Repeated(std::size_t n, const std::string& text) {
  std::string repeated;
  for (std::size_t i = 0; i < n; ++i) repeated += text;
  return repeated;
}

// Representations #9001... related in a chain of n relationships from the
// box's own representation #10.
std::string RepresentationChain(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += "#" + std::to_string(9000 + i) + " = SHAPE_REPRESENTATION('',(#11),#345);\n";
    text += "#" + std::to_string(19000 + i) + " = SHAPE_REPRESENTATION_RELATIONSHIP('',''," +
            (i == 1 ? std::string("#10") : "#" + std::to_string(8999 + i)) + ",#" + std::to_string(9000 + i) + ");\n";
  }
  return text;
}

TEST_F(FerroxStepHostile, FilesThatWouldCrashOrStallTheTranslatorAreRefusedNamingTheEntity) {
  // A POLYLINE of 100,000 references to ten points.
  std::string points;
  std::string references;
  for (int i = 0; i < 10; ++i) {
    points += "#" + std::to_string(10000 + i) + " = CARTESIAN_POINT('',(" + std::to_string(i) + ".,0.,0.));\n";
  }
  for (int i = 0; i < 100000; ++i) references += (i > 0 ? ",#" : "#") + std::to_string(10000 + i % 10);
  // Lists too long for the length of the file they stand in, and the
  // message that names the list that brings the cost past the bound.
  const std::string threeLists = Added("#9997 = CARTESIAN_POINT('',(" + Values(39999, "1.") + "));\n#9998 = CARTESIAN_POINT('',(" +
                                       Values(39999, "1.") + "));\n#9999 = CARTESIAN_POINT('',(" + Values(39999, "1.") + "));\n");
  const std::string longPoint = Added("#9999 = CARTESIAN_POINT('',(" + Values(70000, "1.") + "));\n");
  const std::string longPolyline = Added(points + "#9999 = POLYLINE('',(" + references + "));\n");
  const std::string unclosed = myBox.substr(0, myBox.rfind("ENDSEC;")) + "#9999 = CARTESIAN_POINT('',(" + Values(70000, "1.");
  const auto tooCostly = [](const std::string& text, const std::string& list, const std::string& cost) {
    return "#9999: " + list + " values that brings the file's lists past the most they may cost in all (the sum of their " +
           "lengths squared, " + cost + ", may reach 4.0E9 in a file of " + std::to_string(text.size()) + " bytes)";
  };
  // The box's first oriented edge as the start of a chain of 100,000
  // oriented edges, each the edge element of the one before.
  std::string edgeChain = "#20 = ORIENTED_EDGE('',*,*,#20000,.F.);\n";
  for (int i = 0; i < 100000; ++i) {
    edgeChain += "#" + std::to_string(20000 + i) + " = ORIENTED_EDGE('',*,*," +
                 (i + 1 < 100000 ? "#" + std::to_string(20001 + i) : std::string("#21")) + ",.T.);\n";
  }
  // A NUL byte in the text, and where it stands.
  const std::string withNul = Edited("#102 = CARTESIAN_POINT('',(0.,30.,0.));",
                                     std::string("#102 = CARTESIAN_POINT('',(0.,\0,0.));", 37));
  const std::string nulAt = std::to_string(withNul.find('\0'));
  const struct {
    const char* name;
    std::string text;
    std::string reason;
  } cases[] = {
      // A DIRECTION where the placement's point belongs: a null point in
      // the transfer.
      {"point-is-direction", Edited("#33 = AXIS2_PLACEMENT_3D('',#34,#35,#36);", "#33 = AXIS2_PLACEMENT_3D('',#35,#35,#36);"),
       "#33: AXIS2_PLACEMENT_3D refers in its location to #35, a DIRECTION, the schema asks for a CARTESIAN_POINT"},
      // Presentation that cannot be taken out alone: a usage that names
      // the styled item over a broken style, and a shape representation
      // that holds nothing but such a styled item.
      {"usage-of-a-broken-style",
       Edited("#357 = FILL_AREA_STYLE('',(#358));", "#357 = FILL_AREA_STYLE('',(3358));\n"
              "#9001 = ITEM_IDENTIFIED_REPRESENTATION_USAGE('','',#4,#351,#352);"),
       "#357: FILL_AREA_STYLE holds an integer in its fill styles, the schema asks for a list of references"},
      {"shape-representation-of-a-broken-style",
       Edited("#357 = FILL_AREA_STYLE('',(#358));", "#357 = FILL_AREA_STYLE('',(3358));\n"
              "#9001 = SHAPE_REPRESENTATION('',(#352),#345);"),
       "#357: FILL_AREA_STYLE holds an integer in its fill styles, the schema asks for a list of references"},
      // Null directions, points and vectors in the making of a line.
      {"vector-without-direction", Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',$,1.);"),
       "#29: VECTOR leaves its orientation out ($), which the schema does not make optional"},
      {"line-missing-point", Edited("#27 = LINE('',#28,#29);", "#27 = LINE('',#99998,#29);"),
       "#27: LINE refers to #99998, which the file does not hold"},
      {"line-vector-is-direction", Edited("#27 = LINE('',#28,#29);", "#27 = LINE('',#28,#30);"),
       "#27: LINE refers in its dir to #30, a DIRECTION, the schema asks for a VECTOR"},
      // Numbers beyond a double: the transfer loops on a vector of infinite
      // magnitude.
      {"point-1e400", Edited("#34 = CARTESIAN_POINT('',(0.,0.,0.));", "#34 = CARTESIAN_POINT('',(1.E400,0.,0.));"),
       "#34: CARTESIAN_POINT holds a number beyond 1E100 in magnitude"},
      {"magnitude-1e400", Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#30,-1.E400);"),
       "#29: VECTOR holds a number beyond 1E100 in magnitude"},
      // Digits enough that the exponent lies beyond what the scan reads of
      // a number.
      {"magnitude-after-many-digits",
       Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#30,0." + std::string(70, '0') + "1E400);"),
       "#29: VECTOR holds a number beyond 1E100 in magnitude"},
      // Finite, but near the largest double: a parameter-space point at
      // 1.E300 made the transfer of the assembly fixture loop.
      {"point-1e300", Edited("#39 = CARTESIAN_POINT('',(0.,0.));", "#39 = CARTESIAN_POINT('',(0.,1.E300));"),
       "#39: CARTESIAN_POINT holds a number beyond 1E100 in magnitude"},
      // Coordinates within that bound but far beyond any part: a
      // parameter-space point of the assembly fixture at 1.E20 made its
      // transfer stall (1 s at 1.E12, 6.5 s at 1.E15), and 3D points at 1.E50.
      {"point-1e20", Edited("#39 = CARTESIAN_POINT('',(0.,0.));", "#39 = CARTESIAN_POINT('',(0.,1.E20));"),
       "#39: CARTESIAN_POINT holds a coordinate beyond 1E10 in magnitude"},
      {"point-minus-1e50", Edited("#34 = CARTESIAN_POINT('',(0.,0.,0.));", "#34 = CARTESIAN_POINT('',(-1.E50,0.,0.));"),
       "#34: CARTESIAN_POINT holds a coordinate beyond 1E10 in magnitude"},
      // A parameter-space curve whose representation holds a point where
      // its curve belongs (every type is one the schema allows there): the
      // transfer takes the item for a curve unchecked, and crashed on it in
      // the assembly fixture.
      {"pcurve-holds-point",
       Edited("#37 = DEFINITIONAL_REPRESENTATION('',(#38),#42);", "#37 = DEFINITIONAL_REPRESENTATION('',(#34),#42);"),
       "#37: DEFINITIONAL_REPRESENTATION of the PCURVE #31 holds #34, a CARTESIAN_POINT, where its curve belongs"},
      // Entities that hold themselves: as a wrong type, and through a
      // representation that maps itself into its own items.
      {"placement-holds-itself",
       Edited("#33 = AXIS2_PLACEMENT_3D('',#34,#35,#36);", "#33 = AXIS2_PLACEMENT_3D('',#33,#35,#36);"),
       "#33: AXIS2_PLACEMENT_3D refers in its location to #33, an AXIS2_PLACEMENT_3D, the schema asks for a CARTESIAN_POINT"},
      {"representation-maps-itself",
       Edited("#10 = ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11,#15),#345);",
              "#10 = ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11,#15,#9001),#345);\n"
              "#9001 = MAPPED_ITEM('',#9002,#11);\n#9002 = REPRESENTATION_MAP(#11,#10);"),
       "#10: ADVANCED_BREP_SHAPE_REPRESENTATION refers to itself through #9002"},
      // Oriented edges that are their own edge elements: OpenCASCADE's check
      // of the loaded model recursed along them until the stack ended.
      {"edge-holds-itself", Edited("#20 = ORIENTED_EDGE('',*,*,#21,.F.);", "#20 = ORIENTED_EDGE('',*,*,#20,.F.);"),
       "#20: ORIENTED_EDGE is its own edge element"},
      {"edges-hold-each-other",
       Edited("#20 = ORIENTED_EDGE('',*,*,#21,.F.);", "#20 = ORIENTED_EDGE('',*,*,#9001,.F.);\n"
                                                      "#9001 = ORIENTED_EDGE('',*,*,#20,.T.);"),
       "#20: ORIENTED_EDGE is its own edge element through #9001"},
      // Lists the schema gives at least one member, written empty, and a
      // vertex at a point of two coordinates: each type is one the schema
      // allows, and the transfer (for the surface curve, OpenCASCADE's graph
      // of references already) took a member or a point that is not there.
      {"direction-without-ratios", Edited("#30 = DIRECTION('',(0.,0.,1.));", "#30 = DIRECTION('',());"),
       "#30: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3"},
      {"loop-without-edges", Edited("#19 = EDGE_LOOP('',(#20,#55,#83,#111));", "#19 = EDGE_LOOP('',());"),
       "#19: EDGE_LOOP holds 0 values in its edge list, the schema asks for at least 1"},
      {"shell-without-faces", Edited("#16 = CLOSED_SHELL('',(#17,#137,#237,#284,#331,#338));", "#16 = CLOSED_SHELL('',());"),
       "#16: CLOSED_SHELL holds 0 cfs faces, the schema asks for at least 1"},
      {"surface-curve-without-geometry",
       Edited("#26 = SURFACE_CURVE('',#27,(#31,#43),.PCURVE_S1.);", "#26 = SURFACE_CURVE('',#27,(),.PCURVE_S1.);"),
       "#26: SURFACE_CURVE holds no associated geometry"},
      // Lists longer than the schema allows, where the transfer builds
      // from them.
      {"direction-of-four", Edited("#30 = DIRECTION('',(0.,0.,1.));", "#30 = DIRECTION('',(0.,0.,1.,0.));"),
       "#30: DIRECTION holds 4 direction ratios, the schema asks for 2 to 3"},
      {"point-of-four", Edited("#28 = CARTESIAN_POINT('',(0.,0.,0.));", "#28 = CARTESIAN_POINT('',(0.,0.,0.,0.));"),
       "#28: CARTESIAN_POINT holds 4 coordinates, the schema asks for 1 to 3"},
      {"vertex-at-2d-point", Edited("#23 = CARTESIAN_POINT('',(0.,0.,0.));", "#23 = CARTESIAN_POINT('',(0.,0.));"),
       "#22: VERTEX_POINT has the point #23 of 2 coordinates, where a vertex has 3"},
      // Representations related to themselves, directly and through
      // another: OpenCASCADE's reading of a representation's items follows
      // each relationship from its first representation to its second and
      // recursed until the stack ended.
      {"representation-relates-itself", Added("#9001 = SHAPE_REPRESENTATION_RELATIONSHIP('','',#10,#10);\n"),
       "#9001 relates the representation #10 to itself"},
      {"representations-relate-each-other",
       Added("#9001 = SHAPE_REPRESENTATION('',(#11),#345);\n"
             "#9002 = REPRESENTATION_RELATIONSHIP('','',#10,#9001);\n"
             "#9003 = SHAPE_REPRESENTATION_RELATIONSHIP('','',#9001,#10);\n"),
       "#9003 relates the representation #9001 to #10, which leads back to #9001 through other representation "
       "relationships: a cycle of representation relationships"},
      // B-spline lists the schema gives at least one member, written empty
      // where the transfer reaches them.
      {"reached-curve-without-knots",
       Edited("#27 = LINE('',#28,#29);",
              "#27 = B_SPLINE_CURVE_WITH_KNOTS('',1,(#23,#25),.UNSPECIFIED.,.F.,.F.,(),(),.UNSPECIFIED.);"),
       "#27: B_SPLINE_CURVE_WITH_KNOTS holds 0 knot multiplicities, the schema asks for at least 2"},
      {"reached-rational-curve-without-weights",
       Edited("#27 = LINE('',#28,#29);",
              "#27 = (BOUNDED_CURVE() B_SPLINE_CURVE(1,(#23,#25),.UNSPECIFIED.,.F.,.F.) "
              "B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,20.),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
              "RATIONAL_B_SPLINE_CURVE(()) REPRESENTATION_ITEM(''));"),
       "#27: RATIONAL_B_SPLINE_CURVE (a part of a complex instance) holds 0 values in its weights data, the schema "
       "asks for at least 2"},
      // An id given to two statements: OpenCASCADE keeps one of them and
      // points the references at either.
      {"id-defined-twice", Added("#30 = DIRECTION('',(1.,0.,0.));\n"), "#30 is defined twice"},
      // Nesting and chains that OpenCASCADE's parser and loading follow by
      // recursion: each of these ended its stack.
      {"nested-100000-deep",
       Added("#9999 = CARTESIAN_POINT(''," + std::string(100000, '(') + "0." + std::string(100000, ')') + ");\n"),
       "#9999: CARTESIAN_POINT nests its lists more than 16 deep"},
      {"oriented-edge-chain", Edited("#20 = ORIENTED_EDGE('',*,*,#21,.F.);", edgeChain),
       "#20: ORIENTED_EDGE starts a chain of more than 16 oriented edges, each the edge element of the one before"},
      {"representation-chain", Added(RepresentationChain(1001)),
       "#10 starts a chain of more than 1000 representation relationships"},
      // Text that OpenCASCADE's parser reads otherwise than the scan
      // before it: a statement that ends inside its lists (the parser takes
      // up what follows as new statements), a NUL byte.
      {"statement-not-closed",
       Edited("#102 = CARTESIAN_POINT('',(0.,30.,0.));", "#102 = CARTESIAN_POINT('',(0.,30.,0.);"),
       "#102: CARTESIAN_POINT ends before its lists are closed"},
      {"nul-byte", withNul, "a NUL byte at offset " + nulAt},
      // An instance between the header and the data section: OpenCASCADE
      // took it for a header entity it could not make, and crashed adding
      // a null entity to its model.
      {"instance-before-data", Edited("DATA;", "#9001 = CARTESIAN_POINT('',(0.,0.,0.));\nDATA;"),
       "#9001: an entity instance outside the data section"},
      // Statements that break the syntax, on which OpenCASCADE's parser
      // crashed or stalled as it took up the text after them: a name
      // without its parameters (its string running on into the next
      // statement), a number run into a name, a parameter left out.
      {"name-without-parameters",
       Edited("#7 = PRODUCT('Box','Box','',(#8));", "#7 = PRODUCT'Box','Box','',(#8));"),
       "#7: a string at line 18 where '(' belongs"},
      {"number-run-into-name",
       Edited("#30 = DIRECTION('',(0.,0.,1.));", "#30 = DIRECTION('',(0.,0AN_POINT,1.));"),
       "#30: the name AN_POINT at line 41 where ',' or ')' belongs"},
      // A header statement that runs a section keyword into a name: its
      // string ran on into the data section as this check reads it, while
      // OpenCASCADE's parser took up the data section's broken statement.
      {"header-keyword-run-into-name", Edited("ENDSEC;", "ENDSECNDED_SURFACE definition',#2,'design');\nENDSEC;"),
       "the name definition at line 8 where ';' belongs"},
      // Parameters the schema does not give the type, in reached geometry.
      {"direction-of-three-parameters",
       Edited("#30 = DIRECTION('',(0.,0.,1.));", "#30 = DIRECTION('',(0.,0.,1.),1.);"),
       "#30: DIRECTION holds 3 parameters, the schema asks for 2"},
      {"line-of-two-parameters", Edited("#27 = LINE('',#28,#29);", "#27 = LINE('',#28);"),
       "#27: LINE holds 2 parameters, the schema asks for 3"},
      // Values of a kind the schema does not give the attribute, in
      // parameters and within lists, and "*" where nothing derives it.
      {"string-for-real", Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#30,'1.');"),
       "#29: VECTOR holds a string in its magnitude, the schema asks for a real or an integer"},
      {"enumeration-for-reference", Edited("#27 = LINE('',#28,#29);", "#27 = LINE('',#28,.T.);"),
       "#27: LINE holds an enumeration in its dir, the schema asks for a reference"},
      {"list-for-reference", Edited("#27 = LINE('',#28,#29);", "#27 = LINE('',(#28),#29);"),
       "#27: LINE holds a list in its pnt, the schema asks for a reference"},
      {"typed-value-for-real", Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#30,LENGTH_MEASURE(1.));"),
       "#29: VECTOR holds a typed value in its magnitude, the schema asks for a real or an integer"},
      {"derived-where-none", Edited("#27 = LINE('',#28,#29);", "#27 = LINE('',*,#29);"),
       "#27: LINE holds * in its pnt, which the schema does not derive"},
      {"string-among-coordinates", Edited("#28 = CARTESIAN_POINT('',(0.,0.,0.));", "#28 = CARTESIAN_POINT('',(0.,'0.',0.));"),
       "#28: CARTESIAN_POINT holds a string in its coordinates, the schema asks for a list of reals or integers"},
      {"reference-among-ratios", Edited("#30 = DIRECTION('',(0.,0.,1.));", "#30 = DIRECTION('',(0.,0.,#28));"),
       "#30: DIRECTION holds a reference in its direction ratios, the schema asks for a list of reals or integers"},
      {"loop-of-a-point", Edited("#19 = EDGE_LOOP('',(#20,#55,#83,#111));", "#19 = EDGE_LOOP('',(#20,#28,#83,#111));"),
       "#19: EDGE_LOOP refers in its edge list to #28, a CARTESIAN_POINT, the schema asks for an ORIENTED_EDGE"},
      {"shell-of-a-loop", Edited("#16 = CLOSED_SHELL('',(#17,", "#16 = CLOSED_SHELL('',(#19,"),
       "#16: CLOSED_SHELL refers in its cfs faces to #19, an EDGE_LOOP, the schema asks for a FACE"},
      {"orientation-of-a-string", Edited("#18 = FACE_BOUND('',#19,.F.);", "#18 = FACE_BOUND('',#19,'F');"),
       "#18: FACE_BOUND holds a string in its orientation, the schema asks for a logical"},
      // A doubled quote before ',' or ')', where OpenCASCADE's parser ends
      // the string (it crashed on the header's string read as statements).
      {"doubled-quote-before-a-parenthesis",
       "ISO-0;\nHEADER;FIL('%O,'')ENDSEC;\nDATA;\n#1=CT(,(N(,())'');)\nENDSEC;END-ISO12;');",
       "a string with a doubled quote before ',' or ')' at line 2 where a parameter belongs"},
      {"doubled-quote-before-a-comma", Edited("#7 = PRODUCT('Box','Box'", "#7 = PRODUCT('Box','Bo'' ,x'"),
       "#7: a string with a doubled quote before ',' or ')' at line 18 where a parameter belongs"},
      // Ids beyond the int OpenCASCADE's parser holds them in (it wraps them
      // around: a null entity crashed its loading, a reference could name
      // another instance).
      {"id-beyond-int", "ISO;HEADER;ENDSEC;DATA;#1=I();#2877777770=E();ENDSEC;",
       "the id #2877777770, beyond 2147483647, at line 1 where an entity instance belongs"},
      {"reference-beyond-int", Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#4294967326,1.);"),
       "#29: the id #4294967326, beyond 2147483647, at line 40 where a parameter belongs"},
      // A curve that is its own 3D curve: the transfer recursed until its
      // stack ended.
      {"surface-curve-of-itself", Edited("#26 = SURFACE_CURVE('',#27,", "#26 = SURFACE_CURVE('',#26,"),
       "#26: SURFACE_CURVE refers to itself"},
      // The file's end keyword with parameters, which OpenCASCADE's parser
      // reads past (it crashed on the broken data section after it).
      {"end-keyword-with-parameters",
       "ISO-;\nHEADER;END-ISO-10303-21(('l'));E'd')ENDSEC;\nDATA;#3=I(((,,()E)))ENDSEC;END-ISO;",
       "'(' at line 2 where ';' belongs"},
      {"parameter-left-out", Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',,1.);"),
       "#29: ',' at line 40 where a parameter belongs"},
      // Costs quadratic in OpenCASCADE's loading: a complex instance of
      // many parts, and lists each within the bound but too long in all.
      {"complex-of-many-parts",
       Added("#9999 = (" + Repeated(65, "GEOMETRIC_REPRESENTATION_ITEM() ") + "REPRESENTATION_ITEM(''));\n"),
       "#9999: a complex instance of more than 64 parts"},
      // Lists whose parsing would take time quadratic in their length, even
      // where no other entity uses them: too long in all, or one alone.
      {"lists-too-long-in-all", threeLists, tooCostly(threeLists, "CARTESIAN_POINT holds a list of 39999", "4.8E9")},
      {"long-point", longPoint, tooCostly(longPoint, "CARTESIAN_POINT holds a list of 70000", "4.9E9")},
      {"long-polyline", longPolyline, tooCostly(longPolyline, "POLYLINE holds a list of 100000", "1.0E10")},
      {"unclosed-long-list", unclosed, tooCostly(unclosed, "CARTESIAN_POINT holds a list of 70000", "4.9E9")},
  };
  for (const auto& c : cases) {
    const std::string path = Write(std::string(c.name) + ".step", c.text);
    const std::string expected = "Failed to parse file " + path + " due to: not a STEP file that can be read: " + c.reason;
    myErrors->lines.clear();
    const auto start = std::chrono::steady_clock::now();
    STEP_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(path))) << c.name;
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model)) << c.name;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0) << c.name;
    ASSERT_EQ(myErrors->lines.size(), 1u) << c.name;
    EXPECT_EQ(myErrors->lines[0], expected);
    // The same text given as a stream, as the fuzz target and the add-on's
    // in-memory reads give it.
    myErrors->lines.clear();
    std::istringstream stream(c.text);
    STEP_Reader streamed;
    EXPECT_FALSE(streamed.ReadFile(stream, Base_UTF16String(path))) << c.name;
    ASSERT_EQ(myErrors->lines.size(), 1u) << c.name;
    EXPECT_EQ(myErrors->lines[0], expected);
  }
}

// Presentation that its loading cannot make whole (a number where a
// style's or colour's reference belongs, a reference to the wrong type or
// to nothing): the colours' transfer would follow the null or wrong-typed
// handle it leaves. It is taken out with the styled items over it, one
// warning per type naming them; the box reads whole, and keeps the colour
// of a styled item that does not use it.
TEST_F(FerroxStepHostile, PresentationThatCannotBeReadIsLeftOutWithItsStyledItems) {
  // The style #<id>2 of a surface whose fill area style #<id>6 holds the
  // given fill styles.
  const auto style = [](const std::string& id, const std::string& fillStyles) {
    return "#" + id + "2 = PRESENTATION_STYLE_ASSIGNMENT((#" + id + "3));\n#" + id + "3 = SURFACE_STYLE_USAGE(.BOTH.,#" +
           id + "4);\n#" + id + "4 = SURFACE_SIDE_STYLE('',(#" + id + "5));\n#" + id + "5 = SURFACE_STYLE_FILL_AREA(#" +
           id + "6);\n#" + id + "6 = FILL_AREA_STYLE('',(" + fillStyles + "));\n";
  };
  const auto add = [](std::string text, const std::string& statements) {
    return text.insert(text.rfind("ENDSEC;"), statements);
  };
  const auto edit = [](std::string text, const std::string& statement, const std::string& replacement) {
    return text.replace(text.find(statement), statement.size(), replacement);
  };
  const std::string brokenFill = "#357 = FILL_AREA_STYLE('',(3358));";
  const std::string boxFill = "#357 = FILL_AREA_STYLE('',(#358));";
  const std::string boxItems = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#352)";
  const std::string twoItems = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#352,#9001)";
  const std::string brokenItem = "#9001 = STYLED_ITEM('',(#90012),#15);\n" + style("9001", "9007");
  const std::string fillWarning = "#357: FILL_AREA_STYLE holds an integer in its fill styles, the schema asks for a list "
                                  "of references";
  const std::string itemWarning = "#90016: FILL_AREA_STYLE holds an integer in its fill styles, the schema asks for a "
                                  "list of references";
  const std::string boxItemLeftOut = "; the styled item #352 that uses it is left out, and the rest is read";
  const struct {
    const char* name;
    std::string text;
    std::string warning;
    bool red;  // whether the box keeps its colour
  } cases[] = {
      {"fill-style-is-integer", Edited(boxFill, brokenFill), fillWarning + boxItemLeftOut, false},
      {"fill-style-is-colour", Edited(boxFill, "#357 = FILL_AREA_STYLE('',(#359));"),
       "#357: FILL_AREA_STYLE refers in its fill styles to #359, a DRAUGHTING_PRE_DEFINED_COLOUR, the schema asks for an "
       "EXTERNALLY_DEFINED_HATCH_STYLE, an EXTERNALLY_DEFINED_TILE_STYLE, a FILL_AREA_STYLE_COLOUR or another of 2 types" +
           boxItemLeftOut,
       false},
      {"fill-colour-is-integer", Edited("#358 = FILL_AREA_STYLE_COLOUR('',#359);", "#358 = FILL_AREA_STYLE_COLOUR('',3359);"),
       "#358: FILL_AREA_STYLE_COLOUR holds an integer in its fill colour, the schema asks for a reference" + boxItemLeftOut,
       false},
      {"curve-colour-is-font",
       Edited("#360 = CURVE_STYLE('',#361,POSITIVE_LENGTH_MEASURE(0.1),#359);",
              "#360 = CURVE_STYLE('',#361,POSITIVE_LENGTH_MEASURE(0.1),#361);"),
       "#360: CURVE_STYLE refers in its curve colour to #361, a DRAUGHTING_PRE_DEFINED_CURVE_FONT, the schema asks for a "
       "COLOUR" + boxItemLeftOut,
       false},
      {"style-is-integer",
       Edited("#353 = PRESENTATION_STYLE_ASSIGNMENT((#354,#360));", "#353 = PRESENTATION_STYLE_ASSIGNMENT((#354,7));"),
       "#353: PRESENTATION_STYLE_ASSIGNMENT holds an integer in its styles, the schema asks for a list of enumerations, "
       "references or typed values" + boxItemLeftOut,
       false},
      {"side-style-is-point", Edited("#355 = SURFACE_SIDE_STYLE('',(#356));", "#355 = SURFACE_SIDE_STYLE('',(#34));"),
       "#355: SURFACE_SIDE_STYLE refers in its styles to #34, a CARTESIAN_POINT, the schema asks for a "
       "SURFACE_STYLE_BOUNDARY, a SURFACE_STYLE_CONTROL_GRID, a SURFACE_STYLE_FILL_AREA or another of 4 types" +
           boxItemLeftOut,
       false},
      {"missing-style", Edited("#354 = SURFACE_STYLE_USAGE(.BOTH.,#355);", "#354 = SURFACE_STYLE_USAGE(.BOTH.,#99999);"),
       "#354: SURFACE_STYLE_USAGE refers to #99999, which the file does not hold" + boxItemLeftOut, false},
      // A broken styled item beside the box's own, in its representation
      // and in one of its own (which, left with nothing, goes too).
      {"beside-the-box-style", add(Edited(boxItems, twoItems), brokenItem),
       itemWarning + "; the styled item #9001 that uses it is left out, and the rest is read", true},
      {"in-a-representation-of-its-own",
       Added("#9000 = MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#9001),#345);\n" + brokenItem),
       itemWarning + "; the styled item #9001 that uses it is left out, and the rest is read", true},
      // Two broken of a type: one warning. A styled item that overrides a
      // broken one goes with it, though its own style is whole.
      {"two-of-a-type", add(edit(Edited(boxItems, twoItems), boxFill, brokenFill), brokenItem),
       fillWarning + " (and 1 more of its type); the 2 styled items that use it (#352 and 1 more) are left out, and the "
                     "rest is read",
       false},
      {"overriding-item",
       add(edit(Edited(boxItems, twoItems), boxFill, brokenFill),
           "#9001 = OVER_RIDING_STYLED_ITEM('',(#90012),#15,#352);\n" + style("9001", "#358")),
       fillWarning + "; the 2 styled items that use it (#352 and 1 more) are left out, and the rest is read", false},
      // A styled item that is broken itself.
      {"styled-item-of-an-integer", Edited("#352 = STYLED_ITEM('color',(#353),#15);", "#352 = STYLED_ITEM('color',(#353),15);"),
       "#352: STYLED_ITEM holds an integer in its item, the schema asks for a reference; it is left out, and the rest is "
       "read",
       false},
      // A layer assignment keeps its other items; an invisibility left with
      // nothing goes.
      {"layer-of-the-item", Edited(boxFill, brokenFill + "\n#9001 = PRESENTATION_LAYER_ASSIGNMENT('layer','',(#352,#15));"),
       fillWarning + boxItemLeftOut, false},
      {"invisibility-of-the-item", Edited(boxFill, brokenFill + "\n#9001 = INVISIBILITY((#352));"),
       fillWarning + boxItemLeftOut, false},
  };
  for (const auto& c : cases) {
    for (const bool streamed : {false, true}) {
      const std::string path = Write(std::string(c.name) + ".step", c.text);
      auto warnings = std::make_shared<Warnings>();
      Base_Logger::GlobalInstance().AddListener(warnings);
      STEP_Reader reader;
      std::istringstream stream(c.text);
      const bool read = streamed ? reader.ReadFile(stream, Base_UTF16String(path)) : reader.ReadFile(Base_UTF16String(path));
      Base_Logger::GlobalInstance().RemoveListener(warnings);
      ASSERT_TRUE(read) << c.name << ": " << (myErrors->lines.empty() ? "" : myErrors->lines[0]);
      ModelData_Model model;
      ASSERT_TRUE(reader.Transfer(model)) << c.name;
      const ModelData_Part part(ModelData_Model::ElementIterator(model).Next());
      ASSERT_FALSE(part.IsNull()) << c.name;
      EXPECT_EQ(part.BRepRepresentation().Roots().size(), 1u) << c.name;
      EXPECT_EQ(part.Appearance().HasColor() && part.Appearance().Color() == ModelData_Color(1, 0, 0), c.red) << c.name;
      ASSERT_EQ(warnings->lines.size(), 1u) << c.name << ": " << (warnings->lines.empty() ? "" : warnings->lines[0]);
      EXPECT_EQ(warnings->lines[0], "STEP: " + path + ": " + c.warning) << c.name;
    }
  }
}

// Faults the transfer never reaches leave the file readable: a loose
// placement of the wrong point type, loose points at 1.E400 and 1.E20, a name that
// reads as an infinite number, and a loose point whose list of lists holds
// many values in all and few in each.
TEST_F(FerroxStepHostile, FaultsOutsideWhatTheTransferReachesLeaveTheFileReadable) {
  std::string rows;
  for (int row = 0; row < 200; ++row) rows += (row > 0 ? ",(" : "(") + Values(200, "1.") + ")";
  const std::string text = Added("#9000 = AXIS2_PLACEMENT_3D('',#35,#35,#36);\n"
                                 "#9001 = CARTESIAN_POINT('',(1.E400,0.,0.));\n"
                                 "#9002 = CARTESIAN_POINT('(1.E400)',(0.,0.,0.));\n"
                                 "#9003 = CARTESIAN_POINT('',(" + rows + "));\n"
                                 "#9004 = CARTESIAN_POINT('',(1.E20,0.,0.));\n");
  const std::string path = Write("unreached.step", text);
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path))) << (myErrors->lines.empty() ? "" : myErrors->lines[0]);
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  Parts parts;
  model.Accept(parts);
  EXPECT_EQ(parts.parts, 1u);
  EXPECT_TRUE(myErrors->lines.empty());
}

// A text longer than the scan holds in memory is read as a stream, once by
// the character scan and once by the syntax pass, where a shorter one is
// read once by its tokens: the findings are the same (the long files are the
// short ones with white space after their end). A file with a syntax fault
// and, after it, a fault the scan finds is refused with the scan's.
TEST_F(FerroxStepHostile, TextsTooLongToHoldAreCheckedAsShortOnesAre) {
  const std::string path = Path("long.step");
  const auto padded = [](const std::string& text) { return text + std::string(STEP_FileScan::kMaxTextInMemory, ' '); };
  const std::string unused = Added("#9000 = DIRECTION('',());\n");
  Write("long.step", unused);
  const std::vector<std::string> warnings = ReadWholeBox(path);
  EXPECT_EQ(warnings.size(), 1u);
  Write("long.step", padded(unused));
  EXPECT_EQ(ReadWholeBox(path), warnings);

  const std::string syntax = Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',,1.);");
  std::string both = syntax;
  both.insert(both.rfind("ENDSEC;"), "#9999 = (" + Repeated(65, "GEOMETRIC_REPRESENTATION_ITEM() ") + "REPRESENTATION_ITEM(''));\n");
  for (const auto& [text, reason] : {std::pair{syntax, std::string("#29: ',' at line 40 where a parameter belongs")},
                                     std::pair{both, std::string("#9999: a complex instance of more than 64 parts")}}) {
    for (const std::string& written : {text, padded(text)}) {
      Write("long.step", written);
      myErrors->lines.clear();
      STEP_Reader reader;
      EXPECT_FALSE(reader.ReadFile(Base_UTF16String(path))) << reason;
      ASSERT_EQ(myErrors->lines.size(), 1u) << reason;
      EXPECT_EQ(myErrors->lines[0], "Failed to parse file " + path + " due to: not a STEP file that can be read: " + reason);
    }
  }
}

// Instances nothing the transfer reads uses, each of which OpenCASCADE's
// check of the loaded model crashed on (an empty list, or a reference its
// loading could not make), are left out with a warning naming the first of
// each type; the box is read whole. A chain of representation relationships
// as long as the bound allows reads too.
TEST_F(FerroxStepHostile, UnusedInstancesThatWouldCrashTheLoadedModelsCheckAreLeftOut) {
  // Many instances left out, each with the message of a failed load check:
  // the messages' statements are read from the text in one pass.
  std::string missingLoops;
  std::string brokenPoints;
  for (int i = 0; i < 20000; ++i) {
    missingLoops += "#" + std::to_string(100000 + i) + " = FACE_BOUND('',#" + std::to_string(200000 + i) + ",.T.);\n";
    brokenPoints += "#" + std::to_string(100000 + i) + " = CARTESIAN_POINT('',(0.,'0.',0.));\n";
  }
  const struct {
    const char* name;
    std::string statements;
    const char* warning;  // the text of the warning, empty for none
  } cases[] = {
      {"direction", "#9001 = DIRECTION('',());\n", "#9001: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3"},
      {"direction-of-four", "#9001 = DIRECTION('',(1.,0.,0.,0.));\n",
       "#9001: DIRECTION holds 4 direction ratios, the schema asks for 2 to 3"},
      {"directions", "#9001 = DIRECTION('',());\n#9002 = DIRECTION('',());\n",
       "#9001: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3 (and 1 more of its type)"},
      {"loop", "#9001 = EDGE_LOOP('',());\n",
       "#9001: EDGE_LOOP holds 0 values in its edge list, the schema asks for at least 1"},
      // A vector of such a direction goes with it.
      {"vector-of-empty-direction", "#9001 = VECTOR('',#9002,1.);\n#9002 = DIRECTION('',());\n",
       "#9002: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3"},
      {"curve-without-knots",
       "#9001 = B_SPLINE_CURVE_WITH_KNOTS('',1,(#23,#25),.UNSPECIFIED.,.F.,.F.,(),(),.UNSPECIFIED.);\n",
       "#9001: B_SPLINE_CURVE_WITH_KNOTS holds 0 knot multiplicities, the schema asks for at least 2"},
      {"curve-without-points",
       "#9001 = B_SPLINE_CURVE_WITH_KNOTS('',1,(),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);\n",
       "#9001: B_SPLINE_CURVE_WITH_KNOTS holds 0 values in its control points list, the schema asks for at least 2"},
      {"surface-without-knots",
       "#9001 = B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#23,#25),(#23,#25)),.UNSPECIFIED.,.F.,.F.,.F.,(),(),(),(),"
       ".UNSPECIFIED.);\n",
       "#9001: B_SPLINE_SURFACE_WITH_KNOTS holds 0 u multiplicities, the schema asks for at least 2"},
      {"rational-curve-without-weights",
       "#9001 = (BOUNDED_CURVE() B_SPLINE_CURVE(1,(#23,#25),.UNSPECIFIED.,.F.,.F.) "
       "B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,1.),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
       "RATIONAL_B_SPLINE_CURVE(()) REPRESENTATION_ITEM(''));\n",
       "#9001: RATIONAL_B_SPLINE_CURVE (a part of a complex instance) holds 0 values in its weights data, the schema "
       "asks for at least 2"},
      {"rational-surface-without-weights",
       "#9001 = (BOUNDED_SURFACE() B_SPLINE_SURFACE(1,1,((#23,#25),(#23,#25)),.UNSPECIFIED.,.F.,.F.,.F.) "
       "B_SPLINE_SURFACE_WITH_KNOTS((2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.) GEOMETRIC_REPRESENTATION_ITEM() "
       "RATIONAL_B_SPLINE_SURFACE(()) REPRESENTATION_ITEM('') SURFACE());\n",
       "#9001: RATIONAL_B_SPLINE_SURFACE (a part of a complex instance) holds 0 values in its weights data, the "
       "schema asks for at least 2"},
      {"direction-of-three-parameters", "#9001 = DIRECTION('',(1.,0.,0.),1.);\n",
       "#9001: DIRECTION holds 3 parameters, the schema asks for 2"},
      {"rational-curve-part-of-two-parameters",
       "#9001 = (BOUNDED_CURVE() B_SPLINE_CURVE(1,(#23,#25),.UNSPECIFIED.,.F.,.F.) "
       "B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,1.),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
       "RATIONAL_B_SPLINE_CURVE((1.,1.),2.) REPRESENTATION_ITEM(''));\n",
       "#9001: RATIONAL_B_SPLINE_CURVE (a part of a complex instance) holds 2 parameters, the schema asks for 1"},
      // Kinds, targets and "$" the schema does not allow, of instances
      // nothing reaches, a complex instance's part among them.
      {"unused-vector-without-direction", "#9001 = VECTOR('',$,1.);\n",
       "#9001: VECTOR leaves its orientation out ($), which the schema does not make optional"},
      {"unused-line-of-a-direction", "#9001 = LINE('',#30,#29);\n",
       "#9001: LINE refers in its pnt to #30, a DIRECTION, the schema asks for a CARTESIAN_POINT"},
      {"unused-curve-part-of-a-string-degree",
       "#9001 = (BOUNDED_CURVE() B_SPLINE_CURVE('1',(#23,#25),.UNSPECIFIED.,.F.,.F.) "
       "B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,1.),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
       "RATIONAL_B_SPLINE_CURVE((1.,1.)) REPRESENTATION_ITEM(''));\n",
       "#9001: B_SPLINE_CURVE (a part of a complex instance) holds a string in its degree, the schema asks for an "
       "integer"},
      {"unused-curve-part-of-direction-points",
       "#9001 = (BOUNDED_CURVE() B_SPLINE_CURVE(1,(#30,#25),.UNSPECIFIED.,.F.,.F.) "
       "B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,1.),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
       "RATIONAL_B_SPLINE_CURVE((1.,1.)) REPRESENTATION_ITEM(''));\n",
       "#9001: B_SPLINE_CURVE (a part of a complex instance) refers in its control points list to #30, a DIRECTION, "
       "the schema asks for a CARTESIAN_POINT"},
      {"edge-of-missing-vertex", "#9001 = EDGE_CURVE('',#99999,#24,#26,.T.);\n",
       "#9001: EDGE_CURVE refers to #99999, which the file does not hold"},
      {"bound-of-missing-loop", "#9001 = FACE_BOUND('',#99999,.T.);\n",
       "#9001: FACE_BOUND refers to #99999, which the file does not hold"},
      {"bounds-of-missing-loops", missingLoops,
       "#100000: FACE_BOUND refers to #200000, which the file does not hold (and 19999 more of its type)"},
      // Unused instances that no instance refers to are left out of the
      // text the loading reads (strings and comments in them with ';'),
      // and named with those the check of the model leaves out.
      {"broken-points", brokenPoints,
       "#100000: CARTESIAN_POINT holds a string in its coordinates, the schema asks for a list of reals or integers (and "
       "19999 more of its type)"},
      {"broken-point-with-strings-and-comments", "#9001 = CARTESIAN_POINT('a;b /* c',(0.,'0.',0.)); /* d;e */\n",
       "#9001: CARTESIAN_POINT holds a string in its coordinates, the schema asks for a list of reals or integers"},
      {"directions-unused-and-used-by-unused",
       "#9001 = DIRECTION('',());\n#9002 = VECTOR('',#9003,1.);\n#9003 = DIRECTION('',());\n",
       "#9001: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3 (and 1 more of its type)"},
      {"chain-at-the-bound", RepresentationChain(1000), ""},
  };
  for (const auto& c : cases) {
    const std::string path = Write(std::string(c.name) + ".step", Added(c.statements));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> warnings = ReadWholeBox(path);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0) << c.name;
    if (*c.warning == '\0') {
      EXPECT_TRUE(warnings.empty()) << c.name << ": " << warnings[0];
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.name;
      EXPECT_EQ(warnings[0], "STEP: " + path + ": " + c.warning +
                                 ", and nothing the transfer reads uses it; it is left out")
          << c.name;
    }
  }
}

// The check follows the references the transfer follows, not every one the
// text writes: the dimensions a unit's complex form names in NAMED_UNIT(#n),
// which the schema derives and the loading does not read, lead nowhere, so
// an empty direction there is unused and left out like any other (the
// reference itself breaks the schema in units, and is read as it stands).
TEST_F(FerroxStepHostile, ReferencesTheLoadingDoesNotReadLeadNowhere) {
  std::string text = Edited("#346 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );",
                            "#346 = ( LENGTH_UNIT() NAMED_UNIT(#9001) SI_UNIT(.MILLI.,.METRE.) );");
  text.insert(text.rfind("ENDSEC;"), "#9001 = DIRECTION('',());\n");
  const std::string path = Write("unit-dimensions-of-an-empty-direction.step", text);
  const std::vector<std::string> warnings = ReadWholeBox(path);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "STEP: " + path +
                             ": #346: NAMED_UNIT (a part of a complex instance) refers in its dimensions to #9001, a "
                             "DIRECTION, the schema asks for a DIMENSIONAL_EXPONENTS; it is read as it stands");
  EXPECT_EQ(warnings[1], "STEP: " + path +
                             ": #9001: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3, and nothing the "
                             "transfer reads uses it; it is left out");
}

// The schema is the one the header's FILE_SCHEMA names, the three merged
// where it names none of them: a usage of several items is AP242's; in a
// file that names AP214 it breaks the schema outside geometry and topology,
// and is read as it stands with a warning.
TEST_F(FerroxStepHostile, InstancesAreCheckedAgainstTheSchemaTheHeaderNames) {
  const std::string usage = "#9001 = ITEM_IDENTIFIED_REPRESENTATION_USAGE('','',#4,#10,(#11,#15));\n";
  const std::string ap214 = "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));";
  ASSERT_NE(myBox.find(ap214), std::string::npos);
  const struct {
    const char* name;
    std::string schema;
    const char* warning;  // empty for none
  } cases[] = {
      {"ap214", ap214,
       "#9001: ITEM_IDENTIFIED_REPRESENTATION_USAGE holds a list in its identified item, the schema asks for a reference"},
      {"ap242", "FILE_SCHEMA(('AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }'));", ""},
      {"other", "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));", ""},
  };
  for (const auto& c : cases) {
    std::string text = Added(usage);
    text.replace(text.find(ap214), ap214.size(), c.schema);
    const std::string path = Write(std::string("schema-") + c.name + ".step", text);
    const std::vector<std::string> warnings = ReadWholeBox(path);
    if (*c.warning == '\0') {
      EXPECT_TRUE(warnings.empty()) << c.name << ": " << warnings[0];
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.name;
      EXPECT_EQ(warnings[0], "STEP: " + path + ": " + c.warning + "; it is read as it stands");
    }
  }
}

// Habits of the writers of real files in fields the shape transfer does not
// need: names left "$", a rendering method left "$", a unit's complex form
// with a reference where "*" belongs and its parts out of order, a side
// style without styles. Each file reads whole, with one
// warning per kind.
TEST_F(FerroxStepHostile, WriterHabitsInNamesPresentationAndUnitsAreReadWithAWarning) {
  const struct {
    const char* name;
    std::string text;
    const char* warning;
  } cases[] = {
      {"names",
       Edited("#29 = VECTOR('',#30,1.);", "#29 = VECTOR($,#30,1.);").replace(
           myBox.find("#27 = LINE('',#28,#29);"), 23, "#27 = LINE($,#28,#29);"),
       "#27: LINE has no name (and 1 more); read with an empty name"},
      {"product-name", Edited("#7 = PRODUCT('Box','Box','',(#8));", "#7 = PRODUCT('Box',$,'',(#8));"),
       "#7: PRODUCT has no name; read with an empty name"},
      {"rendering-method",
       Edited("#355 = SURFACE_SIDE_STYLE('',(#356));",
              "#355 = SURFACE_SIDE_STYLE('',(#356,#9001));\n"
              "#9001 = SURFACE_STYLE_RENDERING_WITH_PROPERTIES($,#359,(#9002));\n"
              "#9002 = SURFACE_STYLE_TRANSPARENT(0.);"),
       "#9001: SURFACE_STYLE_RENDERING_WITH_PROPERTIES cannot be read whole (Parameter #1 "
       "(surface_style_rendering.rendering_method) is not enumeration); it holds presentation or units, and what of it "
       "can be read is read"},
      // A list the schema does not allow, outside geometry and topology.
      {"empty-side-style", Edited("#355 = SURFACE_SIDE_STYLE('',(#356));", "#355 = SURFACE_SIDE_STYLE('',());"),
       "#355: SURFACE_SIDE_STYLE holds 0 styles, the schema asks for 1 to 7; it is read as it stands"},
      {"unit-form",
       Edited("#348 = ( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );",
              "#348 = ( NAMED_UNIT(#12) SOLID_ANGLE_UNIT() SI_UNIT($,.STERADIAN.) );"),
       "#348: (NAMED_UNIT,SI_UNIT,SOLID_ANGLE_UNIT) cannot be read whole (Count of Parameters is not 2 for si_unit); "
       "it holds presentation or units, and what of it can be read is read"},
  };
  for (const auto& c : cases) {
    const std::string path = Write(std::string(c.name) + ".step", c.text);
    const std::vector<std::string> warnings = ReadWholeBox(path);
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_EQ(warnings[0], "STEP: " + path + ": " + c.warning) << c.name;
  }
}

}  // namespace ferrox_step_hostile_test
