#pragma once

#include <deque>
#include <optional>

#include "schema/DS3DXMLSchema_RGBAColor.h"

namespace ferrox::internal {

// The colours in force along the instance path being walked. Each pushed
// colour sets the components it gives (zero or more) and keeps the others
// from the level below; on an empty stack a component no colour sets is -1.
// A null push still adds a level, so pushes and pops stay paired.
class DS3DXMLModelG_ColorStack {
public:
  void Push(const DS3DXMLSchema_RGBAColor* color);
  // A copy of the top, which later pushes and pops do not change; none on an
  // empty stack.
  std::optional<DS3DXMLSchema_RGBAColor> Top() const;
  void Pop() { myValues.pop_back(); }
  bool IsEmpty() const { return myValues.empty(); }

private:
  std::deque<DS3DXMLSchema_RGBAColor> myValues;
};

}  // namespace ferrox::internal
