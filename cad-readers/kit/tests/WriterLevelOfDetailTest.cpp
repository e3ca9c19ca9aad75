// The mesh writers take, per part, the polygonal representation that
// PreferredLOD selects, the finest of several; with none selected, or by
// default, the finest the part has.
#include <gtest/gtest.h>

#include <Message_ProgressRange.hxx>
#include <RWStl.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/OBJ_Writer.h"
#include "kit/Exchange/STL_Writer.h"
#include "kit/Exchange/X3D_Writer.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox_writer_lod_test {

using namespace ferrox;

// A square of n triangles (a fan about its first corner) at the given level.
ModelData_PolyRepresentation Level(unsigned level, std::uint32_t triangles) {
  ModelData_IndexedTriangleSet::Floats points = {0, 0, 0};
  ModelData_IndexedTriangleSet::Indices indices;
  for (std::uint32_t i = 0; i <= triangles; ++i) {
    const double angle = 1.5 * i / triangles;
    points.insert(points.end(), {static_cast<float>(10 * std::cos(angle)), static_cast<float>(10 * std::sin(angle)), 0});
  }
  for (std::uint32_t i = 0; i < triangles; ++i) indices.insert(indices.end(), {0, i + 1, i + 2});
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create(level);
  poly.Add(ModelData_IndexedTriangleSet(std::move(points), {}, std::move(indices)));
  return poly;
}

std::string Text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The triangles of a written file: STL's count, OBJ's face lines, the GLB's
// index accessor count over three (one primitive), X3D's corners over three.
std::size_t Triangles(const std::string& path) {
  const std::string extension = path.substr(path.rfind('.') + 1);
  if (extension == "stl") {
    const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(path.c_str(), Message_ProgressRange());
    return mesh.IsNull() ? 0 : static_cast<std::size_t>(mesh->NbTriangles());
  }
  const std::string text = Text(path);
  std::size_t count = 0;
  if (extension == "obj") {
    for (std::size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) ++count;
    return count;
  }
  const std::string key = extension == "x3d" ? "vertexCount='" : "\"indices\"";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  if (extension == "x3d") return std::stoul(text.substr(at + key.size())) / 3;
  // The accessor the primitive's indices name: "count" of accessors[i].
  const std::size_t index = std::stoul(text.substr(text.find(':', at) + 1));
  std::size_t accessor = text.find("\"accessors\"");
  for (std::size_t i = 0; i <= index; ++i) accessor = text.find("\"count\"", accessor + 1);
  return std::stoul(text.substr(text.find(':', accessor) + 1)) / 3;
}

TEST(FerroxWriterLevelOfDetail, EachWriterTakesTheSelectedLevelOrTheFinest) {
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / ("ferroxWriterLod-" + std::to_string(::getpid()));
  boost::filesystem::create_directories(folder);
  ModelData_Part part = ModelData_Part::Create("Disc");
  part.AddRepresentation(Level(ModelData_RM_CoarsePoly, 2));
  part.AddRepresentation(Level(ModelData_RM_MediumPoly, 4));
  part.AddRepresentation(Level(ModelData_RM_FinePoly, 8));
  ModelData_Model model;
  model.AddRoot(part);

  const struct {
    unsigned mask;  // 0: the writer's default
    std::size_t triangles;
  } cases[] = {
      {0, 8},
      {ModelData_RM_CoarsePoly, 2},
      {ModelData_RM_MediumPoly, 4},
      {ModelData_RM_CoarsePoly | ModelData_RM_MediumPoly, 4},  // the finest of those selected
      {ModelData_RM_Poly, 8},
      {ModelData_RM_BRep, 8},  // no polygonal level selected: the finest
  };
  for (const auto& c : cases) {
    const std::string stem = (folder / ("lod" + std::to_string(c.mask))).native();
    GLTF_Writer glb;
    OBJ_Writer obj;
    STL_Writer stl;
    X3D_Writer x3d;
    if (c.mask != 0) {
      glb.Parameters().SetPreferredLOD(c.mask);
      obj.Parameters().SetPreferredLOD(c.mask);
      stl.Parameters().SetPreferredLOD(c.mask);
      x3d.Parameters().SetPreferredLOD(c.mask);
    }
    const struct {
      Base_Writer* writer;
      std::string path;
    } writers[] = {{&glb, stem + ".glb"}, {&obj, stem + ".obj"}, {&stl, stem + ".stl"}, {&x3d, stem + ".x3d"}};
    for (const auto& w : writers) {
      ASSERT_TRUE(w.writer->Transfer(model));
      ASSERT_TRUE(w.writer->WriteFile(Base_UTF16String(w.path))) << w.path;
      EXPECT_EQ(Triangles(w.path), c.triangles) << w.path;
    }
  }
  boost::filesystem::remove_all(folder);
}

}  // namespace ferrox_writer_lod_test
