/*
 * Arranges the default view's properties as a tree keyed by instance, where following a property's
 * path leads to the element with its colour, visibility and matrix. BuildProvider fills the tree;
 * the walk then pushes and pops steps and asks what the view sets at the current path. Elements
 * point into the model's properties instead of copying them, so colours and matrices may be read
 * only while the model lives.
 */
#include "modelg/DS3DXMLModelG_PropertyPathProvider.h"

#include "schema/DS3DXMLSchema_DefaultView.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"

namespace ferrox::internal {

namespace {

// Totals of one walk over the tree; each NumOf method makes the whole walk again and picks one.
struct Counts {
  std::size_t elements = 0, matrices = 0, colours = 0, invisible = 0;
};

// Depth first over the tree; its depth is that of the longest property
// path, which the document's nesting does not bound, so the walk keeps its
// own stack.
Counts Count(const DS3DXMLModelG_PropertyPathProvider::TreePaths& paths) {
  using Element = DS3DXMLModelG_PropertyPathProvider::TreeElement;
  Counts counts;
  std::vector<const Element*> open;
  for (const auto& entry : paths.firstLevel) open.push_back(&entry.second);
  while (!open.empty()) {
    const Element* element = open.back();
    open.pop_back();
    // Elements that merely lead to a longer path count too: a single property with the path A, B,
    // C gives three.
    ++counts.elements;
    if (element->relativeMatrix) ++counts.matrices;
    if (element->color) ++counts.colours;
    if (!element->visible) ++counts.invisible;
    for (const auto& child : element->children) open.push_back(child.second.get());
  }
  return counts;
}

}  // namespace

// Takes the tree apart with a list, because nested shared pointers would otherwise be destroyed
// recursively, going deeper with each path step, and a very long path could exhaust the call
// stack.
DS3DXMLModelG_PropertyPathProvider::TreePaths::~TreePaths() {
  std::vector<std::shared_ptr<TreeElement>> pending;
  auto release = [&pending](TreeElement& element) {
    for (auto& child : element.children) pending.push_back(std::move(child.second));
    element.children.clear();
  };
  for (auto& entry : firstLevel) release(entry.second);
  while (!pending.empty()) {
    std::shared_ptr<TreeElement> element = std::move(pending.back());
    pending.pop_back();
    // An element that still has another owner keeps its children; only the last owner may empty
    // it.
    if (element.use_count() == 1) release(*element);
  }
}

DS3DXMLModelG_PropertyPathProvider::DS3DXMLModelG_PropertyPathProvider()
    : myPaths(std::make_shared<TreePaths>()) {}

DS3DXMLModelG_PropertyPathProvider DS3DXMLModelG_PropertyPathProvider::BuildProvider(const DS3DXMLBase_Model& model) {
  DS3DXMLModelG_PropertyPathProvider provider;
  const auto* root = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(model.Root());
  // Without such a root the tree stays empty, and every path then counts as visible, with no
  // colour and no matrix.
  if (!root) return provider;
  for (const auto& child : root->children) {
    const auto* view = dynamic_cast<const DS3DXMLSchema_DefaultView*>(child.get());
    if (!view) continue;
    for (const auto& entry : view->children) {
      const auto* property = dynamic_cast<const DS3DXMLSchema_DefaultViewProperty*>(entry.get());
      // ElementOf reads the first step of the path, so an empty path must not reach it.
      if (!property || property->occurrencePath.empty()) continue;
      // When several properties share a path, the last colour and the last matrix given win, but a
      // path once hidden stays hidden, since nothing here sets visible back to true.
      if (property->color) provider.ElementOf(property->occurrencePath).color = &*property->color;
      if (!property->visible) provider.ElementOf(property->occurrencePath).visible = false;
      if (!property->relativePosition.empty()) {
        provider.ElementOf(property->occurrencePath).relativeMatrix = &property->relativePosition;
      }
    }
  }
  return provider;
}

DS3DXMLModelG_PropertyPathProvider::TreeElement& DS3DXMLModelG_PropertyPathProvider::ElementOf(
    const std::vector<const DS3DXMLSchema_Instance3D*>& path) {
  TreeElement* element = &myPaths->firstLevel[path.front()];
  for (std::size_t i = 1; i < path.size(); ++i) {
    // A new key starts with a null pointer, which the next line fills. For the path A, B this
    // makes or finds A in the first level, then B among A's children.
    std::shared_ptr<TreeElement>& child = element->children[path[i]];
    if (!child) child = std::make_shared<TreeElement>();
    element = child.get();
  }
  return *element;
}

// A step the tree does not know is pushed as null, and so is everything below it, which keeps the
// stack as deep as the walk. With one property for A, B, the steps A, C, B push A's element, then
// null, null.
void DS3DXMLModelG_PropertyPathProvider::PushPathStep(const DS3DXMLSchema_Instance3D& instance) {
  const TreeElement* found = nullptr;
  if (myPaths->pathStack.empty()) {
    auto it = myPaths->firstLevel.find(&instance);
    if (it != myPaths->firstLevel.end()) found = &it->second;
  } else if (const TreeElement* top = myPaths->pathStack.back()) {
    auto it = top->children.find(&instance);
    if (it != top->children.end()) found = it->second.get();
  }
  myPaths->pathStack.push_back(found);
}

void DS3DXMLModelG_PropertyPathProvider::PopPathStep() { myPaths->pathStack.pop_back(); }

// Null means either no step yet or a path without an element; the queries below treat both as
// nothing set.
const DS3DXMLModelG_PropertyPathProvider::TreeElement* DS3DXMLModelG_PropertyPathProvider::Top() const {
  return myPaths->pathStack.empty() ? nullptr : myPaths->pathStack.back();
}

// Speaks for the last step only. A hidden instance higher up needs no test, because the visitor
// does not go below it.
bool DS3DXMLModelG_PropertyPathProvider::CurrentVisibility() const {
  const TreeElement* top = Top();
  return !top || top->visible;
}

// Gives the colour set for exactly this path; inheriting from the levels above is left to the
// converter's colour stack.
const DS3DXMLSchema_RGBAColor* DS3DXMLModelG_PropertyPathProvider::CurrentColor() const {
  const TreeElement* top = Top();
  return top ? top->color : nullptr;
}

const std::vector<double>* DS3DXMLModelG_PropertyPathProvider::CurrentRelativeMatrix() const {
  const TreeElement* top = Top();
  return top ? top->relativeMatrix : nullptr;
}

std::size_t DS3DXMLModelG_PropertyPathProvider::NumOfPathElements() const { return Count(*myPaths).elements; }
std::size_t DS3DXMLModelG_PropertyPathProvider::NumOfRelativeMatrices() const { return Count(*myPaths).matrices; }
std::size_t DS3DXMLModelG_PropertyPathProvider::NumOfColoringElements() const { return Count(*myPaths).colours; }
std::size_t DS3DXMLModelG_PropertyPathProvider::NumOfInvisibleElements() const { return Count(*myPaths).invisible; }

}  // namespace ferrox::internal
