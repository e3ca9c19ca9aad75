#pragma once

#include <Geom_Surface.hxx>

namespace ferrox::internal {

// Whether an offset can be built over the surface (past offsets of offsets,
// which OpenCASCADE folds into one): its first derivatives give a normal at
// most points of a grid over its domain, a direction without bounds being
// taken over [-1e7, 1e7]. A basis whose normal is undefined nearly
// everywhere (a profile revolved along its own direction, a surface shrunk
// to a curve) has no offset; OpenCASCADE's offset evaluation falls back on
// higher derivatives at every point of such a basis, and its projections on
// it then take minutes.
bool CATGGeom_OffsetBasisHasNormal(const Handle(Geom_Surface)& basis);

} // namespace ferrox::internal
