#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_PMICamera.h"
#include "kit/ModelData/ModelData_PMIGraphicalElement.h"

namespace ferrox {

// A saved view of a part's PMI: a camera, a name (ModelData_BaseObject) and
// the graphical elements it shows, in the order added.
class FERROX_EXPORT ModelData_PMISavedView : public ModelData_BaseObject {
public:
  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    explicit Impl(const ModelData_PMICamera& camera) : camera(camera) {}
    int TypeId() const noexcept override;
    const ModelData_PMICamera camera;
    std::vector<ModelData_PMIGraphicalElement> elements;
  };

  ModelData_PMISavedView() noexcept = default;
  // A new view.
  ModelData_PMISavedView(const ModelData_PMICamera& camera, const Base_UTF16String& name);
  explicit ModelData_PMISavedView(const ModelData_BaseObject& object) noexcept;

  // An empty element (one of a PMI data that shows nothing) is ignored.
  void AddGraphicalElement(const ModelData_PMIGraphicalElement& element);

  // A default camera and no elements for an empty handle.
  ModelData_PMICamera Camera() const;
  std::vector<ModelData_PMIGraphicalElement> GraphicalElements() const;
};

}  // namespace ferrox
