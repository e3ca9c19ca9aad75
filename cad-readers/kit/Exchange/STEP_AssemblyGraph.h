#pragma once

#include <Standard_Handle.hxx>

#include "kit/ModelG/ModelG_StructureCounts.h"

class StepData_StepModel;

namespace ferrox {

// The product structure of a loaded STEP file as a graph, before
// OpenCASCADE's transfer expands it: product definitions are its nodes and
// each NEXT_ASSEMBLY_USAGE_OCCURRENCE an edge from the assembly to the
// product it places. The counts weigh each product definition by the number
// of paths from the top products that reach it (assemblies: definitions
// that place others; parts: those that place none; instances: the usages).
// Definitions on a cycle of usages are reached by no path and not counted.
class STEP_AssemblyGraph {
public:
  static ModelG_StructureCounts Count(const Handle(StepData_StepModel)& model);
};

}  // namespace ferrox
