#pragma once

#include <boost/intrusive_ptr.hpp>
#include <variant>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_LazyContent.h"
#include "kit/ModelData/ModelData_PMIData.h"
#include "kit/ModelData/ModelData_PMIPlane.h"
#include "kit/ModelData/ModelData_PMISavedView.h"

namespace ferrox {

// The PMI of a scene-graph element (ModelData_SceneGraphElement::AddPMI):
// PMI data, their planes and saved views, in the order added. Content may
// come from providers, fed once on first need (by the accessors and Feed,
// not by IsNull), under the lock of the part that holds the table, like its
// representations. Empty entries are refused with a Base_Exception.
class FERROX_EXPORT ModelData_PMITable : public ModelData_BaseObject {
public:
  using Entry = std::variant<ModelData_PMIData, ModelData_PMIPlane, ModelData_PMISavedView>;

  // Adds content to the table when it is first needed.
  class FERROX_EXPORT Provider : public Base_HandledObject {
  public:
    ~Provider() override;
    virtual void Feed(ModelData_PMITable& table) const = 0;
  };

  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    int TypeId() const noexcept override;
    ModelData_LazyContent<Provider> lazy;
    std::vector<Entry> entries;
  };

  // A new, empty table.
  static ModelData_PMITable Create();
  ModelData_PMITable() noexcept = default;
  explicit ModelData_PMITable(const ModelData_BaseObject& object) noexcept;

  void AddProvider(const boost::intrusive_ptr<Provider>& provider);
  // Feeds what providers have not fed yet (the accessors call it).
  void Feed() const;

  void Add(const ModelData_PMIData& data);
  void AddPlane(const ModelData_PMIPlane& plane);
  void AddView(const ModelData_PMISavedView& view);

  // Everything in the order added, and each kind on its own.
  std::vector<Entry> Entries() const;
  std::vector<ModelData_PMIData> Data() const;
  std::vector<ModelData_PMIPlane> Planes() const;
  std::vector<ModelData_PMISavedView> Views() const;

  Impl& TableImpl() const;

private:
  void AddEntry(Entry entry);
  template <typename T>
  std::vector<T> EntriesOf() const;
};

}  // namespace ferrox
