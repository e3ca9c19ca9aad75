#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/ModelData/ModelData_PMISymbolComponentImpl.h"

namespace ferrox {

class BasePMIG_GraphicsContainer;

// The metrics of PMI texts and symbols. They come from a fixed table of the
// kit's own, so layouts are the same everywhere and need no font file: each
// character advances by a fraction of the height (0.28 for narrow ones such
// as "i", "l", "1", "." and the space, 0.83 for "M", "W", "m", "w", "@" and
// "%", 0.56 for every other), a symbol by the whole height; the base line
// lies 0.25 of the height above a line's bottom and 0.75 below its top.
class FERROX_EXPORT BasePMIG_TextHelper {
public:
  // One piece of a line: a text, or (isSymbol) a symbol code.
  struct ParsedText {
    Base_UTF16String text;
    ModelData_PMISymbolComponentImpl::SymbolType symbol = ModelData_PMISymbolComponentImpl::None;
    bool isSymbol = false;
  };

  static constexpr double Ascent = 0.75;
  static constexpr double Descent = 0.25;
  static constexpr double SymbolAdvance = 1.0;

  // The height of the kit's text for a text size given as the height of
  // capitals: the size is the ascent.
  static double AdaptToOCCFontHeight(double size) noexcept { return size / Ascent; }
  // The advance of the text at the height.
  static double SimpleTextLength(const Base_UTF16String& text, double height) noexcept;
  // The box of the text drawn from the pen (the left end of its base line).
  static ModelData_Box2d ComputeTextBox(const Base_UTF16String& text, const ModelData_Point2d& pen,
                                        double height) noexcept;
  // The box of a symbol drawn from the pen.
  static ModelData_Box2d ComputeSymbolBox(const ModelData_Point2d& pen, double height) noexcept;
  // The box of the texts and symbols of the container (empty when it holds
  // none).
  static ModelData_Box2d ComputeTextBox(const BasePMIG_GraphicsContainer& container);
  // Draws the pieces one after the other from the pen; returns the box of
  // what was drawn (empty when nothing was).
  static ModelData_Box2d RenderSingleLine(BasePMIG_GraphicsContainer& container, const std::vector<ParsedText>& line,
                                          const ModelData_Point2d& pen, double height);
};

}  // namespace ferrox
