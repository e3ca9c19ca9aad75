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

  struct Face {
    std::string Triangles;  // attribute texts as written
    std::string Strips;
    std::string Fans;
    std::optional<Color> Colour;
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
  // "a b c ..." of the integers.
  static std::string Indices(const std::vector<int>& indices);

  // The bench: a root "Bench" holding two instances of the assembly
  // "Wheel" (parts "Hub", 64 triangles in two fans and a strip with a grey
  // representation colour, and "Tyre", 192 + 96 triangles in two coloured
  // faces, with edges and a level of detail) and three of "Bolt" (part
  // "BoltRep", a cube of 12 triangles, and a "TECHREP" representation),
  // placed and coloured as the end-to-end tests expect; plus an edges-only
  // and a binary-CGR representation, a thumbnail and an unknown element.
  static std::vector<DS3DXMLTest_ZipWriter::Entry> Bench(bool stored = false, bool zip64 = false);
};

}  // namespace ferrox::testing
