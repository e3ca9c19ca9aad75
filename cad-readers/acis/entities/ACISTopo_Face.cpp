/*
 * Defines the face's run-time type and name, and lists its references down to loop and surface and
 * up to its shell.
 */
#include "ACISTopo_Face.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Face, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Face::kClassName = "face";

void ACISTopo_Face::Pointers(ACISBase_PointerFields& fields) {
  ACISBase_Entity::Pointers(fields);
  // A face refers to its own kind here, which is what makes the chain of faces.
  fields.push_back({&Next, ACISBase_PointerKind::Face, "next"});
  fields.push_back({&Loop, ACISBase_PointerKind::Loop, "loop"});
  fields.push_back({&Shell, ACISBase_PointerKind::Shell, "shell"});
  fields.push_back({&Subshell, ACISBase_PointerKind::Subshell, "subshell"});
  fields.push_back({&Surface, ACISBase_PointerKind::Surface, "surface"});
}

}  // namespace ferrox::internal
