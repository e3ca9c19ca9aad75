#pragma once

// Results of DOT template matching, in three nested types: a DotCandidate is
// one match (window position, similarity, scale level, matched template and
// the camera pose it implies); a DotCandidateList is a thread-safe list of
// candidates that matching tasks fill in parallel; a DotCandidateContainer
// holds one list per template class and a DOTHypothesesContainer one
// DotCandidateContainer per scale level.

#include <cstdint>
#include <list>
#include <mutex>

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "DataBases/KRVDataContainer.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

struct DOTTemplateEntry;

struct KW_EXPORT DotCandidate {
  int32_t x = 0;
  int32_t y = 0;
  int32_t score = 0;
  float scale = 1.0f;
  /// Identity rotation, no translation, not valid until computed.
  EuclideanTransform pose{OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.0), OXM::Math::QuaternionT<double>(), false};
  /// The matched template's entry in its container; not owned.
  const DOTTemplateEntry* templateEntry = nullptr;

  /// True when `a` comes before `b`: higher score, then smaller y, then smaller x.
  static bool before(const DotCandidate& a, const DotCandidate& b);
};

class KW_EXPORT DotCandidateList : public Base {
 public:
  using Candidates = std::list<DotCandidate>;
  using iterator = Candidates::iterator;
  using const_iterator = Candidates::const_iterator;

  DotCandidateList();
  DotCandidateList(const DotCandidateList& other);
  DotCandidateList& operator=(const DotCandidateList& other);
  ~DotCandidateList() override;

  void add(const DotCandidate& candidate);
  void add(const_iterator position);
  /// Appends copies of `other`'s candidates; only this list is locked.
  void append(const DotCandidateList& other);
  /// Moves all of `other`'s candidates to the end in constant time; `other`
  /// must not be this list nor be used by another thread meanwhile.
  void take(DotCandidateList& other);
  /// Stable sort in the order of DotCandidate::before.
  void sort();
  void resize(std::size_t n);
  void clear();

  std::size_t size() const { return candidates.size(); }
  iterator begin() { return candidates.begin(); }
  iterator end() { return candidates.end(); }
  const_iterator begin() const { return candidates.begin(); }
  const_iterator end() const { return candidates.end(); }
  DotCandidate& front() { return candidates.front(); }
  const DotCandidate& front() const { return candidates.front(); }
  DotCandidate& back() { return candidates.back(); }
  const DotCandidate& back() const { return candidates.back(); }

  int getMemUsage() const override;

 private:
  mutable std::mutex mutex;
  Candidates candidates;
};

class KW_EXPORT DotCandidateContainer : public DataContainer<DotCandidateList> {
 public:
  DotCandidateContainer() = default;
  DotCandidateContainer(const DotCandidateContainer& other);
  DotCandidateContainer& operator=(const DotCandidateContainer& other);
  ~DotCandidateContainer() override;

  void resize(std::size_t n) { elements_.resize(n); }
  /// True when there is no list or none holds a candidate.
  bool isEmpty() const;
  int getMemUsage() const override;
};

class KW_EXPORT DOTHypothesesContainer : public DataContainer<DotCandidateContainer> {
 public:
  DOTHypothesesContainer() = default;
  DOTHypothesesContainer(const DOTHypothesesContainer& other);
  DOTHypothesesContainer& operator=(const DOTHypothesesContainer& other);
  ~DOTHypothesesContainer() override;

  void resize(std::size_t n) { elements_.resize(n); }
  int getMemUsage() const override;
};

}  // namespace KRV
