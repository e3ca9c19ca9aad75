/*
 * Forwards type and name queries from a handle to its shared implementation, with neutral answers
 * for an empty handle.
 */
#include "kit/ModelData/ModelData_BaseObject.h"

namespace ferrox {

ModelData_BaseObject::Impl::~Impl() = default;

Base_UTF16String ModelData_BaseObject::Impl::Name() const {
  // The copy is made under the lock, so a concurrent SetName cannot change the string halfway.
  std::lock_guard<std::mutex> lock(myNameMutex);
  return myName;
}

void ModelData_BaseObject::Impl::SetName(const Base_UTF16String& name) {
  std::lock_guard<std::mutex> lock(myNameMutex);
  myName = name;
}

ModelData_BaseObject::ModelData_BaseObject(const ModelData_BaseObject& other, int firstTypeId,
                                           int lastTypeId) noexcept
    : Base_Handle(other) {
  // Runs on the handle just copied: a range of 10 to 11 keeps id 11 and empties id 20.
  const int type = TypeId();
  if (type < firstTypeId || type > lastTypeId) {
    Nullify();
  }
}

int ModelData_BaseObject::TypeId() const noexcept {
  return IsNull() ? ModelData_TI_Null : ImplAs<Impl>()->TypeId();
}

Base_UTF16String ModelData_BaseObject::Name() const {
  return IsNull() ? Base_UTF16String() : ImplAs<Impl>()->Name();
}

void ModelData_BaseObject::SetName(const Base_UTF16String& name) {
  if (!IsNull()) {
    ImplAs<Impl>()->SetName(name);
  }
}

}  // namespace ferrox
