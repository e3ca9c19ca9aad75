#include "kit/ModelData/ModelData_PolyRepresentation.h"

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

// Set while a default Feed hands over to the other form on this thread: a
// provider that overrides neither comes back here instead of recursing.
thread_local const void* theForwardingProvider = nullptr;

class ForwardingGuard {
public:
  explicit ForwardingGuard(const void* provider) {
    if (theForwardingProvider == provider) {
      throw Base_Exception("polygonal representation provider without a Feed of its own");
    }
    myPrevious = theForwardingProvider;
    theForwardingProvider = provider;
  }
  ~ForwardingGuard() { theForwardingProvider = myPrevious; }
  ForwardingGuard(const ForwardingGuard&) = delete;
  ForwardingGuard& operator=(const ForwardingGuard&) = delete;

private:
  const void* myPrevious = nullptr;
};

}  // namespace

ModelData_PolyRepresentationImpl::Provider::~Provider() = default;

void ModelData_PolyRepresentationImpl::Provider::Feed(ModelData_PolyRepresentation& representation) const {
  ForwardingGuard guard(this);
  Feed(representation, Base_ProgressStatus());
}

void ModelData_PolyRepresentationImpl::Provider::Feed(ModelData_PolyRepresentation& representation,
                                                      const Base_ProgressStatus&) const {
  ForwardingGuard guard(this);
  Feed(representation);
}

int ModelData_PolyRepresentationImpl::TypeId() const noexcept { return ModelData_TI_PolyRepresentation; }

ModelData_PolyRepresentation ModelData_PolyRepresentation::Create(unsigned level) {
  ModelData_PolyRepresentation representation;
  auto* impl = new ModelData_PolyRepresentationImpl();
  if (level == ModelData_RM_CoarsePoly || level == ModelData_RM_MediumPoly) {
    impl->level = level;
  }
  representation.myObject = impl;
  representation.Increment();
  return representation;
}

ModelData_PolyRepresentation::ModelData_PolyRepresentation(const ModelData_BaseObject& object) noexcept
    : ModelData_Representation(object, ModelData_TI_PolyRepresentation, ModelData_TI_PolyRepresentation) {}

unsigned ModelData_PolyRepresentation::Level() const noexcept { return IsNull() ? 0 : Impl().level; }

void ModelData_PolyRepresentation::AddProvider(const boost::intrusive_ptr<Provider>& provider) {
  Impl().lazy.AddProvider(provider);
}

void ModelData_PolyRepresentation::Feed() const {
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
