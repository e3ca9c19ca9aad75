#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/DS3DXMLBase_Model.h"
#include "schema/DS3DXMLSchema_DefaultViewProperty.h"
#include "schema/DS3DXMLSchema_Instance3D.h"

namespace ferrox::internal {

// The default view's properties as a tree of instance paths, followed step
// by step during the product-structure walk: for the instance just entered
// it answers at once whether its exact path is visible, and which colour and
// relative matrix the default view gives it. A property says nothing about
// longer paths through its own. The tree points into the parsed model,
// which must outlive it.
class DS3DXMLModelG_PropertyPathProvider {
public:
  struct TreeElement {
    const std::vector<double>* relativeMatrix = nullptr;
    const DS3DXMLSchema_RGBAColor* color = nullptr;
    bool visible = true;
    std::unordered_map<const DS3DXMLSchema_Instance3D*, std::shared_ptr<TreeElement>> children;
  };

  struct TreePaths {
    TreePaths() = default;
    TreePaths(const TreePaths&) = delete;
    TreePaths& operator=(const TreePaths&) = delete;
    // Tears the tree down without recursion: a property's path may be as
    // long as its text.
    ~TreePaths();

    std::deque<const TreeElement*> pathStack;  // an entry is null off the tree
    std::unordered_map<const DS3DXMLSchema_Instance3D*, TreeElement> firstLevel;
  };

  DS3DXMLModelG_PropertyPathProvider();

  // The properties of every default view among the model file's top-level
  // entities, in order: a colour, a hidden flag and a non-empty matrix each
  // set the element of the property's path, later properties overwriting;
  // nothing sets a path visible again. An empty path is ignored.
  static DS3DXMLModelG_PropertyPathProvider BuildProvider(const DS3DXMLBase_Model& model);

  void PushPathStep(const DS3DXMLSchema_Instance3D& instance);
  void PopPathStep();

  bool CurrentVisibility() const;
  const DS3DXMLSchema_RGBAColor* CurrentColor() const;
  const std::vector<double>* CurrentRelativeMatrix() const;

  std::size_t NumOfPathElements() const;
  std::size_t NumOfRelativeMatrices() const;
  std::size_t NumOfColoringElements() const;
  std::size_t NumOfInvisibleElements() const;

private:
  TreeElement& ElementOf(const std::vector<const DS3DXMLSchema_Instance3D*>& path);
  const TreeElement* Top() const;

  std::shared_ptr<TreePaths> myPaths;
};

}  // namespace ferrox::internal
