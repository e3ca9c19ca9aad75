#pragma once

#include "kit/Base/Base_Export.h"

namespace ferrox {

class ModelData_Part;
class ModelData_Assembly;
class ModelData_Instance;

// Walks the product structure (ModelData_SceneGraphElement::Accept,
// ModelData_Model::Accept): parts reach operator(); assemblies and instances
// VisitEnter, then their children when it answers true, then VisitLeave. A
// part shared by several instances is visited once per instance path. Walks
// stop with Base_Exception "product structure deeper than 1024 levels".
class FERROX_EXPORT ModelData_ElementVisitor {
public:
  virtual ~ModelData_ElementVisitor();
  virtual void operator()(const ModelData_Part& part);
  virtual bool VisitEnter(const ModelData_Assembly& assembly);
  virtual void VisitLeave(const ModelData_Assembly& assembly);
  virtual bool VisitEnter(const ModelData_Instance& instance);
  virtual void VisitLeave(const ModelData_Instance& instance);
};

}  // namespace ferrox
