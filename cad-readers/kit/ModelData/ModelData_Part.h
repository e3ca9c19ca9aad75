#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_Representation.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// A leaf of the product structure with its representations: at most one
// B-rep and polygonal ones of several levels. The part's representations
// share one feeding lock, so that they are fed one at a time.
class FERROX_EXPORT ModelData_Part : public ModelData_SceneGraphElement {
public:
  class FERROX_EXPORT Impl : public ModelData_SceneGraphElement::Impl {
  public:
    int TypeId() const noexcept override;
    std::shared_ptr<std::recursive_mutex> feedLock = std::make_shared<std::recursive_mutex>();
    mutable std::mutex mutex;
    std::vector<ModelData_Representation> representations;
  };

  // The representations in the order added; neither feeds.
  class FERROX_EXPORT RepresentationIterator {
  public:
    explicit RepresentationIterator(const ModelData_Part& part);
    bool HasNext() const noexcept { return myNext < myRepresentations.size(); }
    const ModelData_Representation& Next() { return myRepresentations.at(myNext++); }

  private:
    std::vector<ModelData_Representation> myRepresentations;
    std::size_t myNext = 0;
  };

  static ModelData_Part Create(const Base_UTF16String& name = Base_UTF16String());
  ModelData_Part() noexcept = default;
  explicit ModelData_Part(const ModelData_BaseObject& object) noexcept;

  // A second B-rep replaces the first; a polygonal one of a level the part
  // has replaces that one.
  void AddRepresentation(const ModelData_BRepRepresentation& representation);
  void AddRepresentation(const ModelData_PolyRepresentation& representation);
  void RemoveRepresentation(const ModelData_Representation& representation);

  ModelData_BRepRepresentation BRepRepresentation() const;
  // The polygonal representation of the level, or empty.
  ModelData_PolyRepresentation PolyRepresentation(unsigned level) const;
  // The finest of the levels in the mask, or empty.
  ModelData_PolyRepresentation FinestPolyRepresentation(unsigned mask = ModelData_RM_Poly) const;

  Impl& PartImpl() const noexcept { return *ImplAs<Impl>(); }
};

}  // namespace ferrox
