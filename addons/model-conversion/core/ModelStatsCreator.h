#pragma once
// Counts parts, instances, assemblies, triangles and B-rep representations of
// the elements it visits into a ModelStats.

#include "ModelStats.h"
#include "kit/ModelData/ModelData_Model.h"

namespace orv {

class ModelStatsCreator : public ferrox::ModelData_Model::ElementVisitor {
public:
  explicit ModelStatsCreator(ModelStats& stats) : myStats(&stats) {}
  ~ModelStatsCreator() override = default;

  void operator()(const ferrox::ModelData_Part& part) override;
  bool VisitEnter(const ferrox::ModelData_Instance& instance) override;
  bool VisitEnter(const ferrox::ModelData_Assembly& assembly) override;
  void VisitLeave(const ferrox::ModelData_Instance&) override {}
  void VisitLeave(const ferrox::ModelData_Assembly&) override {}

private:
  ModelStats* myStats;
};

// Walks the model's root elements with a ModelStatsCreator adding to stats.
void addModelStats(const ferrox::ModelData_Model& model, ModelStats& stats);

} // namespace orv
