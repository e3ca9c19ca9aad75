#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/DS3DXMLTest_ZipWriter.h"

namespace ferrox::testing {

// The documents of 3DXML archives the tests write: manifest, model file,
// XML representation entries, and the bench archive of the end-to-end
// tests.
class DS3DXMLTest_Documents {
public:
  using Point = std::array<double, 3>;
  using Color = std::array<float, 4>;
  using Triangle = std::array<Point, 3>;

  struct Face {
    std::string Triangles;  // attribute texts as written
    std::string Strips;
    std::string Fans;
    std::optional<Color> Colour;
    std::string Material;  // the link text of its material application
  };

  static std::string Manifest(const std::string& root = "Bench.3dxml");
  // A model file around the given elements (product structure, default
  // view, ...).
  static std::string Model(const std::string& body, const std::string& version = "4.2");
  // An XML representation entry whose root element holds the given text.
  static std::string Representation(const std::string& body);
  // A bag element around the given members.
  static std::string Bag(const std::string& members);
  // A polygonal representation with its vertex buffer, one face set, and
  // further children (edges, levels of detail) as written.
  static std::string PolygonalRep(const std::vector<Point>& positions, const std::vector<Face>& faces,
                                  const std::optional<Color>& colour = std::nullopt, const std::string& extra = "");
  // A surface-attributes element with an RGBA colour.
  static std::string SurfaceAttributes(const Color& colour);
  // A model file holding the material reference "Steel" (id 1) with the
  // named material reference (id 2) that surface attributes link to, its
  // rendering domain instance (id 3) and the domain (id 4) whose rendering
  // feature is the Osm entry's.
  static std::string SteelMaterials(const std::string& osmEntry = "Steel_Rendering.osm");
  // An Osm entry with one rendering feature: ambient (0.1, 0.2, 0.3),
  // diffuse (0.4, 0.5, 0.6), specular (0.7, 0.8, 0.9), emissive (0, 0.25, 0.5),
  // coefficients 0.25, 0.5, 0.75 and 1.
  static std::string SteelRendering();
  // "a b c ..." of the integers.
  static std::string Indices(const std::vector<int>& indices);

  // The bench: a root "Bench" holding two instances of the assembly
  // "Wheel" (parts "Hub", 64 triangles in two fans and a strip with a grey
  // representation colour, and "Tyre", 192 + 96 triangles in two coloured
  // faces, with edges and a level of detail) and three of "Bolt" (part
  // "BoltRep", a cube of 12 triangles, and a "TECHREP" representation),
  // placed and coloured as the end-to-end tests expect; plus an edges-only
  // and a binary-CGR representation, a thumbnail and an unknown element.
  // The bolt's face applies the material "Steel" of "CATMaterialRef.3dxml",
  // an entry written after the bolt's, whose domain's rendering feature is
  // that of "Steel_Rendering.osm"; neither changes a colour.
  static std::vector<DS3DXMLTest_ZipWriter::Entry> Bench(bool stored = false, bool zip64 = false);
  // The triangles the bench writes for a face of one of its parts, in the
  // part's own coordinates: "Hub" face 0 (its fans and strip expanded),
  // "Tyre" faces 0 (the tread) and 1 (the side), "BoltRep" face 0; none for
  // any other.
  static std::vector<Triangle> BenchTriangles(const std::string& part, int face);
};

}  // namespace ferrox::testing
