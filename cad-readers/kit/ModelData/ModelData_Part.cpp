/*
 * Manages the representations of a part. The part's mutex guards the list only, while feedLock is
 * handed to each added representation so that their feeding is serialised. Lookups run over a
 * snapshot taken by RepresentationIterator and therefore hold no lock while they examine the
 * entries.
 */
#include "kit/ModelData/ModelData_Part.h"

#include <algorithm>

namespace ferrox {

int ModelData_Part::Impl::TypeId() const noexcept { return ModelData_TI_Part; }

ModelData_Part::RepresentationIterator::RepresentationIterator(const ModelData_Part& part) {
  if (!part.IsNull()) {
    std::lock_guard<std::mutex> lock(part.PartImpl().mutex);
    // Copies the list under the mutex, so adding or removing representations during an iteration
    // neither disturbs it nor shows up in it. An empty part leaves the list empty.
    myRepresentations = part.PartImpl().representations;
  }
}

ModelData_Part ModelData_Part::Create(const Base_UTF16String& name) {
  ModelData_Part part;
  part.myObject = new Impl();
  part.Increment();
  part.SetName(name);
  return part;
}

ModelData_Part::ModelData_Part(const ModelData_BaseObject& object) noexcept
    : ModelData_SceneGraphElement(object, ModelData_TI_Part, ModelData_TI_Part) {}

void ModelData_Part::AddRepresentation(const ModelData_BRepRepresentation& representation) {
  if (representation.IsNull()) {
    return;
  }
  // The lock is shared before the representation enters the list, so nobody can reach it through
  // the part while it still has a lock of its own.
  representation.Impl().lazy.ShareLock(PartImpl().feedLock);
  std::lock_guard<std::mutex> lock(PartImpl().mutex);
  auto& list = PartImpl().representations;
  // Removing the old B-rep and appending the new one happen under one lock, so no snapshot sees
  // the part with two or with none in between. The new one goes to the end of the order.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const ModelData_Representation& r) { return r.TypeId() == ModelData_TI_BRepRepresentation; }),
             list.end());
  list.push_back(representation);
}

void ModelData_Part::AddRepresentation(const ModelData_PolyRepresentation& representation) {
  if (representation.IsNull()) {
    return;
  }
  representation.Impl().lazy.ShareLock(PartImpl().feedLock);
  const unsigned level = representation.Level();
  std::lock_guard<std::mutex> lock(PartImpl().mutex);
  auto& list = PartImpl().representations;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [level](const ModelData_Representation& r) {
                              // A B-rep converts to an empty handle here, whose Level is 0, so it
                              // does not match a polygonal level and stays in the list.
                              return ModelData_PolyRepresentation(r).Level() == level;
                            }),
             list.end());
  list.push_back(representation);
}

void ModelData_Part::RemoveRepresentation(const ModelData_Representation& representation) {
  std::lock_guard<std::mutex> lock(PartImpl().mutex);
  auto& list = PartImpl().representations;
  // Does nothing when the representation is not in the list.
  list.erase(std::remove(list.begin(), list.end(), representation), list.end());
}

ModelData_BRepRepresentation ModelData_Part::BRepRepresentation() const {
  for (RepresentationIterator it(*this); it.HasNext();) {
    ModelData_BRepRepresentation brep(it.Next());
    if (!brep.IsNull()) {
      return brep;
    }
  }
  return {};
}

ModelData_PolyRepresentation ModelData_Part::PolyRepresentation(unsigned level) const {
  for (RepresentationIterator it(*this); it.HasNext();) {
    ModelData_PolyRepresentation poly(it.Next());
    if (!poly.IsNull() && poly.Level() == level) {
      return poly;
    }
  }
  return {};
}

ModelData_PolyRepresentation ModelData_Part::FinestPolyRepresentation(unsigned mask) const {
  // Ordered from fine to coarse, so the first hit is the finest. With a mask of fine and coarse on
  // a part holding medium and coarse, fine is not found, medium is skipped and coarse is returned.
  for (unsigned level : {ModelData_RM_FinePoly, ModelData_RM_MediumPoly, ModelData_RM_CoarsePoly}) {
    if ((mask & level) != 0) {
      ModelData_PolyRepresentation poly = PolyRepresentation(level);
      if (!poly.IsNull()) {
        return poly;
      }
    }
  }
  return {};
}

}  // namespace ferrox
