#pragma once

#include <Standard_Handle.hxx>
#include <TopoDS_Shell.hxx>

#include <string>
#include <vector>

#include "kit/Exchange/Exchange_FacetedShell.h"

class StepData_StepModel;

namespace ferrox {

// Faceted shells written into a STEP file as records of their own rather
// than through OpenCASCADE's translator, which spends about 1.5e-4 s and
// 13 kB per planar face. The document given to the translator holds a
// stand-in shell of one marked triangle for each faceted shell; after the
// translation the stand-ins are found in the translated model, and the
// written file is rewritten with each stand-in shell holding the faces of
// its triangles (advanced faces on planes, bounded by lines that
// neighbouring triangles share, as the translator writes them, without
// p-curves) and without the stand-in face's records.
// The stand-ins are told apart by their plane, at (k, 0, 0) for the k-th:
// a shape of the document's other B-reps that looks the same (a single
// triangle there) makes the splice fail with its reason rather than take
// the wrong shell.
class STEP_FacetedRecords {
public:
  // A stand-in shell for the facets, which must hold a triangle.
  TopoDS_Shell Defer(Exchange_FacetedShell::Facets facets);

  bool Empty() const noexcept { return myShells.empty(); }

  // Rewrites the file `from` that OpenCASCADE wrote of `model` into `to`.
  // Throws Base_Exception when a stand-in is not found in the model or the
  // file, or a file cannot be read or written.
  void Splice(const Handle(StepData_StepModel) & model, const std::string& from, const std::string& to) const;

private:
  std::vector<Exchange_FacetedShell::Facets> myShells;
};

}  // namespace ferrox
