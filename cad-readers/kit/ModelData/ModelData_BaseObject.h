#pragma once

#include <mutex>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_Handle.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// The base of the model's handles. Every model object is a handle to a
// counted implementation: copies share it, IsNull tells an empty handle, ==
// compares identity. TypeId answers the most derived class's type id (0 for
// an empty handle); a handle of a base class converts to a derived one by
// that class's checked constructor, which gives an empty handle when the
// type differs.
class FERROX_EXPORT ModelData_BaseObject : public Base_Handle {
public:
  class FERROX_EXPORT Impl : public Base_HandledObject {
  public:
    ~Impl() override;
    virtual int TypeId() const noexcept = 0;

    Base_UTF16String Name() const;
    void SetName(const Base_UTF16String& name);

  private:
    mutable std::mutex myNameMutex;
    Base_UTF16String myName;
  };

  ModelData_BaseObject() noexcept = default;

  int TypeId() const noexcept;
  Base_UTF16String Name() const;
  // Ignored on an empty handle.
  void SetName(const Base_UTF16String& name);

protected:
  explicit ModelData_BaseObject(Impl* impl) noexcept : Base_Handle(impl) {}
  // A copy of other when its type id is one of the given, else empty.
  ModelData_BaseObject(const ModelData_BaseObject& other, int firstTypeId, int lastTypeId) noexcept;

  template <typename T>
  T* ImplAs() const noexcept {
    return static_cast<T*>(static_cast<Impl*>(myObject));
  }
};

// Type ids of the model's classes.
enum ModelData_TypeId : int {
  ModelData_TI_Null = 0,
  ModelData_TI_Part = 1,
  ModelData_TI_Assembly = 2,
  ModelData_TI_Instance = 3,
  ModelData_TI_BRepRepresentation = 10,
  ModelData_TI_PolyRepresentation = 11,
  ModelData_TI_PropertyTable = 20,
  ModelData_TI_PMITable = 30,
  ModelData_TI_PMIData = 31,
  ModelData_TI_PMIGraphicalElement = 32,
  ModelData_TI_PMIPlane = 33,
  ModelData_TI_PMISavedView = 34,
};

}  // namespace ferrox
