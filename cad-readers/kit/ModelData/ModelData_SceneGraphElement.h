#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"

namespace ferrox {

// The base of parts, assemblies and instances: a name and an appearance, and
// the walk of the structure below it.
class FERROX_EXPORT ModelData_SceneGraphElement : public ModelData_BaseObject {
public:
  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    ~Impl() override;
    ModelData_Appearance Appearance() const;
    void SetAppearance(const ModelData_Appearance& appearance);

  private:
    mutable std::mutex myMutex;
    ModelData_Appearance myAppearance;
  };

  ModelData_SceneGraphElement() noexcept = default;
  // The element itself (part, assembly or instance), or empty.
  explicit ModelData_SceneGraphElement(const ModelData_BaseObject& object) noexcept;

  ModelData_Appearance Appearance() const;
  void SetAppearance(const ModelData_Appearance& appearance);

  // Walks this element and what it holds (ModelData_ElementVisitor).
  void Accept(ModelData_ElementVisitor& visitor) const;

protected:
  using ModelData_BaseObject::ModelData_BaseObject;
};

}  // namespace ferrox
