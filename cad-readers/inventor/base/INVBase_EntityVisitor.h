#pragma once

namespace ferrox::internal {

class INVSchema_AcGeMatrix3d;
class INVSchema_AcGePoint3d;
class INVSchema_AmRxComponentInstance;
class INVSchema_BBox;
class INVSchema_GRxColor;
class INVSchema_GRxMaterial;
class INVSchema_MIxBrepComponent;
class INVSchema_MIxEntityTag;
class INVSchema_NMxBodyManager;
class INVSchema_NMxBodyManagerStaticComponent;
class INVSchema_NMxStaticBodyEntry;
class INVSchema_PMxBodyNode;
class INVSchema_PMxColorStylePrimAttr;
class INVSchema_PMxPartNode;
class INVSchema_PMxPrimitiveAttr;
class INVSchema_RSeAcisEntityContainer;
class INVSchema_RSeAcisEntityWrapper;
class INVSchema_RSeIDed;
class INVSchema_RSeTypeCode;
class INVSchema_SMxBodyDLBuilder;
class INVSchema_SMxBodyDLEntity;
class INVSchema_SMxBodyDLLODSet;
class INVSchema_SMxBodyDisplayList;
class INVSchema_SMxBodyLODEntry;
class INVSchema_SMxBodyLODSpec;
class INVSchema_SMxColorMaterialPrimAttr;
class INVSchema_SMxDisplayList;
class INVSchema_SMxDisplayListItem;
class INVSchema_SMxDisplayListLOD;
class INVSchema_SMxDisplayListSwitch;
class INVSchema_SMxGroupNode;
class INVSchema_SMxPrimAttrStack;
class INVSchema_SMxSceneNode;
class INVSchema_UCxComponentNode;

// Visits the records of an Inventor section: each entity calls VisitEnter
// with itself, visits its parts only when that returned true, then calls
// VisitLeave.
class INVBase_EntityVisitor {
public:
  virtual ~INVBase_EntityVisitor() = default;

