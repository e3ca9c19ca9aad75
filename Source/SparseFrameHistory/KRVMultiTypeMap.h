#pragma once

// A class-bucketed, id-keyed map: an ordered map from a class's type record
// (ordered by the begin of its interval, see KRVTypeIDResolver.h) to a
// bucket, an ordered map from int32 id to item. The buckets of a class and
// of all classes registered below it form one contiguous run, so a class
// range is walked without filtering. Two empty sentinel buckets
// ("ABSTRACT_CLASSTYPE" at 0.0, "END_CLASSTYPE" at 1.0) are always there;
// every other bucket holds at least one item, so no walk ever meets an
// empty bucket between two items. The nodes of a map's buckets come from
// one NodePool per map (see KRVNodePool.h).

#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "SparseFrameHistory/KRVNodePool.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"

namespace KRV {

struct TypeRecordOrder {
  using is_transparent = void;
  bool operator()(const TypeRecord* a, const TypeRecord* b) const { return a->begin < b->begin; }
  bool operator()(const TypeRecord* a, double b) const { return a->begin < b; }
  bool operator()(double a, const TypeRecord* b) const { return a < b->begin; }
};

template <typename Item>
class MultiTypeMap {
 public:
  using Bucket =
      std::map<int32_t, Item, std::less<int32_t>, NodePoolAllocator<std::pair<const int32_t, Item>>>;
  using BucketMap = std::map<const TypeRecord*, Bucket, TypeRecordOrder>;
  using value_type = typename Bucket::value_type;

  /// A position (bucket, element). Dereferencing gives the (id, item) pair.
  template <typename BucketIt, typename ElementIt>
  class Position {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = typename MultiTypeMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = decltype(*std::declval<ElementIt>());
    using pointer = decltype(&*std::declval<ElementIt>());

    Position() = default;
    Position(BucketIt bucket, ElementIt element) : bucket_(bucket), element_(element) {}
    /// A mutable position converts to a constant one.
    template <typename B, typename E>
    Position(const Position<B, E>& other) : bucket_(other.bucketIterator()), element_(other.elementIterator()) {}

    reference operator*() const { return *element_; }
    pointer operator->() const { return &*element_; }

    Position& operator++() {
      ++element_;
      if (element_ == bucket_->second.end()) {
        ++bucket_;
        element_ = bucket_->second.begin();
      }
      return *this;
    }
    Position operator++(int) {
      Position old = *this;
      ++*this;
      return old;
    }
    Position& operator--() {
      while (element_ == bucket_->second.begin()) {
        --bucket_;
        element_ = bucket_->second.end();
      }
      --element_;
      return *this;
    }
    Position operator--(int) {
      Position old = *this;
      --*this;
      return old;
    }

    template <typename B, typename E>
    bool operator==(const Position<B, E>& o) const {
      return bucket_ == o.bucketIterator() && element_ == o.elementIterator();
    }

    /// The class record of the position's bucket and its id.
    const TypeRecord* getTypeRecord() const { return bucket_->first; }
    int32_t getTypeID() const { return bucket_->first->id; }

    BucketIt bucketIterator() const { return bucket_; }
    ElementIt elementIterator() const { return element_; }

   private:
    BucketIt bucket_{};
    ElementIt element_{};
  };

  using iterator = Position<typename BucketMap::iterator, typename Bucket::iterator>;
  using const_iterator = Position<typename BucketMap::const_iterator, typename Bucket::const_iterator>;

  MultiTypeMap() { addSentinels(); }
  // A copy holds copies of the items in storage of its own; a moved map
  // takes its source's storage along.
  MultiTypeMap(const MultiTypeMap& other) : buckets_(other.buckets_) {}
  MultiTypeMap& operator=(const MultiTypeMap& other) {
    if (this != &other) {
      BucketMap copy(other.buckets_);
      buckets_.swap(copy);
    }
    return *this;
  }
  MultiTypeMap(MultiTypeMap&& other) noexcept = default;
  MultiTypeMap& operator=(MultiTypeMap&& other) noexcept = default;

  /// Exchanges the contents (and their storage); positions stay valid.
  void swap(MultiTypeMap& other) noexcept {
    buckets_.swap(other.buckets_);
    pool_.swap(other.pool_);
  }

  /// Inserts a copy of the item under id n in the bucket of `record`
  /// (created when missing). An existing id keeps its item and is reported.
  std::pair<iterator, bool> insert(const TypeRecord* record, int32_t n, const Item& item) {
    return emplaceItem(record, n, item);
  }
  /// The same, moving the item in.
  std::pair<iterator, bool> insert(const TypeRecord* record, int32_t n, Item&& item) {
    return emplaceItem(record, n, std::move(item));
  }

  /// Sizes the next block of node storage for at least `count` more items,
  /// for a caller that knows how many it will insert.
  void reserve(std::size_t count) { pool().reserve(count); }

  /// The element with id n in the class range of `classId`, the first class
  /// (lowest begin) that holds it; the range's end when there is none.
  iterator find(int32_t classId, int32_t n) { return findIn<iterator>(buckets_, classId, n); }
  const_iterator find(int32_t classId, int32_t n) const { return findIn<const_iterator>(buckets_, classId, n); }

