#pragma once

#include <Standard_Handle.hxx>

#include <cstddef>
#include <string>
#include <vector>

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
  // A usage that closes a cycle of usages, named by the file's entity
  // labels ("#900 (NEXT_ASSEMBLY_USAGE_OCCURRENCE) places #40 ('level 1')
  // inside #24 ('level 2'), which #40 ('level 1') itself holds: a cycle of
  // assembly usages"), or empty; OpenCASCADE's transfer of such a file
  // recurses until the process's stack ends. The closing usage's number in
  // the model is left in closing when asked for.
  static std::string Cycle(const Handle(StepData_StepModel)& model, Standard_Integer* closing = nullptr);
  // Takes each usage that closes a cycle out of the loaded model, with its
  // placement, so that OpenCASCADE's transfer reads the rest; answers one
  // text, Cycle's of the first, with how many more were taken.
  static std::vector<std::string> SkipCycles(const Handle(StepData_StepModel)& model);
  // Takes out of the loaded model each CONTEXT_DEPENDENT_SHAPE_REPRESENTATION
  // (with its representation relationship) whose two representations are
  // those of other products than the two its usage joins, so that
  // OpenCASCADE's transfer reads the rest; answers one text for each ("#46
  // (CONTEXT_DEPENDENT_SHAPE_REPRESENTATION) places #54 ('P') inside #31
  // ('Top') by #47, which relates the representations of #31 ('Top') and #8
  // ('Sub')"). The transfer's check of such a placement's direction crashed.
  // A representation no SHAPE_DEFINITION_REPRESENTATION ties to a product
  // is not judged.
  static std::vector<std::string> SkipMismatchedPlacements(const Handle(StepData_StepModel)& model);
  // A representation relationship that closes a cycle of them, named by the
  // file's entity labels ("#9003 relates the representation #9001 to #10,
  // which leads back to #9001 through other representation relationships:
  // a cycle of representation relationships"), or empty. Each relationship
  // leads from its first representation to its second, as OpenCASCADE's
  // reading of a representation's items follows them; around a cycle that
  // reading recurses until the process's stack ends.
  // A chain of more relationships than kMaxRepresentationChain is refused
  // likewise (that reading recursed along 100,000 of them until the stack
  // ended); a real assembly's chain is as long as its deepest nesting.
  static constexpr std::size_t kMaxRepresentationChain = 1000;
  static std::string RepresentationCycle(const Handle(StepData_StepModel)& model);
};

}  // namespace ferrox
