#pragma once

#include "kit/ModelData/ModelData_Point.h"

namespace ferrox {

// A symbol of a graphical PMI element: its code, drawn as a character of the
// PMI symbol font at a position (the left end of its base line) with a
// height, in the plane of its element.
class ModelData_PMISymbolComponentImpl {
public:
  // The symbol codes; 0 is no symbol. 4, 22 and 31 are free.
  enum SymbolType : int {
    None = 0,
    Angularity = 1,
    Arrow = 2,
    Circularity = 3,
    Concentricity = 5,
    ConicalTaper = 6,
    Countersink = 7,
    Cylindricity = 8,
    Depth = 9,
    Diameter = 10,
    Flatness = 11,
    FreeState = 12,
    LeastMaterial = 13,
    MaxMaterial = 14,
    Parallelism = 15,
    Perpendicularity = 16,
    PlusMinus = 17,
    LineProfile = 18,
    ProjectedToleranceZone = 19,
    CircularRunout = 20,
    Slope = 21,
    Counterbore = 23,
    Square = 24,
    StatisticalTolerance = 25,
    Straightness = 26,
    SurfaceProfile = 27,
    Symmetry = 28,
    TangentPlane = 29,
    TotalRunout = 30,
    Position = 32,
    UnequallyDisposed = 33,
    Degree = 34,
  };

  SymbolType code = None;
  ModelData_Point position;
  double height = 0.0;
};

}  // namespace ferrox
