#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Point2d.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"

namespace ferrox {

class BasePMIG_GraphicsContainer;

// Draws the main value of a dimension on one base line from a point: the
// prefix, the value with its decimals, its tolerance, and the dual value.
// The fields are filled in this order by the dimension converters.
//
// - isReference: the value (with its tolerance) is put in parentheses.
// - isDual: the value is shown a second time in millimetres (the value is
//   in inches; 25.4 times it, with one decimal fewer), after prefix2;
//   dualOnOneLine puts it in brackets after the main value, otherwise it
//   starts a line below at the point.
// - isAngular: the tolerances are angles and take a degree sign.
// - textSize is the text height, textPadding the gap between the pieces.
// - toleranceMode: 0 or 1 no tolerance; 2 the limits, value + upper above
//   value - lower, in place of the value; 3 the upper deviation alone
//   ("+upper", raised); 4 a symmetric one ("±upper"); 5 the deviations
//   "+upper" over "-lower". Stacked and raised texts are 0.6 times the text
//   height. Any other mode shows no tolerance.
// - decimals: 0 to 10 (clamped).
// - valueFormat: 4 puts a degree sign after the value (an angle), any other
//   value (3, a length) none.
// - target: the container drawn into.
struct FERROX_EXPORT BasePMIG_DimensionMainValueRenderer {
  bool isReference = false;
  bool isDual = false;
  bool dualOnOneLine = false;
  std::vector<BasePMIG_TextHelper::ParsedText> prefix1;
  std::vector<BasePMIG_TextHelper::ParsedText> prefix2;
  bool isAngular = false;
  double textSize = 0.0;
  double textPadding = 0.0;
  double value = 0.0;
  double upperTolerance = 0.0;
  double lowerTolerance = 0.0;
  int toleranceMode = 0;
  int decimals = 2;
  int valueFormat = 3;
  BasePMIG_GraphicsContainer* target = nullptr;

  // Draws nothing when shown is false; a missing target is refused with a
  // Base_Exception.
  void Render(bool shown, const ModelData_Point2d& point) const;

  // The number as drawn: fixed decimals, no minus sign for a value that
  // rounds to zero.
  static Base_UTF16String FormatNumber(double number, int decimals);
};

}  // namespace ferrox
