#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_LazyContent.h"

namespace ferrox {

// The product manufacturing information of a scene-graph element
// (ModelData_SceneGraphElement::AddPMI). Its content comes from providers,
// fed once on first need (by Feed, not by IsNull), under the lock of the
// part that holds the table, like its representations. The kit's writers
// carry no PMI.
class FERROX_EXPORT ModelData_PMITable : public ModelData_BaseObject {
public:
  // Fills the table when its content is first needed.
  class FERROX_EXPORT Provider : public Base_HandledObject {
  public:
    ~Provider() override;
    virtual void Feed(ModelData_PMITable& table) const = 0;
  };

  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    int TypeId() const noexcept override;
    ModelData_LazyContent<Provider> lazy;
  };

  // A new, empty table.
  static ModelData_PMITable Create();
  ModelData_PMITable() noexcept = default;
  explicit ModelData_PMITable(const ModelData_BaseObject& object) noexcept;

  void AddProvider(const boost::intrusive_ptr<Provider>& provider);
  // Feeds what providers have not fed yet. A provider that throws leaves
  // the table as far as it filled it; the next Feed tries it again.
  void Feed() const;

  Impl& TableImpl() const noexcept { return *ImplAs<Impl>(); }
};

}  // namespace ferrox
