/*
 * Keeps one fully merged colour per level, so reading the colour in force takes only the last
 * entry and a pop restores the level below without recomputing.
 */
#include "modelg/DS3DXMLModelG_ColorStack.h"

namespace ferrox::internal {

namespace {

// NaN is not "zero or more" either.
float Merge(float given, float base) { return given >= 0.0f ? given : base; }

}  // namespace

void DS3DXMLModelG_ColorStack::Push(const DS3DXMLSchema_RGBAColor* color) {
  DS3DXMLSchema_RGBAColor value =
      myValues.empty() ? DS3DXMLSchema_RGBAColor{-1.0f, -1.0f, -1.0f, -1.0f} : myValues.back();
  // Over (0.2, 0.4, 0.6, -1), pushing (-1, 0, -1, 1) gives (0.2, 0, 0.6, 1).
  if (color) {
    value.red = Merge(color->red, value.red);
    value.green = Merge(color->green, value.green);
    value.blue = Merge(color->blue, value.blue);
    value.alpha = Merge(color->alpha, value.alpha);
  }
  myValues.push_back(value);
}

std::optional<DS3DXMLSchema_RGBAColor> DS3DXMLModelG_ColorStack::Top() const {
  if (myValues.empty()) return std::nullopt;
  return myValues.back();
}

}  // namespace ferrox::internal
