/*
 * Measures texts and symbols by character class and lays out mixed lines with those measures. A
 * line's pieces are drawn into the container one by one, and each moves the pen along the base
 * line by the width it took. The boxes are computed from pen and height alone, so a container's
 * box can be found later from its stored components without drawing again.
 */
#include "kit/PMIG/BasePMIG_TextHelper.h"

#include <variant>

#include "kit/PMIG/BasePMIG_GraphicsContainer.h"

namespace ferrox {

namespace {

double CharacterAdvance(char32_t character) noexcept {
  switch (character) {
    case U' ': case U'i': case U'j': case U'l': case U'I': case U'1': case U'!': case U'|': case U'.':
    case U',': case U':': case U';': case U'\'': case U'`':
      return 0.28;
    case U'M': case U'W': case U'm': case U'w': case U'@': case U'%':
      return 0.83;
    default:
      return 0.56;
  }
}

}  // namespace

double BasePMIG_TextHelper::SimpleTextLength(const Base_UTF16String& text, double height) noexcept {
  double advance = 0.0;
  const std::u16string_view units = text.View();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t character = units[i];
    // A surrogate pair is one character.
    if (character >= 0xD800 && character < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // The pair D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 (hexadecimal). The increment of
      // i takes the second unit, which would otherwise add an advance of its own; an unpaired
      // surrogate is measured as one character.
      character = 0x10000 + ((character - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    advance += CharacterAdvance(character);
  }
  return advance * height;
}

ModelData_Box2d BasePMIG_TextHelper::ComputeTextBox(const Base_UTF16String& text, const ModelData_Point2d& pen,
                                                    double height) noexcept {
  // At pen (0, 0) and height 4 the box runs from -1 to 3 in y.
  return ModelData_Box2d(ModelData_Point2d(pen.X(), pen.Y() - Descent * height),
                         ModelData_Point2d(pen.X() + SimpleTextLength(text, height), pen.Y() + Ascent * height));
}

ModelData_Box2d BasePMIG_TextHelper::ComputeSymbolBox(const ModelData_Point2d& pen, double height) noexcept {
  return ModelData_Box2d(ModelData_Point2d(pen.X(), pen.Y() - Descent * height),
                         ModelData_Point2d(pen.X() + SymbolAdvance * height, pen.Y() + Ascent * height));
}

ModelData_Box2d BasePMIG_TextHelper::ComputeTextBox(const BasePMIG_GraphicsContainer& container) {
  ModelData_Box2d box;
  for (const BasePMIG_GraphicsContainer::Component& component : container.Components()) {
    if (const auto* text = std::get_if<BasePMIG_GraphicsContainer::Text>(&component)) {
      box.Add(ComputeTextBox(text->text, text->pen, text->height));
    } else if (const auto* symbol = std::get_if<BasePMIG_GraphicsContainer::Symbol>(&component)) {
      box.Add(ComputeSymbolBox(symbol->pen, symbol->height));
    }
  }
  return box;
}

ModelData_Box2d BasePMIG_TextHelper::RenderSingleLine(BasePMIG_GraphicsContainer& container,
                                                      const std::vector<ParsedText>& line,
                                                      const ModelData_Point2d& pen, double height) {
  ModelData_Box2d drawn;
  double x = pen.X();
  for (const ParsedText& piece : line) {
    const ModelData_Point2d at(x, pen.Y());
    if (piece.isSymbol) {
      const ModelData_Box2d box = container.AddSymbolTextAligned(piece.symbol, at, height);
      // A symbol that drew nothing returns a zero-width box at the pen: it must not enlarge the
      // result, and taking its XMax leaves x where it was.
      if (box.XMax() > box.XMin()) drawn.Add(box);
      x = box.XMax();
    } else if (container.AddText(piece.text, at, height)) {
      drawn.Add(ComputeTextBox(piece.text, at, height));
      // A text that drew nothing does not get here, so it leaves no gap in the line.
      x += SimpleTextLength(piece.text, height);
    }
  }
  return drawn;
}

}  // namespace ferrox
