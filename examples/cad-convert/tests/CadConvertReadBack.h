#pragma once
// What OpenCASCADE and the Khronos validator read of cad-convert's mesh
// outputs: the JSON chunk of a GLB, the triangle count and bounding box of a
// GLB (metres, Z up), an OBJ and an STL file, and the validator's report.
#include <BRep_Tool.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafReader.hxx>
#include <RWObj_CafReader.hxx>
#include <RWStl.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CadConvertRun.h"

namespace ferrox_cad_convert_test {

// The JSON chunk of a GLB file.
inline nlohmann::json GlbJson(const std::string& path) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 20) return {};
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  if (20 + static_cast<std::size_t>(length) > bytes.size()) return {};
  return nlohmann::json::parse(bytes.substr(20, length));
}

struct MeshContent {
  bool read = false;
  std::size_t triangles = 0;
  double min[3] = {1e300, 1e300, 1e300};
  double max[3] = {-1e300, -1e300, -1e300};

  void Add(const gp_Pnt& point) {
    const double xyz[3] = {point.X(), point.Y(), point.Z()};
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], xyz[k]);
      max[k] = std::max(max[k], xyz[k]);
    }
  }
};

// The triangulations of a shape's faces, placed.
inline void AddFaces(const TopoDS_Shape& shape, MeshContent& content) {
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation =
        BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (triangulation.IsNull()) continue;
    content.triangles += static_cast<std::size_t>(triangulation->NbTriangles());
    for (int i = 1; i <= triangulation->NbNodes(); ++i) {
      content.Add(triangulation->Node(i).Transformed(location.Transformation()));
    }
  }
}

// A GLB as OpenCASCADE's glTF reader gives it: metres, turned to Z up.
inline MeshContent ReadGlb(const std::string& path) {
  MeshContent content;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWGltf_CafReader reader;
  reader.SetSystemLengthUnit(1.0);
  reader.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  reader.SetDocument(document);
  content.read = reader.Perform(path.c_str(), Message_ProgressRange());
  AddFaces(reader.SingleShape(), content);
  document->Close();
  return content;
}

// An OBJ file's numbers as they stand.
inline MeshContent ReadObj(const std::string& path) {
  MeshContent content;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWObj_CafReader reader;
  reader.SetDocument(document);
  content.read = reader.Perform(path.c_str(), Message_ProgressRange());
  AddFaces(reader.SingleShape(), content);
  document->Close();
  return content;
}

inline MeshContent ReadStl(const std::string& path) {
  MeshContent content;
  const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(path.c_str(), Message_ProgressRange());
  content.read = !mesh.IsNull();
  if (content.read) {
    content.triangles = static_cast<std::size_t>(mesh->NbTriangles());
    for (int i = 1; i <= mesh->NbNodes(); ++i) content.Add(mesh->Node(i));
  }
  return content;
}

// The Khronos validator's report of a glTF file ("errors 0, ..." when clean).
inline std::string Validate(const std::string& path) {
  const std::string command = "NODE_PATH='" FERROX_NODE_MODULES "' node '" FERROX_GLTF_VALIDATOR "' '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "no validator";
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  return text;
}

#ifdef FERROX_FLATTEN_GLB
// Tests that flatten GLB files define FERROX_FLATTEN_GLB (the script's path).
// A glTF file's triangles in world space as glTF-Transform reads them: each
// with its material's base colour factor (none without material) and its
// three corners. `failed` holds the reader's complaint, if any.
struct FlatTriangle {
  std::optional<std::array<double, 4>> colour;
  std::array<std::array<double, 3>, 3> corners;
};
struct FlatGlb {
  std::vector<FlatTriangle> triangles;
  std::string failed;
};

inline FlatGlb FlattenGlb(const std::string& path) {
  const std::string command = "NODE_PATH='" FERROX_NODE_MODULES "' node '" FERROX_FLATTEN_GLB "' '" + path + "'";
  FlatGlb result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    result.failed = "cannot run node";
    return result;
  }
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    FlatTriangle triangle;
    if (first == "none") {
    } else if (first == "failed" || first == "mode") {
      result.failed += line + "\n";
      continue;
    } else {
      std::array<double, 4> colour{};
      colour[0] = std::stod(first);
      words >> colour[1] >> colour[2] >> colour[3];
      triangle.colour = colour;
    }
    for (auto& corner : triangle.corners) words >> corner[0] >> corner[1] >> corner[2];
    if (!words) {
      result.failed += "unreadable line: " + line + "\n";
      continue;
    }
    result.triangles.push_back(triangle);
  }
  return result;
}
#endif  // FERROX_FLATTEN_GLB

}  // namespace ferrox_cad_convert_test
