#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <variant>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_LazyContent.h"

namespace ferrox {

// Named properties of a scene-graph element (ModelData_SceneGraphElement::
// AddProperties): rows of a name and a double, an int or a text, in the
// order added. Rows may come from providers, fed once on first need (by
// Properties and Feed, not by IsNull), under the lock of the part that holds
// the table, like its representations.
class FERROX_EXPORT ModelData_PropertyTable : public ModelData_BaseObject {
public:
  using Value = std::variant<double, int, Base_UTF16String>;

  struct Property {
    Base_UTF16String name;
    Value value;
  };

  // Adds rows to the table when its content is first needed.
  class FERROX_EXPORT Provider : public Base_HandledObject {
  public:
    ~Provider() override;
    virtual void Feed(ModelData_PropertyTable& table) const = 0;
  };

  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    int TypeId() const noexcept override;
    ModelData_LazyContent<Provider> lazy;
    std::vector<Property> properties;
  };

  // The kit's names of the volume ("Volume") and surface area ("Surface
  // Area") rows.
  static const Base_UTF16String& VolumePropertyName();
  static const Base_UTF16String& SurfaceAreaPropertyName();

  // A new, empty table.
  static ModelData_PropertyTable Create();
  ModelData_PropertyTable() noexcept = default;
  explicit ModelData_PropertyTable(const ModelData_BaseObject& object) noexcept;

  void AddProvider(const boost::intrusive_ptr<Provider>& provider);
  // Feeds what providers have not fed yet (Properties calls it).
  void Feed() const;

  void Add(const Base_UTF16String& name, double value);
  void Add(const Base_UTF16String& name, int value);
  void Add(const Base_UTF16String& name, const Base_UTF16String& value);

  std::vector<Property> Properties() const;

  Impl& TableImpl() const noexcept { return *ImplAs<Impl>(); }
};

}  // namespace ferrox
