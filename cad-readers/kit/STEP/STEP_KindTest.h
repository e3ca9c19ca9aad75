#pragma once

#include <Standard_Transient.hxx>
#include <Standard_Type.hxx>

#include <unordered_map>

namespace ferrox {

// Whether entities are of type T or one of its subtypes, found once per
// entity type: a handle's DownCast and OpenCASCADE's IsKind walk the type's
// ancestors (comparing type names) for each entity, which over a model of
// many entities costs milliseconds per pass.
template <class T>
class STEP_KindTest {
public:
  bool operator()(const Handle(Standard_Transient)& entity) {
    if (entity.IsNull()) {
      return false;
    }
    const Standard_Type* type = entity->DynamicType().get();
    if (type != myLast) {
      const auto [at, added] = myKinds.try_emplace(type, false);
      if (added) at->second = entity->IsKind(STANDARD_TYPE(T));
      myLast = type;
      myLastIsKind = at->second;
    }
    return myLastIsKind;
  }

private:
  std::unordered_map<const Standard_Type*, bool> myKinds;
  const Standard_Type* myLast = nullptr;
  bool myLastIsKind = false;
};

}  // namespace ferrox
