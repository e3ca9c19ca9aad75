/*
 * Holds a part's root shapes, names and appearances, and pulls in provider content when it is
 * first read. The reading accessors call Feed and then take the lock of the lazy state, while the
 * writing methods take the lock without feeding. Providers fill the representation through those
 * same writing methods, on a handle that Feed passes to them.
 */
#include "kit/ModelData/ModelData_BRepRepresentation.h"

namespace ferrox {

ModelData_BRepRepresentationImpl::Provider::~Provider() = default;

// The default for providers that do not report progress: the status is dropped and the plain Feed
// does the work.
void ModelData_BRepRepresentationImpl::Provider::Feed(ModelData_BRepRepresentation& representation,
                                                      const Base_ProgressStatus&) {
  Feed(representation);
}

int ModelData_BRepRepresentationImpl::TypeId() const noexcept { return ModelData_TI_BRepRepresentation; }

ModelData_BRepRepresentation ModelData_BRepRepresentation::Create() {
  ModelData_BRepRepresentation representation;
  representation.myObject = new ModelData_BRepRepresentationImpl();
  representation.Increment();
  return representation;
}

ModelData_BRepRepresentation::ModelData_BRepRepresentation(const ModelData_BaseObject& object) noexcept
    : ModelData_Representation(object, ModelData_TI_BRepRepresentation, ModelData_TI_BRepRepresentation) {}

void ModelData_BRepRepresentation::AddProvider(const boost::intrusive_ptr<Provider>& provider) {
  Impl().lazy.AddProvider(provider);
}

void ModelData_BRepRepresentation::Feed() const {
  // Feed is const but providers take a non-const representation, so they get a copy of the handle,
  // which refers to the same content.
  ModelData_BRepRepresentation self(*this);
  Impl().lazy.FeedPending([&self](Provider& provider) { provider.Feed(self); });
}

ModelData_Shape ModelData_BRepRepresentation::Add(const TopoDS_Shape& shape) {
  // The mutex is recursive, so a thread that already holds it can add shapes without blocking
  // itself.
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  Impl().roots.push_back(shape);
  return ModelData_Shape(shape);
}

std::vector<ModelData_Shape> ModelData_BRepRepresentation::Roots() const {
  // Feeding has to come before the read, or bodies that are still pending would be missing from
  // the result.
  Feed();
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  std::vector<ModelData_Shape> roots;
  for (const TopoDS_Shape& shape : Impl().roots) {
    roots.emplace_back(shape);
  }
  return roots;
}

void ModelData_BRepRepresentation::SetName(const TopoDS_Shape& shape, const Base_UTF16String& name) {
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  // Binding replaces an earlier name of the shape. As this does not feed, a provider that runs
  // later and names the same shape overrides it.
  Impl().names.Bind(shape, name);
}

Base_UTF16String ModelData_BRepRepresentation::Name(const TopoDS_Shape& shape) const {
  Feed();
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  const Base_UTF16String* name = Impl().names.Seek(shape);
  // A shape without a name and one named with an empty string look the same to the caller.
  return name == nullptr ? Base_UTF16String() : *name;
}

void ModelData_BRepRepresentation::SetAppearance(const TopoDS_Shape& subshape, const ModelData_Appearance& appearance) {
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  // An empty appearance removes the entry instead of being stored, so the map holds no empty
  // values and Appearance answers an empty one either way.
  if (appearance.IsNull()) {
    Impl().appearances.UnBind(subshape);
  } else {
    Impl().appearances.Bind(subshape, appearance);
  }
}

ModelData_Appearance ModelData_BRepRepresentation::Appearance(const TopoDS_Shape& subshape) const {
  Feed();
  std::lock_guard<std::recursive_mutex> lock(Impl().lazy.Lock());
  const ModelData_Appearance* appearance = Impl().appearances.Seek(subshape);
  return appearance == nullptr ? ModelData_Appearance() : *appearance;
}

}  // namespace ferrox
