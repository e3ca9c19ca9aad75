#pragma once

namespace ferrox {

// Length units of the readers' parameters and the model; Base_Helper::UnitCoef
// gives each one's length in millimetres.
enum Base_LengthUnit : int {
  Base_LU_Millimeters = 0,
  Base_LU_Centimeters = 1,
  Base_LU_Meters = 2,
  Base_LU_Inches = 3,
  Base_LU_Feet = 4,
  Base_LU_Yards = 5,
  Base_LU_Micrometers = 6,
  Base_LU_Decimeters = 7,
  Base_LU_Kilometers = 8,
  Base_LU_Mils = 9,
  Base_LU_Miles = 10,
};

}  // namespace ferrox
