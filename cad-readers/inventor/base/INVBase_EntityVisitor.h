#pragma once

namespace ferrox::internal {

// Entity classes that hold visitor slots but that no record of this reader
// makes (Slot is the slot's place in the visitor's order).
template <int Slot>
class INVSchema_UnusedEntity;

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
class INVSchema_Node;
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
class INVSchema_UFRxAssembly;
class INVSchema_UFRxInstance;

// Every class the visitor knows, in the order of its slots: X(class) once
// per class.
#define INV_VISITED_CLASSES(X)                  \
  X(INVSchema_UnusedEntity<1>)                  \
  X(INVSchema_Node)                             \
  X(INVSchema_AcGeMatrix3d)                     \
  X(INVSchema_AcGePoint3d)                      \
  X(INVSchema_AmRxComponentInstance)            \
  X(INVSchema_BBox)                             \
  X(INVSchema_GRxColor)                         \
  X(INVSchema_GRxMaterial)                      \
  X(INVSchema_MIxBrepComponent)                 \
  X(INVSchema_MIxEntityTag)                     \
  X(INVSchema_NMxBodyManager)                   \
  X(INVSchema_NMxBodyManagerStaticComponent)    \
  X(INVSchema_NMxStaticBodyEntry)               \
  X(INVSchema_PMxBodyNode)                      \
  X(INVSchema_PMxColorStylePrimAttr)            \
  X(INVSchema_PMxPartNode)                      \
  X(INVSchema_PMxPrimitiveAttr)                 \
  X(INVSchema_RSeAcisEntityContainer)           \
  X(INVSchema_RSeAcisEntityWrapper)             \
  X(INVSchema_RSeIDed)                          \
  X(INVSchema_UnusedEntity<21>)                 \
  X(INVSchema_RSeTypeCode)                      \
  X(INVSchema_UnusedEntity<23>)                 \
  X(INVSchema_UnusedEntity<24>)                 \
  X(INVSchema_UnusedEntity<25>)                 \
  X(INVSchema_SMxBodyDisplayList)               \
  X(INVSchema_SMxBodyDLBuilder)                 \
  X(INVSchema_SMxBodyDLEntity)                  \
  X(INVSchema_SMxBodyDLLODSet)                  \
  X(INVSchema_SMxBodyLODEntry)                  \
  X(INVSchema_SMxBodyLODSpec)                   \
  X(INVSchema_SMxColorMaterialPrimAttr)         \
  X(INVSchema_SMxDisplayList)                   \
  X(INVSchema_SMxDisplayListItem)               \
  X(INVSchema_SMxDisplayListLOD)                \
  X(INVSchema_SMxDisplayListSwitch)             \
  X(INVSchema_SMxGroupNode)                     \
  X(INVSchema_SMxPrimAttrStack)                 \
  X(INVSchema_SMxSceneNode)                     \
  X(INVSchema_UCxComponentNode)                 \
  X(INVSchema_UFRxAssembly)                     \
  X(INVSchema_UFRxInstance)

// Visits the records of an Inventor section: each entity calls VisitEnter
// with itself, visits its parts only when that returned true, then calls
// VisitLeave. A pair per class, Enter first.
class INVBase_EntityVisitor {
public:
#define INV_VISITOR_PAIR(Class)                       \
  virtual bool VisitEnter(const Class& entity) = 0;   \
  virtual void VisitLeave(const Class& entity) = 0;
  INV_VISITED_CLASSES(INV_VISITOR_PAIR)
#undef INV_VISITOR_PAIR

  virtual ~INVBase_EntityVisitor() = default;
};

// A visitor that does nothing and whose VisitEnter answers Descend, for
// visitors that care about a few classes only.
template <bool Descend>
class INVBase_VoidEntityVisitor : public INVBase_EntityVisitor {
public:
#define INV_VOID_VISITOR_PAIR(Class)                          \
  bool VisitEnter(const Class&) override { return Descend; }  \
  void VisitLeave(const Class&) override {}
  INV_VISITED_CLASSES(INV_VOID_VISITOR_PAIR)
#undef INV_VOID_VISITOR_PAIR
};

}  // namespace ferrox::internal
