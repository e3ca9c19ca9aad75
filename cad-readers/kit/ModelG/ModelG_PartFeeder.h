#pragma once

#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/Base/Base_HandleHash.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

// Feeds every representation of each part the walk reaches, once per part,
// and the property and PMI tables of every part, assembly and instance. A
// representation or table whose Feed throws is logged at level 4 ("Failed to
// read the content of <element name>: <text>") and left; the others are fed.
//
// A concurrent feeder only notes the elements as the walk reaches them;
// Finish then feeds them on the kit's threads (Base_Threads), one task per
// element (elements that share a table or a representation in one), and logs what each feed logged in the walk's order, so the log
// and the content are those of a feed on one thread. Only for readers whose
// providers of different elements share no state.
class ModelG_PartFeeder : public ModelData_ElementVisitor {
public:
  explicit ModelG_PartFeeder(bool concurrent = false) : myConcurrent(concurrent) {}

  void operator()(const ModelData_Part& part) override;
  bool VisitEnter(const ModelData_Assembly& assembly) override;
  bool VisitEnter(const ModelData_Instance& instance) override;

  // Feeds what a concurrent feeder noted (nothing for the other kind).
  void Finish();

private:
  static void FeedProperties(const ModelData_SceneGraphElement& element);
  static void FeedRepresentations(const ModelData_Part& part);

  bool myConcurrent;
  std::unordered_set<Base_Handle, Base_HandleHash> myFed;
  // The elements noted, in the walk's order, and whether each is a part.
  std::vector<std::pair<ModelData_SceneGraphElement, bool>> myNoted;
};

}  // namespace ferrox
