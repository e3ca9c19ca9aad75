#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/DS3DXMLBase_Model.h"
#include "modelg/DS3DXMLModelG_ProductStructureVisitorWithConverter.h"
#include "schema/DS3DXMLSchema_Instance3D.h"
#include "schema/DS3DXMLSchema_InstanceRep.h"
#include "schema/DS3DXMLSchema_Reference3D.h"

namespace ferrox::internal {

// The product structure as a tree from its root reference: for each
// reference, the instances and representation instances it aggregates, in
// the order met. The walk converts a reference's representations before its
// child instances. It holds plain pointers into the parsed model, which must
// outlive it.
//
// The walk stays finite and shallow on any input: an instance that would
// place a reference inside itself (the reference is on the walk's path) is
// left out with a warning, and a path of more than MaxDepth instances fails
// with DS3DXMLBase_Exception.
class DS3DXMLModelG_StructuredModel {
public:
  using Visitor = DS3DXMLModelG_ProductStructureVisitorWithConverter;
  static constexpr std::size_t MaxDepth = 1024;

  explicit DS3DXMLModelG_StructuredModel(const DS3DXMLSchema_Reference3D* root) : myRoot(root) {}

  void Accept(Visitor& visitor) const;
  void ApplyVisitor(Visitor& visitor, const DS3DXMLSchema_Reference3D* const& reference) const;
  void ApplyVisitor(Visitor& visitor, const DS3DXMLSchema_Instance3D* const& instance) const;
  void ApplyVisitor(Visitor& visitor, const DS3DXMLSchema_InstanceRep* const& instance) const;
  void ApplyVisitor(Visitor& visitor, const DS3DXMLSchema_ReferenceRep& representation) const;

  const DS3DXMLSchema_Reference3D* Root() const { return myRoot; }
  std::unordered_map<const DS3DXMLSchema_Reference3D*, std::vector<const DS3DXMLSchema_Instance3D*>> instances;
  std::unordered_map<const DS3DXMLSchema_Reference3D*, std::vector<const DS3DXMLSchema_InstanceRep*>>
      representations;

private:
  const DS3DXMLSchema_Reference3D* myRoot;
  mutable std::unordered_set<const DS3DXMLSchema_Reference3D*> myPath;  // the references being expanded
  mutable std::size_t myDepth = 0;                                // instances on the path
};

class DS3DXMLModelG_StructuredModelBuilder {
public:
  // The first product structure of the model file gives the root; every
  // instance and representation instance of the parsed model is filed
  // under the reference that aggregates it.
  static std::shared_ptr<DS3DXMLModelG_StructuredModel> Build(const DS3DXMLBase_Model& model);
};

}  // namespace ferrox::internal
