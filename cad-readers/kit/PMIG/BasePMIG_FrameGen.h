#pragma once

#include <cstddef>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/PMIG/BasePMIG_PositionPoint.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"

namespace ferrox {

class BasePMIG_GraphicsContainer;

// The layout of a feature control frame: rows of cells (frames) anchored as
// a whole at a positioned point. Rows are stacked downwards from row 0 and
// left-aligned; a row's cells stand side by side. Each cell is outlined and
// holds its pieces on one line, with a margin of a quarter of the text
// height on every side; a symbol cell (kind 0) is at least as wide as the
// row is high. The text height is AdaptToOCCFontHeight of the text size.
// Rows are made on demand when a frame is added to them; rows without
// frames take no room.
class FERROX_EXPORT BasePMIG_FrameGen {
public:
  struct Frame {
    int kind = 1;  // 0 a symbol cell, 1 a text cell
    std::vector<BasePMIG_TextHelper::ParsedText> texts;
  };

  BasePMIG_FrameGen(const BasePMIG_PositionPoint& point, double textSize);

  void Reserve(std::size_t rows) { myRows.reserve(rows); }
  void AddFrame(std::size_t row, Frame frame);
  std::size_t NumberOfRows() const noexcept { return myRows.size(); }
  const std::vector<std::vector<Frame>>& Rows() const noexcept { return myRows; }

  // Lays the rows out, draws them into the container and keeps their boxes.
  void FinalizeFrame(BasePMIG_GraphicsContainer& container);
  // The box of a frame, counting the frames row by row from 0, after
  // FinalizeFrame; the empty (infinite) box for a number beyond the frames
  // or before the layout.
  ModelData_Box2d FrameBox(std::size_t frameNumber) const;
  // The box of every row (empty for a row without frames), after
  // FinalizeFrame.
  std::vector<ModelData_Box2d> ComputeRowBoxes() const { return myRowBoxes; }

private:
  BasePMIG_PositionPoint myPoint;
  double myHeight;
  std::vector<std::vector<Frame>> myRows;
  std::vector<ModelData_Box2d> myRowBoxes;
  std::vector<ModelData_Box2d> myFrameBoxes;
};

}  // namespace ferrox
