#pragma once

// The named anchors of a multi-model tracker arranged as a forest: the forest
// owns every anchor by name, keeps the ordered list of roots, and each anchor
// keeps the ordered list of its children in its member `children` (pointers
// to anchors of the same forest). After every operation that succeeds each
// anchor is a root or the child of exactly one anchor, once, and no anchor is
// its own ancestor; an operation that throws changes nothing.
//
// Kept apart from the tracker node so that the structure and its errors can
// be exercised without building any tracking pipeline.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"

namespace KRV {

namespace AnchorErrors {
/// Codes of the anchor errors raised as IssueException.
inline constexpr kwErrorCode kDuplicateName = 500;
inline constexpr kwErrorCode kUnknownName = 501;
inline constexpr kwErrorCode kInvalidParent = 502;

inline IssueException duplicateName(const std::string& name) {
  return IssueException(kDuplicateName, "The name for this anchor has already been used: " + name, name);
}
inline IssueException unknownName(const std::string& name) {
  return IssueException(kUnknownName, "Tracking anchor with the name '" + name + "' is not defined", name);
}
}  // namespace AnchorErrors

template <typename AnchorT>
class AnchorForest {
 public:
  using AnchorMap = std::map<std::string, std::unique_ptr<AnchorT>>;

  /// Every anchor in ascending byte order of the names.
  const AnchorMap& anchors() const { return anchors_; }
  const std::vector<AnchorT*>& roots() const { return roots_; }
  bool empty() const { return anchors_.empty(); }

  bool contains(const std::string& name) const { return anchors_.count(name) != 0; }

  /// Throws IssueException 501 when no anchor bears the name.
  AnchorT& get(const std::string& name) const {
    auto it = anchors_.find(name);
    if (it == anchors_.end()) throw AnchorErrors::unknownName(name);
    return *it->second;
  }

  /// Throws IssueException 500 when an anchor bears the name already.
  void checkNameUnused(const std::string& name) const {
    if (contains(name)) throw AnchorErrors::duplicateName(name);
  }

  /// Takes ownership under the name (500 when it is used); the anchor has no
  /// place in the forest yet: appendRoot or appendChild gives it one.
  AnchorT& store(const std::string& name, std::unique_ptr<AnchorT> anchor) {
    checkNameUnused(name);
    AnchorT& stored = *anchor;
    anchors_.emplace(name, std::move(anchor));
    return stored;
  }

  void appendRoot(AnchorT& anchor) { roots_.push_back(&anchor); }
  static void appendChild(AnchorT& parent, AnchorT& child) { parent.children.push_back(&child); }

  /// Removes the anchor; its children, in their order, become the last roots
  /// and keep their own subtrees.
  void remove(const std::string& name) {
    AnchorT& anchor = get(name);
    std::vector<AnchorT*> children = anchor.children;
    detach(anchor);
    roots_.insert(roots_.end(), children.begin(), children.end());
    anchors_.erase(name);
  }

  /// Erases the anchor and its whole subtree without promoting anything;
  /// names that are not stored are skipped. Used to undo a failed parse.
  void discardSubtree(const std::string& name) {
    auto it = anchors_.find(name);
    if (it == anchors_.end()) return;
    std::vector<std::string> names;
    forEachInSubtree(*it->second, [&](AnchorT& a) { names.push_back(nameOf(a)); });
    detach(*it->second);
    for (const std::string& n : names) anchors_.erase(n);
  }

  /// Makes `parentName` the parent of `name`, as its last child.
  void setParent(const std::string& name, const std::string& parentName) {
    AnchorT& anchor = get(name);
    AnchorT& parent = get(parentName);
    if (name == parentName)
      throw IssueException(AnchorErrors::kInvalidParent, "'" + name + "' cannot be its own parent",
                           name + " :: " + parentName);
    bool inSubtree = false;
    forEachInSubtree(anchor, [&](AnchorT& a) { inSubtree = inSubtree || &a == &parent; });
    if (inSubtree)
      throw IssueException(AnchorErrors::kInvalidParent,
                           "'" + name + "' is ancestor of '" + parentName + "' and cannot be made its child",
                           name + " :: " + parentName);
    detach(anchor);
    parent.children.push_back(&anchor);
  }

  /// Makes the anchor the last root (a root moves to the end of the roots).
  void removeParent(const std::string& name) {
    AnchorT& anchor = get(name);
    detach(anchor);
    roots_.push_back(&anchor);
  }

  /// "" for a root; otherwise the first anchor in name order listing it as a child.
  std::string parentName(const std::string& name) const {
    AnchorT& anchor = get(name);
    if (std::find(roots_.begin(), roots_.end(), &anchor) != roots_.end()) return "";
    for (const auto& [candidate, a] : anchors_) {
      if (std::find(a->children.begin(), a->children.end(), &anchor) != a->children.end()) return candidate;
    }
    throw InternalError("'" + name + "' is neither a root anchor nor has a parent anchor");
  }

  /// The name under which the anchor is stored ("" for a foreign anchor).
  std::string nameOf(const AnchorT& anchor) const {
    for (const auto& [name, a] : anchors_) {
      if (a.get() == &anchor) return name;
    }
    return "";
  }

  /// Depth first, the anchor itself first, children in their order.
  static void forEachInSubtree(AnchorT& anchor, const std::function<void(AnchorT&)>& visit) {
    visit(anchor);
    for (AnchorT* child : anchor.children) forEachInSubtree(*child, visit);
  }

 private:
  /// Takes the anchor out of the roots and out of every children list.
  void detach(AnchorT& anchor) {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), &anchor), roots_.end());
    for (auto& [name, a] : anchors_) {
      a->children.erase(std::remove(a->children.begin(), a->children.end(), &anchor), a->children.end());
    }
  }

  AnchorMap anchors_;
  std::vector<AnchorT*> roots_;
};

}  // namespace KRV
