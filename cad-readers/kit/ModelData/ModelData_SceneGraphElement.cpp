/*
 * Gives parts, assemblies and instances their shared attributes and the recursive walk over the
 * structure below them. The public methods are handles that deal with the empty element and then
 * forward to the Impl, whose mutex guards the appearance and both table lists. Tables attached to
 * a part also take over the part's feed lock. The walk dispatches on the type id and goes from
 * assembly to instances and from instance to its reference.
 */
#include "kit/ModelData/ModelData_SceneGraphElement.h"

#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

namespace {

// Deeper structures come only from broken or hostile files (an instance
// cycle among them); the walk's recursion stays far from the stack's end.
constexpr int kDeepestLevel = 1024;

// Visits depth first. Instances count as levels too: for a root assembly at depth 1, its instance
// is at 2 and the referenced part at 3.
void Walk(const ModelData_SceneGraphElement& element, ModelData_ElementVisitor& visitor, int depth) {
  // Depth 1024 is still visited and 1025 throws. The exception passes through the callers, so
  // elements already entered get no VisitLeave.
  if (depth > kDeepestLevel) {
    throw Base_Exception("product structure deeper than 1024 levels");
  }
  switch (element.TypeId()) {
    case ModelData_TI_Part:
      visitor(ModelData_Part(element));
      break;
    case ModelData_TI_Assembly: {
      const ModelData_Assembly assembly(element);
      // A false result skips the children only; VisitLeave below still runs, so enter and leave
      // calls stay paired.
      if (visitor.VisitEnter(assembly)) {
        for (const ModelData_Instance& instance : assembly.Instances()) {
          Walk(instance, visitor, depth + 1);
        }
      }
      visitor.VisitLeave(assembly);
      break;
    }
    case ModelData_TI_Instance: {
      const ModelData_Instance instance(element);
      if (visitor.VisitEnter(instance)) {
        const ModelData_SceneGraphElement reference = instance.Reference();
        // An instance without a reference is still entered and left, with nothing in between.
        if (!reference.IsNull()) {
          Walk(reference, visitor, depth + 1);
        }
      }
      visitor.VisitLeave(instance);
      break;
    }
    // Elements of another type are passed over without a call to the visitor.
    default:
      break;
  }
}

}  // namespace

ModelData_SceneGraphElement::Impl::~Impl() = default;

ModelData_Appearance ModelData_SceneGraphElement::Impl::Appearance() const {
  std::lock_guard<std::mutex> lock(myMutex);
  return myAppearance;
}

void ModelData_SceneGraphElement::Impl::SetAppearance(const ModelData_Appearance& appearance) {
  std::lock_guard<std::mutex> lock(myMutex);
  myAppearance = appearance;
}

std::vector<ModelData_PropertyTable> ModelData_SceneGraphElement::Impl::Properties() const {
  // Returns a copy taken under the mutex, so a caller can loop over it while another thread adds
  // tables.
  std::lock_guard<std::mutex> lock(myMutex);
  return myProperties;
}

void ModelData_SceneGraphElement::Impl::AddProperties(const ModelData_PropertyTable& table) {
  std::lock_guard<std::mutex> lock(myMutex);
  myProperties.push_back(table);
}

std::vector<ModelData_PMITable> ModelData_SceneGraphElement::Impl::PMI() const {
  std::lock_guard<std::mutex> lock(myMutex);
  return myPMI;
}

void ModelData_SceneGraphElement::Impl::AddPMI(const ModelData_PMITable& table) {
  std::lock_guard<std::mutex> lock(myMutex);
  myPMI.push_back(table);
}

// Accepts type ids in the range from Part to Instance; an object outside it leaves the element
// empty.
ModelData_SceneGraphElement::ModelData_SceneGraphElement(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_Part, ModelData_TI_Instance) {}

ModelData_Appearance ModelData_SceneGraphElement::Appearance() const {
  return IsNull() ? ModelData_Appearance() : ImplAs<Impl>()->Appearance();
}

void ModelData_SceneGraphElement::SetAppearance(const ModelData_Appearance& appearance) {
  if (!IsNull()) {
    ImplAs<Impl>()->SetAppearance(appearance);
  }
}

void ModelData_SceneGraphElement::AddProperties(const ModelData_PropertyTable& table) {
  if (IsNull() || table.IsNull()) {
    return;
  }
  // The conversion gives an empty part for assemblies and instances, whose tables keep their own
  // lock. Sharing comes before the table joins the list, so nobody can get it from this element
  // and feed it under the old lock.
  if (const ModelData_Part part(*this); !part.IsNull()) {
    table.TableImpl().lazy.ShareLock(part.PartImpl().feedLock);
  }
  ImplAs<Impl>()->AddProperties(table);
}

std::vector<ModelData_PropertyTable> ModelData_SceneGraphElement::Properties() const {
  return IsNull() ? std::vector<ModelData_PropertyTable>() : ImplAs<Impl>()->Properties();
}

void ModelData_SceneGraphElement::AddPMI(const ModelData_PMITable& table) {
  if (IsNull() || table.IsNull()) {
    return;
  }
  if (const ModelData_Part part(*this); !part.IsNull()) {
    table.TableImpl().lazy.ShareLock(part.PartImpl().feedLock);
  }
  ImplAs<Impl>()->AddPMI(table);
}

std::vector<ModelData_PMITable> ModelData_SceneGraphElement::PMI() const {
  return IsNull() ? std::vector<ModelData_PMITable>() : ImplAs<Impl>()->PMI();
}

void ModelData_SceneGraphElement::Accept(ModelData_ElementVisitor& visitor) const { Walk(*this, visitor, 1); }

}  // namespace ferrox
