#pragma once

#include <cstddef>
#include <limits>
#include <unordered_map>
#include <vector>

namespace ferrox {

// The references between the instances of a STEP file's data sections, as
// its text holds them: for each instance "#id = ...;", in the order of the
// file, the instances its parameters name, in the order they are written
// (a reference to an id no statement defines is left out, and the instance
// that holds it marked). The text scan
// builds it as it reads, so that the check of the loaded model walks what
// the transfer reaches without building OpenCASCADE's graph of the model a
// second time.
class STEP_ReferenceGraph {
public:
  // The instance #id begins; false, and nothing added, when an instance of
  // that id was already defined.
  bool AddInstance(long long id);
  // The instance begun last refers to #id.
  void AddReference(long long id) { myTargets.push_back(id); }
  // The instance begun last is a complex one ("#5 = (A() B());").
  void MarkComplex() { myMarks.back() |= kComplex; }
  // Turns the references into the instances they name; called once, after
  // the last instance.
  void Resolve();

  std::size_t Size() const { return myIds.size(); }
  // The instance of an id, or -1 where none is defined.
  long long IndexOf(long long id) const {
    if (id >= 0 && id < kDenseIds && static_cast<std::size_t>(id) < myDense.size() &&
        myDense[static_cast<std::size_t>(id)] != 0) {
      return static_cast<long long>(myDense[static_cast<std::size_t>(id)]) - 1;
    }
    if (myIndex.empty()) {
      return -1;
    }
    const auto found = myIndex.find(id);
    return found == myIndex.end() ? -1 : static_cast<long long>(found->second);
  }
  long long Id(std::size_t instance) const { return myIds[instance]; }
  bool IsComplex(std::size_t instance) const { return (myMarks[instance] & kComplex) != 0; }
  // Whether the instance refers to an id that no statement defines.
  bool HasMissingTarget(std::size_t instance) const { return (myMarks[instance] & kMissingTarget) != 0; }
  // The instances that one refers to, as indices: [First(i), First(i + 1))
  // of Target().
  std::size_t First(std::size_t instance) const { return myFirsts[instance]; }
  std::size_t Target(std::size_t at) const { return static_cast<std::size_t>(myTargets[at]); }

private:
  enum : unsigned char { kComplex = 1, kMissingTarget = 2 };
  // Ids below this are indexed by a table, one more than the instance (0:
  // none) for each id up to the largest defined; other ids (and any once
  // the instances outgrow the table's entries) by the map.
  static constexpr long long kDenseIds = 1LL << 22;

  std::vector<long long> myIds;
  std::vector<std::size_t> myFirsts{0};
  std::vector<unsigned char> myMarks;
  // Ids while the text is read, instance indices once resolved.
  std::vector<long long> myTargets;
  std::vector<unsigned> myDense;
  std::unordered_map<long long, std::size_t> myIndex;
  bool myResolved = false;
};

}  // namespace ferrox
