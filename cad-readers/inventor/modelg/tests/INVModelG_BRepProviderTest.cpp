// Parts written by the test writer, parsed, and their B-rep filled by the
// provider: visible bodies only, in the ACIS data's order, with the
// appearances of body and face materials; repeated and concurrent Feeds;
// a part without ACIS data.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <boost/make_shared.hpp>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/INVBase_PartModel.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "modelg/INVModelG_BRepRepresentationProvider.h"
#include "modelg/INVModelG_MaterialConverter.h"
#include "modelg/INVModelG_SubshapeDataCollector.h"
#include "rm/INVRM_Parser.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;
using Bytes = Writer::Bytes;
const Writer::Colour kRed{0.9f, 0.1f, 0.1f, 1.0f};
const Writer::Colour kBlue{0.1f, 0.1f, 0.9f, 1.0f};

std::shared_ptr<INVBase_PartModel> Parse(const Writer::Part& part, const std::string& name) {
  const Bytes bytes = Writer::Write(part);
  const std::string path = INVTest_TempFolder::OfProgram() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::unique_ptr<INVBase_BaseModel> model = INVRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus());
  auto* partModel = dynamic_cast<INVBase_PartModel*>(model.get());
  if (partModel == nullptr) return nullptr;
  partModel->Path = Base_UTF16String(path);  // as the reader sets it before the transfer
  model.release();
  return std::shared_ptr<INVBase_PartModel>(partModel);
}

ModelData_BRepRepresentation Fed(const std::shared_ptr<INVBase_PartModel>& document) {
  ModelData_BRepRepresentation representation = ModelData_BRepRepresentation::Create();
  representation.AddProvider(boost::intrusive_ptr<ModelData_BRepRepresentation::Provider>(
      new INVModelG_BRepRepresentationProvider(document, INV_ReaderParameters())));
  return representation;
}

double Volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  return props.Mass();
}

// Body 19 a 4 × 3 × 2 box with its top face (2) red; body 23 a 1 cm cube
// whose static entry is hidden; a history copy of body 19.
Writer::Part BlockPart() {
  ACISTest_Writer acis;
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  acis.Box(23, {11, 12, 13, 14, 15, 16}, 1, 1, 1);
  acis.History();
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 8, 8, 8);
  Writer::Part part;
  Writer::Body block;
  block.id = 19;
  block.staticEntryId = 2;
  block.faces.push_back({2, Writer::Coloured(kRed)});
  Writer::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  cube.visible = 0;
  part.bodies = {block, cube};
  part.acis = acis.Finish();
  return part;
}

const TopoDS_Shape* FaceOf(const TopoDS_Shape& solid, double z, TopoDS_Shape& out) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(solid, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(faces(i), props);
    if (std::abs(props.CentreOfMass().Z() - z) < 1e-9) {
      out = faces(i);
      return &out;
    }
  }
  return nullptr;
}

TEST(INVModelGBRepProvider, VisibleBodiesWithTheirFaceAppearances) {
  const auto document = Parse(BlockPart(), "block.ipt");
  ASSERT_TRUE(document);
  const ModelData_BRepRepresentation representation = Fed(document);
  INVTest_LogCapture log;
  const Base_LeftOut::Counts before = Base_LeftOut::Total();
  const std::vector<ModelData_Shape> roots = representation.Roots();
  // The hidden cube is counted with the losses and named.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "3 Inventor: body 23 of part \"block\" left out: the part hides it (its static entry 3)"});
  EXPECT_EQ(Base_LeftOut::Total().Since(before).bodies, 1u);
  ASSERT_EQ(roots.size(), 1u);
  const TopoDS_Shape solid = roots[0].Shape();
  EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
  EXPECT_NEAR(Volume(solid), 24.0, 24.0 * 1e-9);

  TopoDS_Shape top, bottom;
  ASSERT_NE(FaceOf(solid, 2.0, top), nullptr);
  ASSERT_NE(FaceOf(solid, 0.0, bottom), nullptr);
  const ModelData_Appearance red = representation.Appearance(top);
  ASSERT_TRUE(red.HasMaterial());
  EXPECT_FLOAT_EQ(red.Material().DiffuseColor().R(), 0.9f);
  EXPECT_FALSE(representation.Appearance(bottom).HasMaterial());
}

TEST(INVModelGBRepProvider, BodyAndFaceMaterialsAndSharedAppearances) {
  ACISTest_Writer acis;
  acis.Box(31, {1, 2, 3, 4, 5, 6}, 1, 1, 1);
  acis.Box(32, {11, 12, 13, 14, 15, 16}, 2, 2, 2);
  acis.Box(33, {21, 22, 23, 24, 25, 26}, 3, 3, 3);
  Writer::Part part;
  Writer::Body first;
  first.id = 31;
  first.staticEntryId = 2;
  first.material = Writer::Coloured(kBlue);
  first.faces.push_back({2, Writer::Coloured(kRed)});
  first.faces.push_back({2, Writer::Coloured(kBlue)});  // a second material for one face: ignored
  Writer::Body second = first;
  second.id = 32;
  second.staticEntryId = 3;
  second.faces.clear();
  Writer::Body third;  // its body node names a static entry that does not exist
  third.id = 33;
  third.staticEntryId = 9;
  third.hasStaticEntry = false;
  part.bodies = {first, second, third};
  part.acis = acis.Finish();
  const auto document = Parse(part, "materials.ipt");
  ASSERT_TRUE(document);

  const ModelData_BRepRepresentation representation = Fed(document);
  const std::vector<ModelData_Shape> roots = representation.Roots();
  ASSERT_EQ(roots.size(), 2u);  // in the data's order, the third left out
  EXPECT_NEAR(Volume(roots[0].Shape()), 1.0, 1e-9);
  EXPECT_NEAR(Volume(roots[1].Shape()), 8.0, 1e-9);
  const ModelData_Appearance a = representation.Appearance(roots[0].Shape());
  const ModelData_Appearance b = representation.Appearance(roots[1].Shape());
  ASSERT_TRUE(a.HasMaterial());
  EXPECT_FLOAT_EQ(a.Material().DiffuseColor().B(), 0.9f);
  EXPECT_TRUE(a == b);
  TopoDS_Shape top;
  ASSERT_NE(FaceOf(roots[0].Shape(), 1.0, top), nullptr);
  EXPECT_FLOAT_EQ(representation.Appearance(top).Material().DiffuseColor().R(), 0.9f);
}

