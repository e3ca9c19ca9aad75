/*
 * Keeps records of copied surfaces in the order added and finds those of one original by a linear
 * scan.
 */
#include "kit/Generator/Base_Binder.h"

namespace ferrox::internal {

void Base_Binder::AddSurfaceCopy(const Handle(Geom_Surface)& original, const Handle(Geom_Surface)& copy,
                                 const TopoDS_Face& face) {
  mySurfaceCopies.push_back({original, copy, face});
}

std::vector<Handle(Geom_Surface)> Base_Binder::CopiesOf(const Handle(Geom_Surface)& original) const {
  std::vector<Handle(Geom_Surface)> copies;
  for (const SurfaceCopy& record : mySurfaceCopies) {
    // Handles compare by address, so an equal but separate surface does not match.
    if (record.Original == original) copies.push_back(record.Copy);
  }
  return copies;
}

}  // namespace ferrox::internal
