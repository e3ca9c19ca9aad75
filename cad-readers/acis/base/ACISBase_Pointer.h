#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Standard_Handle.hxx>

namespace ferrox::internal {

class ACISBase_Entity;

// What a pointer field may name, by the class of the record it points to.
enum class ACISBase_PointerKind {
  Any,
  Attribute,  // a class whose name ends in "attrib"
  Body,
  Lump,
  Shell,
  Subshell,
  Wire,
  Face,
  Loop,
  LoopOrWire,
  Coedge,
  Edge,
  Vertex,
  Point,
  Transform,
  Surface,  // a class whose name ends in "-surface"
  Curve,    // a class whose name ends in "-curve"
  PCurve,
};

// Whether a record of the class may be named by a pointer of the kind: by
// the last name of the class's chain (a "tcoedge-coedge" is a coedge).
bool ACISBase_Accepts(ACISBase_PointerKind kind, const std::string& className);
const char* ACISBase_KindName(ACISBase_PointerKind kind);

// A pointer field of an entity: the stored entity number (−1 for none) and,
// once the model is completed, the entity it names.
struct ACISBase_Pointer {
  std::int32_t Number = -1;
  opencascade::handle<ACISBase_Entity> Target;

  bool IsNull() const noexcept { return Number < 0; }
};

struct ACISBase_PointerField {
  ACISBase_Pointer* Pointer;
  ACISBase_PointerKind Kind;
  const char* Name;
};

using ACISBase_PointerFields = std::vector<ACISBase_PointerField>;

}  // namespace ferrox::internal
