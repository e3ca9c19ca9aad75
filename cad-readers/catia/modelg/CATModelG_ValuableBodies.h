#pragma once

#include <vector>

#include "model/CATBase_Models.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {

namespace CATModelG_Helper {

// Whether a body is worth converting, with the part's size limit L. A body
// with its box is kept when each extent (max - min, in single precision) is
// below L; an extent that is not a number counts as below. Without a box
// the body's links decide: none, no; two or more, yes; one that is null or
// not a shell, yes; one shell with other than one or three links, yes;
// otherwise the shell's faces, yes at the first face whose first surface is
// missing or not a plane, no when they all lie on planes (or there are no
// faces). Construction planes and single flat faces are thus left out.
bool IsBodyValuable(const CATSchema_Body* body, double sizeLimit);

// Whether a part marks no body visible and has no display mesh either: its
// see-body list names no body and its tessellation holds no triangle. Such
// a part shows nothing of its own, so its latest solids stand in.
bool NoBodyMarkedVisible(const CATBase_PartModel& part);

// The part's bodies that hold a volume and share no face with a body of a
// larger id (a later modelling state of the same solid), by id.
std::vector<const CATSchema_Body*> LatestSolidBodies(const CATBase_PartModel& part);

// The part's visible bodies that are valuable under its size limit, in the
// part's order; for a part that marks no body visible and has no display
// mesh, its latest solid bodies that are valuable.
std::vector<const CATSchema_Body*> GetValuableBodies(const CATBase_PartModel& part);

// The size limit and the tolerance of a part: the second and third value of
// its geometry stream's header.
inline double SizeLimit(const CATBase_PartModel& part) { return part.headerValues[1]; }
inline double Tolerance(const CATBase_PartModel& part) { return part.headerValues[2]; }

} // namespace CATModelG_Helper

} // namespace ferrox::internal
