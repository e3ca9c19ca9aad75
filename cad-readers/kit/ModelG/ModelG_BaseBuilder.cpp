/*
 * Links elements into a product structure as a reader enters and leaves them. VisitEnter takes the
 * top of the stack as the parent, lets Link test and make the connection, and pushes the element
 * whatever the outcome; VisitLeave pops it. The Create methods make unlinked elements, and
 * placements and providers are set on them directly, without the stack. A misuse ends in a warning
 * and no change, not in an exception raised here.
 */
#include "kit/ModelG/ModelG_BaseBuilder.h"

#include <unordered_set>

#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

namespace {

// A provider the reader holds by shared pointer, kept by the representation
// through this counted wrapper.
class SharedProvider : public ModelData_PolyRepresentation::Provider {
public:
  explicit SharedProvider(std::shared_ptr<ModelData_PolyRepresentation::Provider> provider)
      : myProvider(std::move(provider)) {}
  void Feed(ModelData_PolyRepresentation& representation) const override { myProvider->Feed(representation); }
  // Both overloads are forwarded, so a feed with a progress status reaches the reader's own
  // provider with that status.
  void Feed(ModelData_PolyRepresentation& representation, const Base_ProgressStatus& status) const override {
    myProvider->Feed(representation, status);
  }

private:
  std::shared_ptr<ModelData_PolyRepresentation::Provider> myProvider;
};

const char* KindName(const ModelData_SceneGraphElement& element) {
  switch (element.TypeId()) {
    case ModelData_TI_Part:
      return "part";
    case ModelData_TI_Assembly:
      return "assembly";
    case ModelData_TI_Instance:
      return "instance";
    default:
      return "empty element";
  }
}

template <typename... Parts>
void Warn(const Parts&... parts) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  // The message is put together only when warnings are accepted, so a silenced logger costs no
  // formatting.
  if (logger.CanAccept(Base_Logger::Warning)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "Model builder: ";
    (buffer << ... << parts);
    logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
}

// Whether target is element or lies below it. The walk keeps its own stack
// and visits every element once, so neither a deep nor a widely shared
// structure costs more than its number of elements.
bool Reaches(const ModelData_SceneGraphElement& element, const ModelData_SceneGraphElement& target) {
  std::vector<ModelData_SceneGraphElement> pending{element};
  std::unordered_set<Base_Handle, Base_HandleHash> seen;
  while (!pending.empty()) {
    // The element is moved out before pop_back destroys its slot, and it must outlive the pushes
    // below, which may reallocate the vector.
    const ModelData_SceneGraphElement current = std::move(pending.back());
    pending.pop_back();
    if (current == target) {
      return true;
    }
    // An element met by a second path fails the insert and is not expanded again. Two instances of
    // one assembly therefore cost one walk of that assembly.
    if (current.IsNull() || !seen.insert(current).second) {
      continue;
    }
    if (const ModelData_Assembly assembly(current); !assembly.IsNull()) {
      for (const ModelData_Instance& instance : assembly.Instances()) {
        pending.push_back(instance);
      }
    } else if (const ModelData_Instance instance(current); !instance.IsNull()) {
      pending.push_back(instance.Reference());
    }
  }
  return false;
}

// A null target gives an empty element, so callers need just one test for both a missing target
// and an empty one.
ModelData_SceneGraphElement ElementOf(const boost::intrusive_ptr<ModelData_ElementTarget>& target) {
  return target ? target->SceneGraphElement() : ModelData_SceneGraphElement();
}

}  // namespace

ModelG_BaseBuilder::ModelG_BaseBuilder() = default;

ModelG_BaseBuilder::~ModelG_BaseBuilder() = default;

ModelG_BaseBuilder::Target ModelG_BaseBuilder::CreateAssembly(const TCollection_ExtendedString& name) {
  return CreateAssembly(Base_UTF16String(name));
}

ModelG_BaseBuilder::Target ModelG_BaseBuilder::CreateAssembly(const Base_UTF16String& name) {
  return Target(new ModelData_SingleElementTarget(ModelData_Assembly::Create(name)));
}

ModelG_BaseBuilder::Target ModelG_BaseBuilder::CreateInstance(const TCollection_ExtendedString& name) {
  return CreateInstance(Base_UTF16String(name));
}

ModelG_BaseBuilder::Target ModelG_BaseBuilder::CreateInstance(const Base_UTF16String& name) {
  // The instance starts with no reference and a default transformation. Link fills in the
  // reference when something is entered below it, and SetTransformation the placement; the two may
  // come in either order.
  return Target(new ModelData_SingleElementTarget(
      ModelData_Instance::Create(ModelData_SceneGraphElement(), ModelData_Transformation(), name)));
}

ModelG_BaseBuilder::Target ModelG_BaseBuilder::CreatePart(const TCollection_ExtendedString& name) {
  return CreatePart(Base_UTF16String(name));
}

