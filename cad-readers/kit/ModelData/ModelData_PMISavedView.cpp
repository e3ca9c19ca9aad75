/*
 * Keeps a camera and the graphical elements seen through it. The camera is fixed at construction,
 * while elements are appended later; reading an empty handle gives defaults, but adding to one
 * throws.
 */
#include "kit/ModelData/ModelData_PMISavedView.h"

#include "kit/Base/Base_Exception.h"

namespace ferrox {

int ModelData_PMISavedView::Impl::TypeId() const noexcept { return ModelData_TI_PMISavedView; }

ModelData_PMISavedView::ModelData_PMISavedView(const ModelData_PMICamera& camera, const Base_UTF16String& name)
    : ModelData_BaseObject(new Impl(camera)) {
  SetName(name);
}

ModelData_PMISavedView::ModelData_PMISavedView(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_PMISavedView, ModelData_TI_PMISavedView) {}

void ModelData_PMISavedView::AddGraphicalElement(const ModelData_PMIGraphicalElement& element) {
  if (IsNull()) {
    throw Base_Exception("an empty PMI saved view cannot take elements");
  }
  // Only a null handle is dropped. An element that exists but has no components yet is kept.
  if (!element.IsNull()) {
    ImplAs<Impl>()->elements.push_back(element);
  }
}

ModelData_PMICamera ModelData_PMISavedView::Camera() const {
  return IsNull() ? ModelData_PMICamera() : ImplAs<Impl>()->camera;
}

// Returns a copy of the list, so elements added later do not appear in it.
std::vector<ModelData_PMIGraphicalElement> ModelData_PMISavedView::GraphicalElements() const {
  return IsNull() ? std::vector<ModelData_PMIGraphicalElement>() : ImplAs<Impl>()->elements;
}

}  // namespace ferrox
