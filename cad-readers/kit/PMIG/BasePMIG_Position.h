#pragma once

namespace ferrox {

// A point of a box, by which a box is anchored or picked.
enum BasePMIG_Position : int {
  BasePMIG_TopMiddle = 0,
  BasePMIG_BottomMiddle = 1,
  BasePMIG_LeftMiddle = 2,
  BasePMIG_RightMiddle = 3,
  BasePMIG_BottomLeft = 4,
  BasePMIG_TopLeft = 5,
  BasePMIG_BottomRight = 6,
  BasePMIG_TopRight = 7,
  BasePMIG_Center = 8,
};

}  // namespace ferrox
