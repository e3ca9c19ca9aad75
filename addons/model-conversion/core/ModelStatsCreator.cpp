#include "ModelStatsCreator.h"

#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_PolyShapeList.h"

namespace orv {

void ModelStatsCreator::operator()(const ferrox::ModelData_Part& part) {
  ++myStats->partCount;
  ferrox::ModelData_Part::RepresentationIterator representations(part);
  while (representations.HasNext()) {
    const ferrox::ModelData_Representation& representation = representations.Next();
    const int type = representation.TypeId();
    if (type == ferrox::ModelData_TI_PolyRepresentation && !representation.IsNull()) {
      // Every element of a poly shape list is an indexed triangle set.
      const ferrox::ModelData_PolyShapeList shapes = ferrox::ModelData_PolyRepresentation(representation).Get();
      for (std::size_t i = 0; i < shapes.Size(); ++i)
        myStats->triangleCount += static_cast<std::uint32_t>(shapes.Element(i).NumberOfFaces());
    } else if (type == ferrox::ModelData_TI_BRepRepresentation && !representation.IsNull()) {
      ++myStats->bRepCount;
    }
  }
}

bool ModelStatsCreator::VisitEnter(const ferrox::ModelData_Instance&) {
  ++myStats->instanceCount;
  return true;
}

bool ModelStatsCreator::VisitEnter(const ferrox::ModelData_Assembly&) {
  ++myStats->assemblyCount;
  return true;
}

void addModelStats(const ferrox::ModelData_Model& model, ModelStats& stats) {
  ModelStatsCreator creator(stats);
  ferrox::ModelData_Model::ElementIterator roots(model);
  while (roots.HasNext()) roots.Next().Accept(creator);
}

} // namespace orv
