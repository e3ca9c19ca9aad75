#pragma once

namespace ferrox {

// The kind of a PMI element. The readers use the named values; others are
// free and kept as they are given.
enum ModelData_PMIType : int {
  ModelData_PMIT_Text = 0,
  ModelData_PMIT_Dimension = 1,
  ModelData_PMIT_GeometricTolerance = 2,
  ModelData_PMIT_Datum = 7,
};

}  // namespace ferrox
