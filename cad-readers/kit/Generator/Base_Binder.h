#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

// What a generator records for one pasted entity beside its result: the
// surfaces that faces built on it carry as copies of the entity's own
// surface (original, copy and face, in the order recorded). The
// generator hands the entity's binder back with every paste of it.
class FERROX_EXPORT Base_Binder : public Base_HandledObject {
public:
  struct SurfaceCopy {
    Handle(Geom_Surface) Original;
    Handle(Geom_Surface) Copy;
    TopoDS_Face Face;
  };

  void AddSurfaceCopy(const Handle(Geom_Surface)& original, const Handle(Geom_Surface)& copy, const TopoDS_Face& face);
  const std::vector<SurfaceCopy>& SurfaceCopies() const noexcept { return mySurfaceCopies; }
  // The copies of one original surface, in the order recorded.
  std::vector<Handle(Geom_Surface)> CopiesOf(const Handle(Geom_Surface)& original) const;

private:
  std::vector<SurfaceCopy> mySurfaceCopies;
};

}  // namespace ferrox::internal
