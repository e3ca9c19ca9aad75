#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_Export.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GeneratorImplV2.h"

namespace ferrox {

// Algorithms on faces built by a generator.
class FERROX_EXPORT Algo_Face {
public:
  // Records in the surface entity's binder that the face (built for the face
  // entity) carries a copy of the surface, so that later users of the
  // original find the face's own surface. A null binder records nothing.
  static void CopySurface(const TopoDS_Face& face, const boost::intrusive_ptr<internal::Base_Binder>& binder,
                          const Handle(Geom_Surface)& original, const Handle(Geom_Surface)& copy,
                          const internal::Base_HandledEntity& faceEntity);
};

}  // namespace ferrox
