#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_BRepRepresentationImpl.h"
#include "kit/ModelData/ModelData_Representation.h"
#include "kit/ModelData/ModelData_Shape.h"

namespace ferrox {

// A part's boundary representation: OpenCASCADE shapes (one root per body)
// with names and sub-shape appearances. Content may come from providers,
// fed on first need: by the accessors of the content (not by IsNull or
// Providers).
class FERROX_EXPORT ModelData_BRepRepresentation : public ModelData_Representation {
public:
  using Provider = ModelData_BRepRepresentationImpl::Provider;

  // A new, empty representation.
  static ModelData_BRepRepresentation Create();
  ModelData_BRepRepresentation() noexcept = default;
  // The representation itself, or empty when it is another kind.
  explicit ModelData_BRepRepresentation(const ModelData_BaseObject& object) noexcept;

  void AddProvider(const boost::intrusive_ptr<Provider>& provider);
  // Feeds what providers have not fed yet (the accessors below call it).
  void Feed() const;

  ModelData_Shape Add(const TopoDS_Shape& shape);
  std::vector<ModelData_Shape> Roots() const;
  void SetName(const TopoDS_Shape& shape, const Base_UTF16String& name);
  Base_UTF16String Name(const TopoDS_Shape& shape) const;
  void SetAppearance(const TopoDS_Shape& subshape, const ModelData_Appearance& appearance);
  ModelData_Appearance Appearance(const TopoDS_Shape& subshape) const;

  using ModelData_BaseObject::Name;
  using ModelData_BaseObject::SetName;

  ModelData_BRepRepresentationImpl& Impl() const noexcept { return *ImplAs<ModelData_BRepRepresentationImpl>(); }
};

}  // namespace ferrox
