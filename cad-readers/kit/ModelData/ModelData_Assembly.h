/*
 * Declares an assembly as a handle whose state, the instance list and its mutex, sits in a nested
 * Impl. A default-constructed assembly has no Impl and reads as having no instances; Create gives
 * one that can be filled.
 */
#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// A node of the product structure holding instances.
class FERROX_EXPORT ModelData_Assembly : public ModelData_SceneGraphElement {
public:
  class FERROX_EXPORT Impl : public ModelData_SceneGraphElement::Impl {
  public:
    int TypeId() const noexcept override;
    // Guards instances; code that reaches the vector directly must hold it. It is mutable so that
    // reading through a const Impl can lock too.
    mutable std::mutex mutex;
    std::vector<ModelData_Instance> instances;
  };

  static ModelData_Assembly Create(const Base_UTF16String& name = Base_UTF16String());
  ModelData_Assembly() noexcept = default;
  explicit ModelData_Assembly(const ModelData_BaseObject& object) noexcept;

  void AddInstance(const ModelData_Instance& instance);
  // A new instance of the element, added.
  ModelData_Instance AddInstance(const ModelData_SceneGraphElement& reference,
                                 const ModelData_Transformation& transformation,
                                 const Base_UTF16String& name = Base_UTF16String());
  // A snapshot: instances added later do not appear in it.
  std::vector<ModelData_Instance> Instances() const;
};

}  // namespace ferrox
