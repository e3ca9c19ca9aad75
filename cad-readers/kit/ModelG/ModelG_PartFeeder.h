#pragma once

#include <unordered_set>

#include "kit/Base/Base_HandleHash.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

// Feeds every representation of each part the walk reaches, once per part,
// and the property and PMI tables of every part, assembly and instance. A
// representation or table whose Feed throws is logged at level 4 ("Failed to
// read the content of <element name>: <text>") and left; the others are fed.
class ModelG_PartFeeder : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override;
  bool VisitEnter(const ModelData_Assembly& assembly) override;
  bool VisitEnter(const ModelData_Instance& instance) override;

private:
  void FeedProperties(const ModelData_SceneGraphElement& element);

  std::unordered_set<Base_Handle, Base_HandleHash> myFed;
};

}  // namespace ferrox
