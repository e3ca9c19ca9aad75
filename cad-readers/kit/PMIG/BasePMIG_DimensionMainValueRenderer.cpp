/*
 * Sets out a dimension's value from left to right with a pen that moves on after each piece.
 * Render draws prefix, value, tolerance and dual value in turn; the box returned for one piece
 * decides where the next begins, so the order of the calls is the order on the drawing.
 * FormatNumber makes the digits of all the numbers.
 */
#include "kit/PMIG/BasePMIG_DimensionMainValueRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/PMIG/BasePMIG_GraphicsContainer.h"

namespace ferrox {

namespace {

constexpr double kStackedScale = 0.6;
const char16_t kDegreeSign[] = u"\u00B0";
const char16_t kPlusMinus[] = u"\u00B1";

}  // namespace

Base_UTF16String BasePMIG_DimensionMainValueRenderer::FormatNumber(double number, int decimals) {
  decimals = std::clamp(decimals, 0, 10);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, number);
  std::string result(text);
  // Text made only of '-', '0' and '.' is a rounded zero: -0.004 with two decimals prints "-0.00"
  // and becomes "0.00", while "-0.01" keeps its sign.
  if (result[0] == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
  return Base_UTF16String(result);
}

void BasePMIG_DimensionMainValueRenderer::Render(bool shown, const ModelData_Point2d& point) const {
  if (!shown) return;
  if (target == nullptr) {
    throw Base_Exception("the dimension value renderer has no container to draw into");
  }
  BasePMIG_GraphicsContainer& container = *target;
  const double h = textSize, small = kStackedScale * textSize;
  const double y = point.Y();
  double x = point.X();
  auto gap = [&](const ModelData_Box2d& drawn) {
    // An empty box leaves the pen where it is, so a piece that drew nothing adds no padding.
    if (!drawn.IsEmpty()) x = drawn.XMax() + textPadding;
  };
  auto text = [&](const Base_UTF16String& piece, double atY, double height) {
    const ModelData_Point2d pen(x, atY);
    if (!container.AddText(piece, pen, height)) return ModelData_Box2d();
    return BasePMIG_TextHelper::ComputeTextBox(piece, pen, height);
  };
  // Two texts over each other, the upper one's bottom at the middle of the
  // main text's capitals, the lower one's top there too.
  auto stacked = [&](const Base_UTF16String& upper, const Base_UTF16String& lower) {
    const double middle = y + BasePMIG_TextHelper::Ascent * h / 2;
    const double startX = x;
    ModelData_Box2d box = text(upper, middle + BasePMIG_TextHelper::Descent * small, small);
    x = startX;
    // The joined box makes the next piece start after the wider of the two texts.
    box.Add(text(lower, middle - BasePMIG_TextHelper::Ascent * small, small));
    return box;
  };
  const Base_UTF16String angleSign = isAngular ? Base_UTF16String(kDegreeSign) : Base_UTF16String();
  // The value and the limits follow valueFormat, the deviations follow isAngular, so the two signs
  // are chosen apart.
  const Base_UTF16String valueSign = valueFormat == 4 ? Base_UTF16String(kDegreeSign) : Base_UTF16String();

  gap(BasePMIG_TextHelper::RenderSingleLine(container, prefix1, ModelData_Point2d(x, y), h));
  if (isReference) gap(text("(", y, h));
  if (toleranceMode == 2) {
    // Value 10 with upper 0.2, lower 0.1 and two decimals shows "10.20" over "9.90".
    gap(stacked(FormatNumber(value + upperTolerance, decimals) + valueSign,
                FormatNumber(value - lowerTolerance, decimals) + valueSign));
  } else {
    gap(text(FormatNumber(value, decimals) + valueSign, y, h));
    switch (toleranceMode) {
      case 3:
        gap(text(Base_UTF16String("+") + FormatNumber(upperTolerance, decimals) + angleSign,
                 y + BasePMIG_TextHelper::Ascent * h / 2, small));
        break;
      case 4:
        gap(text(Base_UTF16String(kPlusMinus) + FormatNumber(upperTolerance, decimals) + angleSign, y, h));
        break;
      case 5:
        gap(stacked(Base_UTF16String("+") + FormatNumber(upperTolerance, decimals) + angleSign,
                    Base_UTF16String("-") + FormatNumber(lowerTolerance, decimals) + angleSign));
        break;
      default:
        break;
    }
  }
  if (isReference) gap(text(")", y, h));
  if (!isDual) return;
  // A value of 1.5 with two decimals gives "38.1". The tolerance is not repeated for the dual
  // value.
  const Base_UTF16String dual = FormatNumber(value * 25.4, std::max(decimals - 1, 0));
  if (dualOnOneLine) {
    gap(text("[", y, h));
    gap(BasePMIG_TextHelper::RenderSingleLine(container, prefix2, ModelData_Point2d(x, y), h));
    gap(text(dual, y, h));
    text("]", y, h);
  } else {
    // The second line starts again at the point's x, one text line plus the padding lower.
    x = point.X();
    const double below = y - (BasePMIG_TextHelper::Ascent + BasePMIG_TextHelper::Descent) * h - textPadding;
    gap(BasePMIG_TextHelper::RenderSingleLine(container, prefix2, ModelData_Point2d(x, below), h));
    text(dual, below, h);
  }
}

}  // namespace ferrox
