/*
 * Answers every request for a context text with the one string given at construction.
 */
#pragma once

#include <TCollection_ExtendedString.hxx>

#include "kit/Generator/Base_MessageContextProviderV2.h"

namespace ferrox::internal {

// One context text for every entity.
template <class Entity>
class Base_ConstantMessageContextProviderV2 : public Base_MessageContextProviderV2<Entity> {
public:
  explicit Base_ConstantMessageContextProviderV2(const TCollection_ExtendedString& text) : myText(text) {}

  // The entity is not looked at, so an empty one does no harm.
  TCollection_ExtendedString ContextText(const Entity&) const override { return myText; }

private:
  // A copy, so the caller's string need not outlive the provider.
  TCollection_ExtendedString myText;
};

}  // namespace ferrox::internal
