/*
 * Defines the shell's run-time type and name, and lists its references to neighbours, contents and
 * the owning lump.
 */
#include "ACISTopo_Shell.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Shell, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Shell::kClassName = "shell";

// Subshell and Wire are listed here although the shell's Accept follows only Face.
void ACISTopo_Shell::Pointers(ACISBase_PointerFields& fields) {
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Next, ACISBase_PointerKind::Shell, "next"});
  fields.push_back({&Subshell, ACISBase_PointerKind::Subshell, "subshell"});
  fields.push_back({&Face, ACISBase_PointerKind::Face, "face"});
  fields.push_back({&Wire, ACISBase_PointerKind::Wire, "wire"});
  fields.push_back({&Lump, ACISBase_PointerKind::Lump, "lump"});
}

}  // namespace ferrox::internal