  virtual bool VisitEnter(const INVSchema_AcGeMatrix3d& entity) = 0;
  virtual void VisitLeave(const INVSchema_AcGeMatrix3d& entity) = 0;
  virtual bool VisitEnter(const INVSchema_AcGePoint3d& entity) = 0;
  virtual void VisitLeave(const INVSchema_AcGePoint3d& entity) = 0;
  virtual bool VisitEnter(const INVSchema_AmRxComponentInstance& entity) = 0;
  virtual void VisitLeave(const INVSchema_AmRxComponentInstance& entity) = 0;
  virtual bool VisitEnter(const INVSchema_BBox& entity) = 0;
  virtual void VisitLeave(const INVSchema_BBox& entity) = 0;
  virtual bool VisitEnter(const INVSchema_GRxColor& entity) = 0;
  virtual void VisitLeave(const INVSchema_GRxColor& entity) = 0;
  virtual bool VisitEnter(const INVSchema_GRxMaterial& entity) = 0;
  virtual void VisitLeave(const INVSchema_GRxMaterial& entity) = 0;
  virtual bool VisitEnter(const INVSchema_MIxBrepComponent& entity) = 0;
  virtual void VisitLeave(const INVSchema_MIxBrepComponent& entity) = 0;
  virtual bool VisitEnter(const INVSchema_MIxEntityTag& entity) = 0;
  virtual void VisitLeave(const INVSchema_MIxEntityTag& entity) = 0;
  virtual bool VisitEnter(const INVSchema_NMxBodyManager& entity) = 0;
  virtual void VisitLeave(const INVSchema_NMxBodyManager& entity) = 0;
  virtual bool VisitEnter(const INVSchema_NMxBodyManagerStaticComponent& entity) = 0;
  virtual void VisitLeave(const INVSchema_NMxBodyManagerStaticComponent& entity) = 0;
  virtual bool VisitEnter(const INVSchema_NMxStaticBodyEntry& entity) = 0;
  virtual void VisitLeave(const INVSchema_NMxStaticBodyEntry& entity) = 0;
  virtual bool VisitEnter(const INVSchema_PMxBodyNode& entity) = 0;
  virtual void VisitLeave(const INVSchema_PMxBodyNode& entity) = 0;
  virtual bool VisitEnter(const INVSchema_PMxColorStylePrimAttr& entity) = 0;
  virtual void VisitLeave(const INVSchema_PMxColorStylePrimAttr& entity) = 0;
  virtual bool VisitEnter(const INVSchema_PMxPartNode& entity) = 0;
  virtual void VisitLeave(const INVSchema_PMxPartNode& entity) = 0;
  virtual bool VisitEnter(const INVSchema_PMxPrimitiveAttr& entity) = 0;
  virtual void VisitLeave(const INVSchema_PMxPrimitiveAttr& entity) = 0;
  virtual bool VisitEnter(const INVSchema_RSeAcisEntityContainer& entity) = 0;
  virtual void VisitLeave(const INVSchema_RSeAcisEntityContainer& entity) = 0;
  virtual bool VisitEnter(const INVSchema_RSeAcisEntityWrapper& entity) = 0;
  virtual void VisitLeave(const INVSchema_RSeAcisEntityWrapper& entity) = 0;
  virtual bool VisitEnter(const INVSchema_RSeIDed& entity) = 0;
  virtual void VisitLeave(const INVSchema_RSeIDed& entity) = 0;
  virtual bool VisitEnter(const INVSchema_RSeTypeCode& value) = 0;
  virtual void VisitLeave(const INVSchema_RSeTypeCode& value) = 0;
  virtual bool VisitEnter(const INVSchema_SMxBodyDLBuilder& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxBodyDLBuilder& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxBodyDLEntity& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxBodyDLEntity& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxBodyDLLODSet& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxBodyDLLODSet& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxBodyDisplayList& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxBodyDisplayList& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxBodyLODEntry& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxBodyLODEntry& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxBodyLODSpec& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxBodyLODSpec& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxColorMaterialPrimAttr& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxColorMaterialPrimAttr& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxDisplayList& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxDisplayList& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxDisplayListItem& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxDisplayListItem& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxDisplayListLOD& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxDisplayListLOD& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxDisplayListSwitch& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxDisplayListSwitch& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxGroupNode& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxGroupNode& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxPrimAttrStack& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxPrimAttrStack& entity) = 0;
  virtual bool VisitEnter(const INVSchema_SMxSceneNode& entity) = 0;
  virtual void VisitLeave(const INVSchema_SMxSceneNode& entity) = 0;
  virtual bool VisitEnter(const INVSchema_UCxComponentNode& entity) = 0;
  virtual void VisitLeave(const INVSchema_UCxComponentNode& entity) = 0;
};

// A visitor that does nothing and whose VisitEnter answers Descend, for
// visitors that care about a few classes only.
template <bool Descend>
class INVBase_VoidEntityVisitor : public INVBase_EntityVisitor {
public:
  bool VisitEnter(const INVSchema_AcGeMatrix3d&) override { return Descend; }
  void VisitLeave(const INVSchema_AcGeMatrix3d&) override {}
  bool VisitEnter(const INVSchema_AcGePoint3d&) override { return Descend; }
  void VisitLeave(const INVSchema_AcGePoint3d&) override {}
  bool VisitEnter(const INVSchema_AmRxComponentInstance&) override { return Descend; }
  void VisitLeave(const INVSchema_AmRxComponentInstance&) override {}
  bool VisitEnter(const INVSchema_BBox&) override { return Descend; }
  void VisitLeave(const INVSchema_BBox&) override {}
  bool VisitEnter(const INVSchema_GRxColor&) override { return Descend; }
  void VisitLeave(const INVSchema_GRxColor&) override {}
  bool VisitEnter(const INVSchema_GRxMaterial&) override { return Descend; }
  void VisitLeave(const INVSchema_GRxMaterial&) override {}
  bool VisitEnter(const INVSchema_MIxBrepComponent&) override { return Descend; }
  void VisitLeave(const INVSchema_MIxBrepComponent&) override {}
  bool VisitEnter(const INVSchema_MIxEntityTag&) override { return Descend; }
  void VisitLeave(const INVSchema_MIxEntityTag&) override {}
  bool VisitEnter(const INVSchema_NMxBodyManager&) override { return Descend; }
  void VisitLeave(const INVSchema_NMxBodyManager&) override {}
  bool VisitEnter(const INVSchema_NMxBodyManagerStaticComponent&) override { return Descend; }
  void VisitLeave(const INVSchema_NMxBodyManagerStaticComponent&) override {}
  bool VisitEnter(const INVSchema_NMxStaticBodyEntry&) override { return Descend; }
  void VisitLeave(const INVSchema_NMxStaticBodyEntry&) override {}
  bool VisitEnter(const INVSchema_PMxBodyNode&) override { return Descend; }
  void VisitLeave(const INVSchema_PMxBodyNode&) override {}
  bool VisitEnter(const INVSchema_PMxColorStylePrimAttr&) override { return Descend; }
  void VisitLeave(const INVSchema_PMxColorStylePrimAttr&) override {}
  bool VisitEnter(const INVSchema_PMxPartNode&) override { return Descend; }
  void VisitLeave(const INVSchema_PMxPartNode&) override {}
  bool VisitEnter(const INVSchema_PMxPrimitiveAttr&) override { return Descend; }
  void VisitLeave(const INVSchema_PMxPrimitiveAttr&) override {}
  bool VisitEnter(const INVSchema_RSeAcisEntityContainer&) override { return Descend; }
  void VisitLeave(const INVSchema_RSeAcisEntityContainer&) override {}
  bool VisitEnter(const INVSchema_RSeAcisEntityWrapper&) override { return Descend; }
  void VisitLeave(const INVSchema_RSeAcisEntityWrapper&) override {}
  bool VisitEnter(const INVSchema_RSeIDed&) override { return Descend; }
  void VisitLeave(const INVSchema_RSeIDed&) override {}
  bool VisitEnter(const INVSchema_RSeTypeCode&) override { return Descend; }
  void VisitLeave(const INVSchema_RSeTypeCode&) override {}
  bool VisitEnter(const INVSchema_SMxBodyDLBuilder&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxBodyDLBuilder&) override {}
  bool VisitEnter(const INVSchema_SMxBodyDLEntity&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxBodyDLEntity&) override {}
  bool VisitEnter(const INVSchema_SMxBodyDLLODSet&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxBodyDLLODSet&) override {}
  bool VisitEnter(const INVSchema_SMxBodyDisplayList&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxBodyDisplayList&) override {}
  bool VisitEnter(const INVSchema_SMxBodyLODEntry&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxBodyLODEntry&) override {}
  bool VisitEnter(const INVSchema_SMxBodyLODSpec&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxBodyLODSpec&) override {}
  bool VisitEnter(const INVSchema_SMxColorMaterialPrimAttr&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxColorMaterialPrimAttr&) override {}
  bool VisitEnter(const INVSchema_SMxDisplayList&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxDisplayList&) override {}
  bool VisitEnter(const INVSchema_SMxDisplayListItem&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxDisplayListItem&) override {}
  bool VisitEnter(const INVSchema_SMxDisplayListLOD&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxDisplayListLOD&) override {}
  bool VisitEnter(const INVSchema_SMxDisplayListSwitch&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxDisplayListSwitch&) override {}
  bool VisitEnter(const INVSchema_SMxGroupNode&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxGroupNode&) override {}
  bool VisitEnter(const INVSchema_SMxPrimAttrStack&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxPrimAttrStack&) override {}
  bool VisitEnter(const INVSchema_SMxSceneNode&) override { return Descend; }
  void VisitLeave(const INVSchema_SMxSceneNode&) override {}
  bool VisitEnter(const INVSchema_UCxComponentNode&) override { return Descend; }
  void VisitLeave(const INVSchema_UCxComponentNode&) override {}
};

}  // namespace ferrox::internal