  iterator begin(int32_t classId) { return at<iterator>(buckets_, beginValue(classId)); }
  iterator end(int32_t classId) { return at<iterator>(buckets_, endValue(classId)); }
  const_iterator begin(int32_t classId) const { return at<const_iterator>(buckets_, beginValue(classId)); }
  const_iterator end(int32_t classId) const { return at<const_iterator>(buckets_, endValue(classId)); }
  /// By registered name (class name plus the form's suffix).
  iterator begin(const std::string& name) { return at<iterator>(buckets_, TypeIDResolver::sbegin(name)->first); }
  iterator end(const std::string& name) { return at<iterator>(buckets_, TypeIDResolver::send(name)->first); }
  const_iterator begin(const std::string& name) const {
    return at<const_iterator>(buckets_, TypeIDResolver::sbegin(name)->first);
  }
  const_iterator end(const std::string& name) const {
    return at<const_iterator>(buckets_, TypeIDResolver::send(name)->first);
  }

  /// Removes the element and, when it was the last of its bucket, the bucket.
  void erase(iterator position) {
    auto bucket = position.bucketIterator();
    bucket->second.erase(position.elementIterator());
    if (bucket->second.empty() && !isSentinel(bucket->first)) buckets_.erase(bucket);
  }

  /// Number of items in the class range.
  int count(int32_t classId) const {
    auto [first, last] = bucketRange(buckets_, classId);
    std::size_t n = 0;
    for (auto b = first; b != last; ++b) n += b->second.size();
    return static_cast<int>(n);
  }

  /// Largest id of the class range, at least -1.
  int32_t getGreatestID(int32_t classId) const {
    auto [first, last] = bucketRange(buckets_, classId);
    int32_t greatest = -1;
    for (auto b = first; b != last; ++b)
      if (!b->second.empty() && b->second.rbegin()->first > greatest) greatest = b->second.rbegin()->first;
    return greatest;
  }

  /// Number of items in all buckets.
  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& b : buckets_) n += b.second.size();
    return n;
  }
  bool empty() const { return size() == 0; }

  void clear() {
    buckets_.clear();
    addSentinels();
  }

  const BucketMap& getBuckets() const { return buckets_; }
  BucketMap& getBuckets() { return buckets_; }

 private:
  static bool isSentinel(const TypeRecord* r) {
    return r == TypeIDResolver::getEndClassType() || r == TypeIDResolver::getAbstractClassType();
  }

  void addSentinels() {
    if (!buckets_.empty()) return;
    buckets_.try_emplace(TypeIDResolver::getAbstractClassType());
    buckets_.try_emplace(TypeIDResolver::getEndClassType());
  }

  // The position of the first element at or after the first bucket whose
  // begin is not below `value`; empty buckets (the sentinels) are passed,
  // except the last one.
  template <typename Pos, typename Map>
  static Pos at(Map& buckets, double value) {
    auto bucket = buckets.lower_bound(value);
    while (bucket->second.empty() && std::next(bucket) != buckets.end()) ++bucket;
    return Pos(bucket, bucket->second.begin());
  }

  // The begin and end of a class's interval, read from its record. Every
  // end is the begin of another record, so these are the keys the
  // resolver's value index holds for them; an unknown id goes through the
  // resolver, which reports it.
  static const TypeRecord* knownRecord(int32_t classId) {
    const auto& list = TypeIDResolver::getTypeList();
    if (classId < 0 || static_cast<std::size_t>(classId) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(classId)];
  }
  static double beginValue(int32_t classId) {
    const TypeRecord* r = knownRecord(classId);
    return r ? r->begin : TypeIDResolver::ibegin(classId)->first;
  }
  static double endValue(int32_t classId) {
    const TypeRecord* r = knownRecord(classId);
    return r ? r->end : TypeIDResolver::iend(classId)->first;
  }

  template <typename Map>
  static auto bucketRange(Map& buckets, int32_t classId) {
    const double b = beginValue(classId);
    const double e = endValue(classId);
    return std::make_pair(buckets.lower_bound(b), buckets.lower_bound(e));
  }

  template <typename Pos, typename Map>
  static Pos findIn(Map& buckets, int32_t classId, int32_t n) {
    auto [first, last] = bucketRange(buckets, classId);
    for (auto b = first; b != last; ++b) {
      auto element = b->second.find(n);
      if (element != b->second.end()) return Pos(b, element);
    }
    while (last->second.empty() && std::next(last) != buckets.end()) ++last;
    return Pos(last, last->second.begin());
  }

  template <typename I>
  std::pair<iterator, bool> emplaceItem(const TypeRecord* record, int32_t n, I&& item) {
    auto bucket = buckets_.lower_bound(record);
    if (bucket == buckets_.end() || bucket->first != record)
      bucket = buckets_.emplace_hint(bucket, std::piecewise_construct, std::forward_as_tuple(record),
                                     std::forward_as_tuple(nodeAllocator()));
    Bucket& items = bucket->second;
    // Records are mostly filled in ascending id order (the stored forms are
    // read back that way): an id above the last one goes in at the end
    // without a search.
    if (!items.empty() && std::prev(items.end())->first < n)
      return {iterator(bucket, items.emplace_hint(items.end(), n, std::forward<I>(item))), true};
    auto [element, inserted] = items.try_emplace(n, std::forward<I>(item));
    if (!inserted)
      std::cout << "multiTypePtrMap::insert(): element with clsId=" << bucket->first->name << " and element ID=" << n
                << " already exists!" << std::endl;
    return {iterator(bucket, element), inserted};
  }

  NodePool& pool() {
    if (!pool_) pool_ = std::make_shared<NodePool>();
    return *pool_;
  }

  typename Bucket::allocator_type nodeAllocator() {
    pool();
    return typename Bucket::allocator_type(pool_);
  }

  BucketMap buckets_;
  std::shared_ptr<NodePool> pool_;
};

}  // namespace KRV
