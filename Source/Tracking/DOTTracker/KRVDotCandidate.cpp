/*
 * Gathers template matches from several threads, orders them and reports their memory. The methods
 * that add, move, sort, resize or clear hold the list's own mutex and not that of another list.
 * Reads such as size(), iteration and getMemUsage() take no lock, so they belong after the
 * parallel filling has ended. The two containers copy such lists and sum their memory figures
 * level by level.
 */
#include "DOTTracker/KRVDotCandidate.h"

namespace KRV {

bool DotCandidate::before(const DotCandidate& a, const DotCandidate& b) {
  if (a.score != b.score) return a.score > b.score;
  // Ties on score fall to position, so the order does not depend on which thread added first: at
  // equal score, (x 9, y 4) precedes (x 2, y 5). Equal candidates give false both ways, as
  // list::sort requires.
  if (a.y != b.y) return a.y < b.y;
  return a.x < b.x;
}

DotCandidateList::DotCandidateList() = default;

// The mutex cannot be copied; the new list starts with its own, unlocked.
DotCandidateList::DotCandidateList(const DotCandidateList& other) : Base(), candidates(other.candidates) {}

DotCandidateList& DotCandidateList::operator=(const DotCandidateList& other) {
  if (this == &other) return *this;
  {
    std::lock_guard<std::mutex> lock(mutex);
    candidates.clear();
  }
  for (const DotCandidate& c : other.candidates) candidates.push_back(c);
  return *this;
}

DotCandidateList::~DotCandidateList() {
  std::lock_guard<std::mutex> lock(mutex);
  candidates.clear();
}

void DotCandidateList::add(const DotCandidate& candidate) {
  std::lock_guard<std::mutex> lock(mutex);
  candidates.push_back(candidate);
}

void DotCandidateList::add(const_iterator position) {
  std::lock_guard<std::mutex> lock(mutex);
  candidates.push_back(*position);
}

void DotCandidateList::append(const DotCandidateList& other) {
  std::lock_guard<std::mutex> lock(mutex);
  candidates.insert(candidates.end(), other.candidates.begin(), other.candidates.end());
}

void DotCandidateList::take(DotCandidateList& other) {
  // Splicing a whole list into itself is undefined, so this case leaves early.
  if (&other == this) return;
  std::lock_guard<std::mutex> lock(mutex);
  candidates.splice(candidates.end(), other.candidates);
}

void DotCandidateList::sort() {
  std::lock_guard<std::mutex> lock(mutex);
  candidates.sort(&DotCandidate::before);
}

void DotCandidateList::resize(std::size_t n) {
  std::lock_guard<std::mutex> lock(mutex);
  // Cuts from the end, so after sort() the n best stay. A shorter list is filled up with default
  // candidates, whose score is 0 and templateEntry null.
  candidates.resize(n);
}

void DotCandidateList::clear() {
  std::lock_guard<std::mutex> lock(mutex);
  candidates.clear();
}

int DotCandidateList::getMemUsage() const {
  // Counts the candidates alone, not the list's nodes. Above 2^31 - 1 the int turns negative, but
  // its 32 bits stay right.
  return static_cast<int>(static_cast<uint32_t>(candidates.size() * sizeof(DotCandidate)));
}

DotCandidateContainer::DotCandidateContainer(const DotCandidateContainer& other) : DataContainer() {
  // The base was default-constructed and took nothing from `other`, so its state is assigned here.
  DataBase::operator=(other);
  elements_ = other.elements_;
}

DotCandidateContainer& DotCandidateContainer::operator=(const DotCandidateContainer& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  elements_ = other.elements_;
  return *this;
}

DotCandidateContainer::~DotCandidateContainer() = default;

bool DotCandidateContainer::isEmpty() const {
  for (const DotCandidateList& list : elements_)
    if (list.size() != 0) return false;
  return true;
}

int DotCandidateContainer::getMemUsage() const {
  uint64_t usage = sizeof(DotCandidateContainer);
  // Going through uint32_t undoes a negative figure: -1294967296 counts as 3000000000 bytes again.
  for (const DotCandidateList& list : elements_) usage += static_cast<uint32_t>(list.getMemUsage());
  return static_cast<int>(static_cast<uint32_t>(usage));
}

DOTHypothesesContainer::DOTHypothesesContainer(const DOTHypothesesContainer& other) : DataContainer() {
  DataBase::operator=(other);
  elements_ = other.elements_;
}

DOTHypothesesContainer& DOTHypothesesContainer::operator=(const DOTHypothesesContainer& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  elements_ = other.elements_;
  return *this;
}

DOTHypothesesContainer::~DOTHypothesesContainer() = default;

int DOTHypothesesContainer::getMemUsage() const {
  uint64_t usage = sizeof(DOTHypothesesContainer);
  for (const DotCandidateContainer& level : elements_) usage += static_cast<uint32_t>(level.getMemUsage());
  return static_cast<int>(static_cast<uint32_t>(usage));
}

}  // namespace KRV
