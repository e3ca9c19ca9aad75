/*
 * Files the parsed instances and representation instances under the reference that aggregates
 * them, then walks the result depth first for a visitor. Build fills both maps in one pass over
 * the model; Accept starts at the root, and the ApplyVisitor overloads call one another from a
 * reference to what it aggregates and from an instance to the reference it places. The path set
 * and the depth counter change during a const walk, so two walks of one model must not overlap.
 */
#include "modelg/DS3DXMLModelG_StructuredModel.h"

#include "base/DS3DXMLBase_Exception.h"
#include "base/DS3DXMLBase_VoidEntityVisitor.h"
#include "rm/DS3DXMLRM_Warning.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"

namespace ferrox::internal {

namespace {

// Files every instance and representation instance under its aggregating
// reference; goes below no reference, instance or representation.
class DataProviderVisitor : public DS3DXMLBase_VoidEntityVisitor<true> {
public:
  explicit DataProviderVisitor(DS3DXMLModelG_StructuredModel& model) : myModel(&model) {}

  // An instance whose aggregatedBy is null is filed under the null key, which the walk never looks
  // up, so it is not visited.
  bool VisitEnter(const DS3DXMLSchema_Instance3D& instance) override {
    myModel->instances[instance.aggregatedBy].push_back(&instance);
    return false;
  }
  bool VisitEnter(const DS3DXMLSchema_InstanceRep& instance) override {
    myModel->representations[instance.aggregatedBy].push_back(&instance);
    return false;
  }
  bool VisitEnter(const DS3DXMLSchema_Reference3D&) override { return false; }
  bool VisitEnter(const DS3DXMLSchema_ReferenceRep&) override { return false; }

private:
  DS3DXMLModelG_StructuredModel* myModel;
};

}  // namespace

std::shared_ptr<DS3DXMLModelG_StructuredModel> DS3DXMLModelG_StructuredModelBuilder::Build(
    const DS3DXMLBase_Model& model) {
  // Stays null if the model's root is not a Model3DXML or holds no product structure; the maps are
  // filled all the same, but Accept then visits nothing.
  const DS3DXMLSchema_Reference3D* root = nullptr;
  if (const auto* file = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(model.Root())) {
    for (const auto& child : file->children) {
      if (const auto* structure = dynamic_cast<const DS3DXMLSchema_ProductStructure*>(child.get())) {
        root = structure->root;
        break;
      }
    }
  }
  auto structured = std::make_shared<DS3DXMLModelG_StructuredModel>(root);
  structured->instances.max_load_factor(1.0f);
  structured->representations.max_load_factor(1.0f);
  DataProviderVisitor visitor(*structured);
  model.Accept(visitor);
  return structured;
}

void DS3DXMLModelG_StructuredModel::Accept(Visitor& visitor) const {
  if (myRoot) ApplyVisitor(visitor, myRoot);
}

void DS3DXMLModelG_StructuredModel::ApplyVisitor(Visitor& visitor,
                                                 const DS3DXMLSchema_Reference3D* const& reference) const {
  // VisitLeave follows even when VisitEnter returns false, so a visitor may push on enter and pop
  // on leave without remembering its answer.
  if (visitor.VisitEnter(*reference)) {
    // The reference is on the path only while its content is expanded. Two instances of B under A
    // therefore both expand B, while an instance of A anywhere below B is refused.
    myPath.insert(reference);
    auto reps = representations.find(reference);
    if (reps != representations.end()) {
      for (const DS3DXMLSchema_InstanceRep* instance : reps->second) {
        if (instance) ApplyVisitor(visitor, instance);
      }
    }
    auto children = instances.find(reference);
    if (children != instances.end()) {
      for (const DS3DXMLSchema_Instance3D* instance : children->second) ApplyVisitor(visitor, instance);
    }
    myPath.erase(reference);
  }
  visitor.VisitLeave(*reference);
}

void DS3DXMLModelG_StructuredModel::ApplyVisitor(Visitor& visitor,
                                                 const DS3DXMLSchema_Instance3D* const& instance) const {
  const DS3DXMLSchema_Reference3D* target = instance->instanceOf;
  // Tested before VisitEnter, so a left-out instance gives the visitor neither an enter nor a
  // leave.
  if (target && myPath.count(target)) {
    DS3DXMLRM_Warn("3DXML: instance '" + instance->name + "' would place '" + target->name +
                   "' inside itself; it is left out.");
    return;
  }
  // 1024 nested instances pass; the 1025th finds the depth at 1024 and throws.
  if (myDepth >= MaxDepth) {
    throw DS3DXMLBase_Exception(Base_UTF16String("3DXML product structure nested deeper than 1024 levels."));
  }
  ++myDepth;
  // Takes the level back on return and also when a visitor or a deeper level throws.
  struct Leave {
    std::size_t& depth;
    ~Leave() { --depth; }
  } leave{myDepth};
  // An instance without a target is still entered and left; there is just nothing below it.
  if (visitor.VisitEnter(*instance) && target) ApplyVisitor(visitor, target);
  visitor.VisitLeave(*instance);
}

void DS3DXMLModelG_StructuredModel::ApplyVisitor(Visitor& visitor,
                                                 const DS3DXMLSchema_InstanceRep* const& instance) const {
  if (visitor.VisitEnter(*instance) && instance->instanceOf) ApplyVisitor(visitor, *instance->instanceOf);
  visitor.VisitLeave(*instance);
}

void DS3DXMLModelG_StructuredModel::ApplyVisitor(Visitor& visitor,
                                                 const DS3DXMLSchema_ReferenceRep& representation) const {
  visitor.VisitEnter(representation);
  visitor.VisitLeave(representation);
}

}  // namespace ferrox::internal