ModelG_BaseBuilder::Target ModelG_BaseBuilder::CreatePart(const Base_UTF16String& name) {
  return Target(new ModelData_SingleElementTarget(ModelData_Part::Create(name)));
}

void ModelG_BaseBuilder::SetTransformation(const TargetRef& instance, const gp_Trsf& transformation) {
  SetTransformation(instance, ModelData_Transformation(transformation));
}

void ModelG_BaseBuilder::SetTransformation(const TargetRef& instance,
                                           const ModelData_Transformation& transformation) {
  const ModelData_SceneGraphElement element = ElementOf(instance);
  // The conversion doubles as the type check: it yields a null instance when the element is of
  // another kind.
  ModelData_Instance placed(element);
  if (placed.IsNull()) {
    Warn("a placement for ", KindName(element), " \"", element.Name(), "\", which is no instance, is ignored");
    return;
  }
  placed.SetTransformation(transformation);
}

void ModelG_BaseBuilder::SetProvider(const TargetRef& part,
                                     const std::shared_ptr<ModelData_PolyRepresentation::Provider>& provider) {
  // A null shared pointer is passed on as a null counted one. Wrapped in a SharedProvider it would
  // look like a provider, and its Feed would go through a null pointer.
  SetProvider(part, provider ? boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(new SharedProvider(provider))
                             : boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>());
}

void ModelG_BaseBuilder::SetProvider(const TargetRef& part,
                                     const boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>& provider) {
  const ModelData_SceneGraphElement element = ElementOf(part);
  ModelData_Part target(element);
  // The target is tested before the provider, so a wrong target is warned about even when the
  // provider is null.
  if (target.IsNull()) {
    Warn("a polygonal provider for ", KindName(element), " \"", element.Name(), "\", which is no part, is ignored");
    return;
  }
  if (!provider) {
    return;
  }
  // A part's second provider joins the representation that the first one created, so repeated
  // calls do not pile up fine representations.
  ModelData_PolyRepresentation representation = target.PolyRepresentation(ModelData_RM_FinePoly);
  if (representation.IsNull()) {
    representation = ModelData_PolyRepresentation::Create(ModelData_RM_FinePoly);
    target.AddRepresentation(representation);
  }
  representation.AddProvider(provider);
}

bool ModelG_BaseBuilder::VisitEnter(const TargetRef& target, bool /*first: an element is linked alike either way*/) {
  const ModelData_SceneGraphElement element = ElementOf(target);
  bool linked = false;
  if (element.IsNull()) {
    Warn("an empty element target is not linked");
  } else if (myStack.empty()) {
    LinkRoot(element);
    linked = true;
  } else {
    linked = Link(myStack.back(), element);
  }
  // A refused element is pushed as well, so what is entered below it is judged against it and not
  // against the element further out.
  myStack.push_back(element);
  return linked;
}

void ModelG_BaseBuilder::VisitLeave() {
  if (!myStack.empty()) {
    myStack.pop_back();
  }
}

// The tests run from cheap to costly: the kinds first, then the walk for a cycle, then the
// instance's present reference. Nothing is changed until all of them have passed.
bool ModelG_BaseBuilder::Link(const ModelData_SceneGraphElement& parent, const ModelData_SceneGraphElement& element) {
  const int parentType = parent.TypeId();
  const int type = element.TypeId();
  const bool fits = (parentType == ModelData_TI_Assembly && type == ModelData_TI_Instance) ||
                    (parentType == ModelData_TI_Instance && (type == ModelData_TI_Part || type == ModelData_TI_Assembly));
  if (!fits) {
    Warn(KindName(element), " \"", element.Name(), "\" cannot be placed under ", KindName(parent), " \"", parent.Name(),
         "\" and is not linked");
    return false;
  }
  if (Reaches(element, parent)) {
    Warn(KindName(element), " \"", element.Name(), "\" under ", KindName(parent), " \"", parent.Name(),
         "\" would close a cycle and is not linked");
    return false;
  }
  if (parentType == ModelData_TI_Assembly) {
    // The temporary is a handle to the same assembly, so the instance is added to the shared
    // object and shows wherever that assembly is used.
    ModelData_Assembly(parent).AddInstance(ModelData_Instance(element));
    return true;
  }
  ModelData_Instance instance(parent);
  const ModelData_SceneGraphElement reference = instance.Reference();
  // This comes before the test for an occupied instance; otherwise entering the same pair twice
  // would be reported as a conflict. A null reference cannot match, since the kinds were checked
  // above.
  if (reference == element) {
    return true;  // an instance entered again with what it refers to
  }
  if (!reference.IsNull()) {
    Warn(KindName(element), " \"", element.Name(), "\" is not linked: instance \"", parent.Name(), "\" refers to ",
         KindName(reference), " \"", reference.Name(), "\" already");
    return false;
  }
  instance.SetReference(element);
  return true;
}

}  // namespace ferrox
