#pragma once

#include <Standard_Transient.hxx>

namespace ferrox::internal {

class Base_GDriverContext;

// Builds the object of one entity of the handle type Entity: the generator
// calls it for every entity of that type it is asked to paste (and has not
// pasted yet). It overwrites the result, with an empty handle when nothing
// was built; failures are messages on the generator.
template <class Entity>
class Base_GDriverApplier {
public:
  virtual void operator()(const Entity& entity, Handle(Standard_Transient)& result, Base_GDriverContext& context) = 0;
  virtual ~Base_GDriverApplier() = default;
};

}  // namespace ferrox::internal
