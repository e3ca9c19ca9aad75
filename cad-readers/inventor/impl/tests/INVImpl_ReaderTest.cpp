// Inventor parts through the kit's public INV_Reader, which loads
// libFerroxINV.so from beside libFerroxCore.so: the part and its lazily
// read B-rep, the part material, the refusals the reader logs, the errors
// that pass as kit exceptions, and no document kept from an earlier read.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "impl/INVImpl_Reader.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;
using Bytes = Writer::Bytes;

std::string Save(const Bytes& bytes, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Body 19 a 4 × 3 × 2 cm block with a through hole of diameter 1 cm, whose
// top face (2) is red, body 23 a hidden 1 cm cube, and a history copy of
// body 19.
Writer::Part BlockPart(bool damaged = false) {
  ACISTest_Writer acis;
  acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  acis.Box(23, {11, 12, 13, 14, 15, 16}, 1, 1, 1);
  if (damaged) acis.Begin("point").Head().Raw({0x7F}).End();
  acis.History();
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 8, 8, 8);
  Writer::Part part;
  Writer::Body block;
  block.id = 19;
  block.staticEntryId = 2;
  block.faces.push_back({2, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  Writer::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  cube.visible = 0;
  part.bodies = {block, cube};
  part.acis = acis.Finish();
  return part;
}

ModelData_Part OnlyPart(const ModelData_Model& model) {
  ModelData_Model::ElementIterator it(model);
  EXPECT_TRUE(it.HasNext());
  if (!it.HasNext()) return {};
  const ModelData_Part part(it.Next());
  EXPECT_FALSE(it.HasNext());
  return part;
}

TEST(INVImplReader, PartThroughThePublicReader) {
  const std::string path = Save(Writer::Write(BlockPart()), "block.ipt");
  INVTest_LogCapture log;
  INV_ReaderParameters parameters;
  parameters.SetDelayedConversion(true);
  parameters.SetLengthUnit(Base_LU_Centimeters);
  INV_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  EXPECT_EQ(model.LengthUnit(), Base_LU_Centimeters);
  const ModelData_Part part = OnlyPart(model);
  ASSERT_FALSE(part.IsNull());
  EXPECT_EQ(part.Name(), Base_UTF16String("block"));
  const ModelData_Appearance appearance = part.Appearance();
  ASSERT_TRUE(appearance.HasMaterial());
  const ModelData_Material material = appearance.Material();
  EXPECT_FLOAT_EQ(material.AmbientColor().R(), 0.2f);
  EXPECT_FLOAT_EQ(material.DiffuseColor().R(), 0.8f);
  EXPECT_FLOAT_EQ(material.SpecularColor().R(), 1.0f);
  EXPECT_FLOAT_EQ(material.EmissionColor().R(), 0.0f);
  EXPECT_FLOAT_EQ(material.Shininess(), 20.0f);

  const ModelData_BRepRepresentation representation = part.BRepRepresentation();
  ASSERT_FALSE(representation.IsNull());
  EXPECT_TRUE(representation.Impl().lazy.HasPending());  // not read yet
  EXPECT_TRUE(log.Lines().empty());
  const std::vector<ModelData_Shape> roots = representation.Roots();
  ASSERT_EQ(roots.size(), 1u);
  const TopoDS_Shape solid = roots[0].Shape();
  EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
  GProp_GProps props;
  BRepGProp::VolumeProperties(solid, props);
  EXPECT_NEAR(props.Mass(), 24.0 - std::acos(-1.0) / 2, 22.429204 * 1e-7);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(solid, TopAbs_FACE, faces);
  EXPECT_EQ(faces.Extent(), 7);
  int red = 0;
  for (int i = 1; i <= faces.Extent(); ++i) {
    const ModelData_Appearance face = representation.Appearance(faces(i));
    if (face.HasMaterial() && face.Material().DiffuseColor().R() > 0.85f) ++red;
  }
  EXPECT_EQ(red, 1);
  EXPECT_DOUBLE_EQ(reader.Parameters().LengthUnitFactor(), 10.0);
}

TEST(INVImplReader, DamagedACISDataIsFoundOnlyWhenTheShapesAreAskedFor) {
  const std::string path = Save(Writer::Write(BlockPart(true)), "damaged.ipt");
  INVTest_LogCapture log;
  INV_ReaderParameters parameters;
  parameters.SetDelayedConversion(true);
  INV_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(OnlyPart(model).BRepRepresentation().Roots().empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("4 ACIS data: unknown tag 0x7f", 0), 0u) << log.Lines()[0];
}

TEST(INVImplReader, RefusedFilesAreLoggedOrThrownAsKitErrors) {
  const std::string text = Save(Bytes(600, 'x'), "part.ipt");
  const std::string other = Save(Writer::Write(BlockPart()), "part.txt");
  const struct {
    std::string path;
    std::string line;
  } logged[] = {
      {text, "4 Failed to parse file " + text +
                 " due to: Cannot open the document's compound file: Wrong file format"},
      {other, "4 Failed to parse file " + other +
                  " due to: Unsupported file type '.txt': Inventor documents are .ipt or .iam"},
  };
  for (const auto& c : logged) {
    INVTest_LogCapture log;
    INV_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(c.path.c_str())));
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model));
    EXPECT_TRUE(model.IsEmpty());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
  // An empty file: the compound file's own error, as a kit exception.
  INV_Reader reader;
  EXPECT_THROW(reader.ReadFile(Base_UTF16String(Save({}, "empty.ipt").c_str())), Base_Exception);
}

TEST(INVImplReader, AFailedReadDropsTheEarlierDocument) {
  INVImpl_Reader reader;
  EXPECT_EQ(reader.GetRepresentations(), 1u);
  EXPECT_DOUBLE_EQ(reader.GetReadPhaseScale(), 20.0);
  ModelData_Model model;
  EXPECT_FALSE(reader.Transfer(model));  // nothing read yet
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(Save(Writer::Write(BlockPart()), "first.IPT").c_str())));
  EXPECT_TRUE(reader.Transfer(model));
  INVTest_LogCapture log;
  EXPECT_FALSE(reader.ReadFile(Base_UTF16String(Save(Bytes(600, 'x'), "second.ipt").c_str())));
  ModelData_Model again;
  EXPECT_FALSE(reader.Transfer(again));
  EXPECT_TRUE(again.IsEmpty());
}

}  // namespace
}  // namespace ferrox::internal
