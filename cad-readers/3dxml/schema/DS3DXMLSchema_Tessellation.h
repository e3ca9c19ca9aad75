#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/container/deque.hpp>
#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"
#include "schema/DS3DXMLSchema_RGBAColor.h"

namespace ferrox::internal {

// The tessellated geometry of one XML representation entry
// ("XMLRepresentation"): a tree of bags and polygonal representations.
// It is the file root of its entry, which a representation reference links
// to; it is not a document entity, so the document visitors never walk it.

struct DS3DXMLSchema_TessPoint {
  double x = 0, y = 0, z = 0;
};

// Grows in blocks, so a long vertex list never moves the points already
// read; an empty one allocates nothing.
using DS3DXMLSchema_TessPoints = boost::container::deque<DS3DXMLSchema_TessPoint>;

// One face: index groups into the vertex buffer, and its own colour.
struct DS3DXMLSchema_TessFace {
  using Groups = std::vector<std::vector<std::int32_t>>;
  Groups triangles;  // each group appended as it stands
  Groups strips;
  Groups fans;
  std::optional<DS3DXMLSchema_RGBAColor> color;
};

// A polygonal representation ("PolygonalRepType"): its vertex buffer, its
// first face set, whether it carries an edge set, and its colour. Levels of
// detail are only counted: they are never converted.
struct DS3DXMLSchema_TessPolygonalRep {
  bool hasVertexBuffer = false;
  DS3DXMLSchema_TessPoints positions;
  bool hasFaces = false;
  std::vector<DS3DXMLSchema_TessFace> faces;
  bool hasEdges = false;
  std::size_t levelsOfDetail = 0;
  std::size_t facesInLevelsOfDetail = 0;
  std::optional<DS3DXMLSchema_RGBAColor> color;
};

// A node of the tree: a bag ("BagRepType") of further nodes, or a polygonal
// representation. XML bags carry no placement of their own.
struct DS3DXMLSchema_TessNode {
  enum class Kind { Bag, PolygonalRep };
  Kind kind = Kind::Bag;
  std::vector<DS3DXMLSchema_TessNode> members;  // a bag's
  DS3DXMLSchema_TessPolygonalRep polygonalRep;  // a polygonal representation's
};

class DS3DXMLSchema_Tessellation : public Base_HandledObject {
public:
  using Handle = boost::intrusive_ptr<const DS3DXMLSchema_Tessellation>;

  // The first known child of the entry's root element; none when it had none.
  std::optional<DS3DXMLSchema_TessNode> root;
};

}  // namespace ferrox::internal
