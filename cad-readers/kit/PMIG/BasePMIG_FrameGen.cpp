/*
 * Collects the cells of a frame by row and draws them in one pass. AddFrame only stores;
 * FinalizeFrame measures the cells, draws them into a scratch container, moves that to the anchor
 * and appends it to the caller's. FrameBox and ComputeRowBoxes read the boxes that this pass
 * leaves behind, so all frames are added first and the boxes asked for last.
 */
#include "kit/PMIG/BasePMIG_FrameGen.h"

#include <algorithm>
#include <utility>

#include "kit/PMIG/BasePMIG_GraphicsContainer.h"
#include "kit/PMIG/BasePMIG_PositionHelper.h"

namespace ferrox {

namespace {

// FinalizeFrame sizes and centres cells by this width, so it must agree with how far
// RenderSingleLine advances for each piece.
double PiecesWidth(const std::vector<BasePMIG_TextHelper::ParsedText>& texts, double height) {
  double width = 0.0;
  for (const BasePMIG_TextHelper::ParsedText& piece : texts) {
    if (piece.isSymbol) {
      if (piece.symbol != ModelData_PMISymbolComponentImpl::None) width += BasePMIG_TextHelper::SymbolAdvance * height;
    } else {
      width += BasePMIG_TextHelper::SimpleTextLength(piece.text, height);
    }
  }
  return width;
}

}  // namespace

BasePMIG_FrameGen::BasePMIG_FrameGen(const BasePMIG_PositionPoint& point, double textSize)
    : myPoint(point), myHeight(BasePMIG_TextHelper::AdaptToOCCFontHeight(textSize)) {}

void BasePMIG_FrameGen::AddFrame(std::size_t row, Frame frame) {
  // Adding to row 2 of an empty layout also makes rows 0 and 1, which stay empty.
  if (row >= myRows.size()) myRows.resize(row + 1);
  myRows[row].push_back(std::move(frame));
}

void BasePMIG_FrameGen::FinalizeFrame(BasePMIG_GraphicsContainer& container) {
  const double margin = myHeight / 4;
  const double rowHeight = myHeight * (BasePMIG_TextHelper::Ascent + BasePMIG_TextHelper::Descent) + 2 * margin;
  // Laid out with the top-left corner at (0, 0), then moved to the anchor.
  BasePMIG_GraphicsContainer frame(container.Plane());
  std::vector<ModelData_Box2d> rowBoxes, frameBoxes;
  double top = 0.0;
  for (const std::vector<Frame>& row : myRows) {
    ModelData_Box2d rowBox;
    if (row.empty()) {
      // The empty box keeps the index of a box equal to its row number; top does not move, so the
      // next row closes up.
      rowBoxes.push_back(rowBox);
      continue;
    }
    double x = 0.0;
    for (const Frame& cell : row) {
      double width = PiecesWidth(cell.texts, myHeight) + 2 * margin;
      if (cell.kind == 0) width = std::max(width, rowHeight);
      const ModelData_Box2d box(ModelData_Point2d(x, top - rowHeight), ModelData_Point2d(x + width, top));
      frame.AddBox(box);
      const double contentWidth = PiecesWidth(cell.texts, myHeight);
      // Centres the content when a symbol cell was widened; otherwise this is just the left
      // margin. The base line lies a descent above the bottom margin.
      const ModelData_Point2d pen(x + (width - contentWidth) / 2,
                                  top - rowHeight + margin + BasePMIG_TextHelper::Descent * myHeight);
      BasePMIG_TextHelper::RenderSingleLine(frame, cell.texts, pen, myHeight);
      frameBoxes.push_back(box);
      rowBox.Add(box);
      x += width;
    }
    rowBoxes.push_back(rowBox);
    top -= rowHeight;
  }
  ModelData_Box2d whole;
  for (const ModelData_Box2d& box : rowBoxes) whole.Add(box);
  if (!whole.IsEmpty()) {
    const ModelData_Point2d anchor = BasePMIG_PositionHelper::Apply(whole, myPoint.position);
    const double dx = myPoint.point.X() - anchor.X(), dy = myPoint.point.Y() - anchor.Y();
    frame.Translate(dx, dy);
    auto move = [dx, dy](ModelData_Box2d& box) {
      // An empty box has no corners to move and has to stay empty.
      if (!box.IsEmpty()) {
        box = ModelData_Box2d(ModelData_Point2d(box.XMin() + dx, box.YMin() + dy),
                              ModelData_Point2d(box.XMax() + dx, box.YMax() + dy));
      }
    };
    std::for_each(rowBoxes.begin(), rowBoxes.end(), move);
    std::for_each(frameBoxes.begin(), frameBoxes.end(), move);
    // AppendContainer anchors what it is given once more; naming the drawing's own bottom-left
    // corner as the target keeps it in place.
    container.AppendContainer(frame, BasePMIG_PositionPoint(frame.ComputeBox().MinCorner(), BasePMIG_BottomLeft));
  }
  // Replaced as a whole, so a second call does not pile boxes up, though it draws the frame again.
  myRowBoxes = std::move(rowBoxes);
  myFrameBoxes = std::move(frameBoxes);
}

ModelData_Box2d BasePMIG_FrameGen::FrameBox(std::size_t frameNumber) const {
  return frameNumber < myFrameBoxes.size() ? myFrameBoxes[frameNumber] : ModelData_Box2d();
}

}  // namespace ferrox
