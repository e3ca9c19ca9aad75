#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"
#include "kit/ModelData/ModelData_Transformation.h"

namespace ferrox {

// A placed use of a part or an assembly (its reference) in an assembly or
// as a root.
class FERROX_EXPORT ModelData_Instance : public ModelData_SceneGraphElement {
public:
  class FERROX_EXPORT Impl : public ModelData_SceneGraphElement::Impl {
  public:
    int TypeId() const noexcept override;
    mutable std::mutex mutex;
    ModelData_SceneGraphElement reference;
    ModelData_Transformation transformation;
  };

  static ModelData_Instance Create(const ModelData_SceneGraphElement& reference,
                                   const ModelData_Transformation& transformation = ModelData_Transformation(),
                                   const Base_UTF16String& name = Base_UTF16String());
  ModelData_Instance() noexcept = default;
  explicit ModelData_Instance(const ModelData_BaseObject& object) noexcept;

  ModelData_SceneGraphElement Reference() const;
  void SetReference(const ModelData_SceneGraphElement& reference);
  ModelData_Transformation Transformation() const;
  void SetTransformation(const ModelData_Transformation& transformation);

  Impl& InstanceImpl() const noexcept { return *ImplAs<Impl>(); }
};

}  // namespace ferrox
