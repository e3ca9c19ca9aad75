/*
 * Holds triangle sets for one level of detail and fills them on demand. Get runs the pending
 * providers, which add their sets through a handle to the same object, and then builds the shape
 * list under the feeding lock.
 */
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox {

ModelData_PolyRepresentationImpl::Provider::~Provider() = default;

// The default drops the progress status and forwards, so a provider without progress reports
// implements only the other overload.
void ModelData_PolyRepresentationImpl::Provider::Feed(ModelData_PolyRepresentation& representation,
                                                      const Base_ProgressStatus&) {
  Feed(representation);
}

int ModelData_PolyRepresentationImpl::TypeId() const noexcept { return ModelData_TI_PolyRepresentation; }

ModelData_PolyRepresentation ModelData_PolyRepresentation::Create(unsigned level) {
  ModelData_PolyRepresentation representation;
  auto* impl = new ModelData_PolyRepresentationImpl();
  // Any other value, including a mask of several levels, is not stored and leaves the level the
  // Impl starts with.
  if (level == ModelData_RM_CoarsePoly || level == ModelData_RM_MediumPoly) {
    impl->level = level;
  }
  representation.myObject = impl;
  representation.Increment();
  return representation;
}

ModelData_PolyRepresentation::ModelData_PolyRepresentation(const ModelData_BaseObject& object) noexcept
    : ModelData_Representation(object, ModelData_TI_PolyRepresentation, ModelData_TI_PolyRepresentation) {}

// The 0 of an empty handle lets ModelData_Part compare levels without testing for null first.
unsigned ModelData_PolyRepresentation::Level() const noexcept { return IsNull() ? 0 : Impl().level; }

void ModelData_PolyRepresentation::AddProvider(const boost::intrusive_ptr<Provider>& provider) {
  Impl().lazy.AddProvider(provider);
}

void ModelData_PolyRepresentation::Feed() const {
  // A second handle to the same object, as providers need one they can change and this method is
  // const.
  ModelData_PolyRepresentation self(*this);
  Impl().lazy.FeedPending([&self](Provider& provider) { provider.Feed(self); });
}

void ModelData_PolyRepresentation::Add(ModelData_IndexedTriangleSet set) {
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  Impl().sets.push_back(std::move(set));
}

ModelData_PolyShapeList ModelData_PolyRepresentation::Get() const {
  Feed();
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  return ModelData_PolyShapeList(Impl().sets);
}

}  // namespace ferrox
