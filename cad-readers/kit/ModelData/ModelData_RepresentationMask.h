#pragma once

namespace ferrox {

// Kinds of representation, as bits: the B-rep, and the coarse, medium and
// fine polygonal levels.
enum ModelData_RepresentationMask : unsigned {
  ModelData_RM_BRep = 0x01,
  ModelData_RM_CoarsePoly = 0x10,
  ModelData_RM_MediumPoly = 0x20,
  ModelData_RM_FinePoly = 0x40,
  ModelData_RM_Poly = 0x70,
  ModelData_RM_Any = 0x71,
};

}  // namespace ferrox
