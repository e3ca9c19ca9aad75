#pragma once

#include <TCollection_ExtendedString.hxx>
#include <gp_Trsf.hxx>

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_ElementTarget.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_SingleElementTarget.h"
#include "kit/ModelData/ModelData_Transformation.h"

namespace ferrox {

// Builds a product structure from a reader's walk of its own tree. The
// reader creates elements (CreateAssembly, CreateInstance, CreatePart) and
// then enters and leaves them in the nesting of its tree; the builder links
// each element it enters under the element entered around it:
// - a part or an assembly becomes the reference of the instance above;
// - an instance becomes a child of the assembly above;
// - with nothing entered, the element becomes a root (LinkRoot).
// An element entered again (first false) is linked again as the shared
// object it is. An element that cannot go where it is entered (a part or an
// instance under a part, an instance under an instance, a second reference
// for one instance, a part or an assembly straight under an assembly) and
// one that would close a cycle (the element above is reachable from it) are
// not linked, with a warning naming both; they are still entered, so that
// VisitLeave stays paired with VisitEnter. An instance entered with nothing
// below it stays an instance without reference, which the model's walks pass
// over.
class FERROX_EXPORT ModelG_BaseBuilder {
public:
  using Target = boost::intrusive_ptr<ModelData_SingleElementTarget>;
  using TargetRef = boost::intrusive_ptr<ModelData_ElementTarget>;

  ModelG_BaseBuilder();
  ModelG_BaseBuilder(const ModelG_BaseBuilder&) = delete;
  ModelG_BaseBuilder& operator=(const ModelG_BaseBuilder&) = delete;
  virtual ~ModelG_BaseBuilder();

  // New elements, not linked yet.
  Target CreateAssembly(const TCollection_ExtendedString& name);
  Target CreateAssembly(const Base_UTF16String& name);
  Target CreateInstance(const TCollection_ExtendedString& name);
  Target CreateInstance(const Base_UTF16String& name);
  Target CreatePart(const TCollection_ExtendedString& name);
  Target CreatePart(const Base_UTF16String& name);

  // Places an instance; a warning for a target that is no instance.
  void SetTransformation(const TargetRef& instance, const gp_Trsf& transformation);
  void SetTransformation(const TargetRef& instance, const ModelData_Transformation& transformation);

  // Gives a part a polygonal representation fed by the provider: the part's
  // fine one when it has one, else a new one. A warning for a target that is
  // no part; a null provider adds nothing.
  void SetProvider(const TargetRef& part, const std::shared_ptr<ModelData_PolyRepresentation::Provider>& provider);
  void SetProvider(const TargetRef& part, const boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>& provider);

  // Enters the target and links it (above); answers whether it was linked.
  // first tells a target entered for the first time from one entered again.
  bool VisitEnter(const TargetRef& target, bool first);
  // Leaves the target entered last; nothing when none is open.
  void VisitLeave();

  // How many targets are entered and not left.
  std::size_t Depth() const noexcept { return myStack.size(); }

protected:
  // Links an element entered with nothing around it.
  virtual void LinkRoot(const ModelData_SceneGraphElement& element) = 0;

private:
  bool Link(const ModelData_SceneGraphElement& parent, const ModelData_SceneGraphElement& element);

  std::vector<ModelData_SceneGraphElement> myStack;
};

}  // namespace ferrox
