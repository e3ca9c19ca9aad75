/*
 * Forwards the original surface, its copy and the face to the binder's AddSurfaceCopy, once a
 * binder is known to exist.
 */
#include "kit/Algo/Algo_Face.h"

namespace ferrox {

void Algo_Face::CopySurface(const TopoDS_Face& face, const boost::intrusive_ptr<internal::Base_Binder>& binder,
                            const Handle(Geom_Surface)& original, const Handle(Geom_Surface)& copy,
                            const internal::Base_HandledEntity&) {
  if (binder) binder->AddSurfaceCopy(original, copy, face);
}

}  // namespace ferrox
