#pragma once

// RelativeTransformGraph<T>: relative values between n nodes (cameras),
// closed transitively as links are added. value(i, j) is "j seen from i":
// for rigid poses P_i, P_j of one frame it is P_j * inverse(P_i), for
// integers x_j - x_i. Every node is linked to itself; a link, once set,
// never changes; whenever (i, j) and (i, k) are linked, so is (j, k), the
// first path found fixing its value.
//
// The value store is reserved for every pair at construction and never
// grows beyond it, so references into it stay valid while an insertion
// recurses.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Math/KRVEuclideanTransform.h"

namespace KRV {

namespace RelativeValue {
inline EuclideanTransform identity(const EuclideanTransform*) { return EuclideanTransform::identity(); }
inline EuclideanTransform relative(const EuclideanTransform& a, const EuclideanTransform& b) {
  return b * a.inverse();
}
template <typename T>
T identity(const T*) {
  return T(0);
}
template <typename T>
T relative(const T& a, const T& b) {
  return b - a;
}
}  // namespace RelativeValue

template <typename T>
class RelativeTransformGraph {
 public:
  explicit RelativeTransformGraph(std::size_t n) : n_(n), index_(n * n, 0) {
    values_.reserve(n * n + 1);
    values_.push_back(RelativeValue::identity(static_cast<const T*>(nullptr)));
    for (std::size_t i = 0; i < n; ++i) {
      index_[i * n + i] = values_.size();
      values_.push_back(RelativeValue::identity(static_cast<const T*>(nullptr)));
    }
  }

  std::size_t size() const { return n_; }

  /// Links i and j by the values a and b measured together; false (nothing
  /// changed) when they are linked already.
  bool addLinkage(const T& a, const T& b, std::size_t i, std::size_t j) {
    if (index_[i * n_ + j] != 0) return false;
    index_[i * n_ + j] = values_.size();
    values_.push_back(RelativeValue::relative(a, b));
    index_[j * n_ + i] = values_.size();
    values_.push_back(RelativeValue::relative(b, a));
    for (std::size_t k = 0; k < n_; ++k) {
      if (index_[i * n_ + k] != 0) addLinkage(value(i, j), value(i, k), j, k);
      if (index_[j * n_ + k] != 0) addLinkage(value(j, i), value(j, k), i, k);
    }
    return true;
  }

  /// Every ordered pair linked.
  bool isComplete() const { return values_.size() == n_ * n_ + 1; }

  bool isLinked(std::size_t i, std::size_t j) const { return index_[i * n_ + j] != 0; }

  /// The value of a linked pair; nothing for an unlinked one.
  std::optional<T> getLinkage(std::size_t i, std::size_t j) const {
    if (!isLinked(i, j)) return std::nullopt;
    return value(i, j);
  }

  /// The groups of linked nodes, ordered by their smallest member, members
  /// ascending.
  std::vector<std::vector<uint64_t>> getConnectedComponents() const {
    std::set<std::size_t> open;
    for (std::size_t k = 0; k < n_; ++k) open.insert(k);
    std::vector<std::vector<uint64_t>> components;
    for (std::size_t u = 0; u < n_; ++u) {
      if (!open.count(u)) continue;
      open.erase(u);
      std::vector<uint64_t> component{u};
      for (auto it = open.begin(); it != open.end();) {
        if (isLinked(u, *it)) {
          component.push_back(*it);
          it = open.erase(it);
        } else {
          ++it;
        }
      }
      components.push_back(std::move(component));
    }
    return components;
  }

 private:
  const T& value(std::size_t i, std::size_t j) const { return values_[index_[i * n_ + j]]; }

  std::size_t n_;
  std::vector<std::size_t> index_;
  std::vector<T> values_;
};

}  // namespace KRV
