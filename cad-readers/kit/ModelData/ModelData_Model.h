#pragma once

#include <cstddef>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_LengthUnit.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// A model: its roots (parts, assemblies, instances), the repository of its
// appearances and the length unit of its coordinates (millimetres unless
// set). A shared handle: copies refer to the same model.
class FERROX_EXPORT ModelData_Model : public ModelData_BaseObject {
public:
  using ElementVisitor = ModelData_ElementVisitor;

  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    int TypeId() const noexcept override;
    ModelData_AppearanceRepository& AppearanceRepository() noexcept { return myRepository; }

    mutable std::mutex mutex;
    std::vector<ModelData_SceneGraphElement> roots;
    Base_LengthUnit unit = Base_LU_Millimeters;

  private:
    ModelData_AppearanceRepository myRepository;
  };

  // The roots in the order added.
  class FERROX_EXPORT ElementIterator {
  public:
    explicit ElementIterator(const ModelData_Model& model);
    bool HasNext() const noexcept { return myNext < myRoots.size(); }
    const ModelData_SceneGraphElement& Next() { return myRoots.at(myNext++); }

  private:
    std::vector<ModelData_SceneGraphElement> myRoots;
    std::size_t myNext = 0;
  };

  explicit ModelData_Model(const Base_UTF16String& name = Base_UTF16String());

  void AddRoot(const ModelData_SceneGraphElement& element);
  std::size_t NumberOfRoots() const;
  bool IsEmpty() const { return NumberOfRoots() == 0; }
  void Clear();

  // Walks every root (ModelData_ElementVisitor).
  void Accept(ElementVisitor& visitor) const;

  Base_LengthUnit LengthUnit() const;
  void SetLengthUnit(Base_LengthUnit unit);

  Impl& ModelImpl() const noexcept { return *ImplAs<Impl>(); }
};

}  // namespace ferrox
