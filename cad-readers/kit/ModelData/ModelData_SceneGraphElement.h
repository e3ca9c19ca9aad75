#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_PropertyTable.h"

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
    std::vector<ModelData_PropertyTable> Properties() const;
    void AddProperties(const ModelData_PropertyTable& table);
    std::vector<ModelData_PMITable> PMI() const;
    void AddPMI(const ModelData_PMITable& table);

  private:
    mutable std::mutex myMutex;
    ModelData_Appearance myAppearance;
    std::vector<ModelData_PropertyTable> myProperties;
    std::vector<ModelData_PMITable> myPMI;
  };

  ModelData_SceneGraphElement() noexcept = default;
  // The element itself (part, assembly or instance), or empty.
  explicit ModelData_SceneGraphElement(const ModelData_BaseObject& object) noexcept;

  ModelData_Appearance Appearance() const;
  void SetAppearance(const ModelData_Appearance& appearance);

  // Property tables, in the order added. A part's tables are fed under the
  // part's lock, one at a time with its representations. Properties does
  // not feed them.
  void AddProperties(const ModelData_PropertyTable& table);
  std::vector<ModelData_PropertyTable> Properties() const;

  // PMI tables, in the order added, fed like the property tables; PMI does
  // not feed them.
  void AddPMI(const ModelData_PMITable& table);
  std::vector<ModelData_PMITable> PMI() const;

  // Walks this element and what it holds (ModelData_ElementVisitor).
  void Accept(ModelData_ElementVisitor& visitor) const;

protected:
  using ModelData_BaseObject::ModelData_BaseObject;
};

}  // namespace ferrox
