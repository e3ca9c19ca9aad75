#pragma once

#include <string>

#include "ACISRM_RecordCursor.h"
#include "ACISRM_SubtypeReader.h"
#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// Makes the entity of one record of a class the reader reads (body, lump,
// shell, face, loop, coedge, edge, vertex, point, transform, the plane,
// cone, sphere, torus and spline surfaces, the straight, ellipse and
// intcurve curves, pcurve), its fields read in the format's order after the
// record's head; null for any other class.
class ACISRM_RecordParser {
public:
  static opencascade::handle<ACISBase_Entity> Parse(const std::string& className, ACISRM_RecordCursor& cursor,
                                                    ACISRM_SubtypeReader& subtypes);
};

}  // namespace ferrox::internal
