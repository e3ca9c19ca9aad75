#pragma once

#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_LazyContent.h"

namespace ferrox {

class ModelData_BRepRepresentation;

// The content of a B-rep representation: root shapes (bodies), names of
// shapes, and appearances of sub-shapes, keyed by shape identity.
class FERROX_EXPORT ModelData_BRepRepresentationImpl : public ModelData_BaseObject::Impl {
public:
  // Adds content to the representation when it is first needed.
  class FERROX_EXPORT Provider : public Base_HandledObject {
  public:
    ~Provider() override;
    virtual void Feed(ModelData_BRepRepresentation& representation) = 0;
    virtual void Feed(ModelData_BRepRepresentation& representation, const Base_ProgressStatus& status);
  };

  int TypeId() const noexcept override;

  ModelData_LazyContent<Provider> lazy;
  std::vector<TopoDS_Shape> roots;
  NCollection_DataMap<TopoDS_Shape, Base_UTF16String, TopTools_ShapeMapHasher> names;
  NCollection_DataMap<TopoDS_Shape, ModelData_Appearance, TopTools_ShapeMapHasher> appearances;
};

}  // namespace ferrox
