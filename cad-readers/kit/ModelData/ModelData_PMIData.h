#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_PMIGraphicalElement.h"
#include "kit/ModelData/ModelData_PMIType.h"

namespace ferrox {

// One PMI element of a part: its kind, its name (ModelData_BaseObject) and
// its graphical element. An empty handle is the "nothing to show" result of
// a converter: IsEmpty, with an empty graphical element.
class FERROX_EXPORT ModelData_PMIData : public ModelData_BaseObject {
public:
  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    explicit Impl(const ModelData_PMIGraphicalElement& element) : element(element) {}
    int TypeId() const noexcept override;
    const ModelData_PMIGraphicalElement element;
    ModelData_PMIType type = ModelData_PMIT_Text;
  };

  ModelData_PMIData() noexcept = default;
  // A new PMI data of type text over the element; an empty element is
  // refused with a Base_Exception.
  explicit ModelData_PMIData(const ModelData_PMIGraphicalElement& element);
  explicit ModelData_PMIData(const ModelData_BaseObject& object) noexcept;

  bool IsEmpty() const noexcept { return IsNull(); }
  // Ignored on an empty handle.
  void SetType(ModelData_PMIType type);
  ModelData_PMIType Type() const noexcept;
  // Empty for an empty handle.
  ModelData_PMIGraphicalElement GraphicalElement() const;
};

}  // namespace ferrox