// A part imported with several bodies names only its first in a body node
// and draws the faces of all: a body that no node names is shown when any
// of its faces is drawn, and otherwise counted as left out with the reason.
TEST(INVModelGBRepProvider, BodiesWithoutABodyNodeAreShownWhereTheirFacesAreDrawn) {
  ACISTest_Writer acis;
  acis.Box(40, {1, 2, 3, 4, 5, 6}, 1, 1, 1);
  acis.Box(41, {11, 12, 13, 14, 15, 16}, 2, 2, 2);
  acis.Box(42, {21, 22, 23, 24, 25, 26}, 3, 3, 3);
  Writer::Part part;
  Writer::Body named;
  named.id = 40;
  named.faces.push_back({1, Writer::Coloured(kRed)});
  Writer::Body drawn;
  drawn.id = 41;
  drawn.hasBodyNode = false;
  drawn.hasStaticEntry = false;
  drawn.faces.push_back({13, Writer::Coloured(kBlue)});
  Writer::Body undrawn = drawn;
  undrawn.id = 42;
  undrawn.faces.clear();
  part.bodies = {named, drawn, undrawn};
  part.acis = acis.Finish();
  const auto document = Parse(part, "imported.ipt");
  ASSERT_TRUE(document);

  INVTest_LogCapture log;
  const Base_LeftOut::Counts before = Base_LeftOut::Total();
  const std::vector<ModelData_Shape> roots = Fed(document).Roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_NEAR(Volume(roots[0].Shape()), 1.0, 1e-9);
  EXPECT_NEAR(Volume(roots[1].Shape()), 8.0, 1e-9);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"3 Inventor: body 42 of part \"imported\" left out: no body node "
                                                  "names it and none of its faces is drawn"});
  EXPECT_EQ(Base_LeftOut::Total().Since(before).bodies, 1u);
}

// A body manager is one entity of its section holding a record per body:
// the walk's budget counts the records, so a part of many bodies keeps
// them all visible.
TEST(INVModelGBRepProvider, PartsOfManyBodiesKeepThemAll) {
  Writer::Part part;
  for (std::uint32_t n = 0; n < 120; ++n) {
    Writer::Body body;
    body.id = 100 + n;
    body.staticEntryId = 2 + n;
    part.bodies.push_back(body);
  }
  const auto document = Parse(part, "many.ipt");
  ASSERT_TRUE(document);
  INVTest_LogCapture log;
  const INVModelG_SubshapeDataCollector collector(document->GraphicsSegment, document->ResultSegment);
  for (const Writer::Body& body : part.bodies) EXPECT_EQ(collector.WhyNotShown(body.id, {}), "") << body.id;
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST(INVModelGBRepProvider, RepeatedAndConcurrentFeedsGiveTheSameShapes) {
  const auto document = Parse(BlockPart(), "again.ipt");
  ASSERT_TRUE(document);
  std::vector<double> volumes(4, 0.0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    threads.emplace_back([&, i] {
      const auto roots = Fed(document).Roots();
      volumes[i] = roots.size() == 1 ? Volume(roots[0].Shape()) : -1.0;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const double volume : volumes) EXPECT_NEAR(volume, 24.0, 1e-9);
}

TEST(INVModelGBRepProvider, WithoutACISDataEachFeedLogsAndGivesNothing) {
  Writer::Part part = BlockPart();
  part.acis.clear();
  const auto document = Parse(part, "empty.ipt");
  ASSERT_TRUE(document);
  INVTest_LogCapture log;
  EXPECT_TRUE(Fed(document).Roots().empty());
  EXPECT_TRUE(Fed(document).Roots().empty());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"4 Cannot load ACIS data", "4 Cannot load ACIS data"}));

  // Damaged data (an unknown tag): the ACIS reader's reason, and an empty
  // representation.
  ACISTest_Writer acis;
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  acis.Begin("point").Head().Raw({0x7F}).End();
  part = BlockPart();
  part.acis = acis.Finish();
  const auto damaged = Parse(part, "damaged.ipt");
  ASSERT_TRUE(damaged);
  INVTest_LogCapture damagedLog;
  EXPECT_TRUE(Fed(damaged).Roots().empty());
  ASSERT_EQ(damagedLog.Lines().size(), 1u);
  EXPECT_NE(damagedLog.Lines()[0].find("ACIS data: "), std::string::npos) << damagedLog.Lines()[0];
}

}  // namespace
}  // namespace ferrox::internal
