#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/STEP_SchemaBreak.h"

namespace ferrox {

// The check of each parameter of each instance of a STEP file's data
// section against the EXPRESS schemas: the kind of its value (real,
// integer, string, enumeration or logical, binary, reference, list, typed
// value), the entity type a reference names (a subtype of what the schema
// asks for, a SELECT's entity members included), "$" only where the
// attribute is OPTIONAL and "*" only where it is derived. The table comes
// from make-step-schema-table --kinds (STEP_SchemaKinds.inc); the schema is
// the one the header's FILE_SCHEMA names, else the three merged.
//
// The scan of the text drives it: Begin for each instance (or part of a
// complex instance) whose type the schemas know, Value for each of its
// parameters as the scan classifies it, Define for each id's type. A value
// costs a table lookup and a mask test; references are kept (two ids and
// an attribute) and their targets checked once every type is known.
//
// Where the files the CAD systems write and the schema disagree the check
// is wider than the schema: a real admits an integer, a SELECT of defined
// types admits their untyped values, a name or other string left "$" or
// "*" is left to the model check's mending, anything stands where a
// subtype derives the attribute (NAMED_UNIT(#12) in a unit's complex
// form), and a reference may name what any of the schemas admits there.
class FERROX_EXPORT STEP_InstanceKinds {
public:
  // The kinds of value, as the table's bits.
  enum Kind : unsigned {
    Real = 1,
    Integer = 2,
    String = 4,
    Enumeration = 8,
    Logical = 16,
    Binary = 32,
    Reference = 64,
    Aggregate = 128,
    Typed = 256,
    // "$" and "*", which no attribute's kinds hold.
    Unset = 512,
    Derived = 1024,
  };
  // The merged schemas, for files whose FILE_SCHEMA names none of them.
  static constexpr int kMergedSchemas = 3;

  // The schema (0 AP203, 1 AP214, 2 AP242, kMergedSchemas) that the first
  // name of the header's FILE_SCHEMA names; the header text is that of the
  // file's start.
  static int SchemaOfHeader(std::string_view header);
  // The table's entity types, by index (a TypeIndex).
  static int TypeCount();
  static const char* TypeName(int index);

  explicit STEP_InstanceKinds(int schema);

  // The instance `entity` of the type (an index of TypeName, -1 for one
  // the schemas do not hold) whose parameters follow; part: a part of a complex
  // instance, which holds its type's own attributes alone.
  void Begin(long long entity, int type, bool part);
  // The parameter at `place` (from 0) of the instance begun last holds a
  // value of one of `kinds` (a number not yet told real or integer is
  // Integer, a word after a point Enumeration); a reference gives its
  // target. A break is added to `breaks` for an instance that has none.
  void Value(std::size_t place, unsigned kinds, long long target,
             std::unordered_map<long long, std::string>& breaks) {
    Check(place, kinds, target, breaks, false);
  }
  // A value within a list of the parameter at `place` (not a list
  // itself), as Value takes it: checked against the kinds of the list's
  // innermost values.
  void Member(std::size_t place, unsigned kinds, long long target,
              std::unordered_map<long long, std::string>& breaks) {
    Check(place, kinds, target, breaks, true);
  }
  // The type of an instance (as Begin takes it), or of one part of a complex one
  // (called for each part).
  void Define(long long entity, int type, bool part);
  // Checks the references' targets, adding breaks as Value does.
  void Finish(std::unordered_map<long long, std::string>& breaks);
  // What each break this check added is about, by the instance's number.
  const std::unordered_map<long long, STEP_SchemaBreak>& Reasons() const { return myReasons; }

private:
  // A value admitted by its kind alone costs a lookup and a mask test here;
  // the rest (references, breaks) is done out of line.
  void Check(std::size_t place, unsigned kinds, long long target, std::unordered_map<long long, std::string>& breaks,
             bool member) {
    if (myLayout < 0 || place >= myCount) return;
    const unsigned admitted = member ? MemberKinds(myFirst + place) : AttributeKinds(myFirst + place);
    if ((kinds & admitted) != 0 && (kinds != Reference || !HasTargets(myFirst + place))) return;
    if (member) {
      SlowMember(place, kinds, target, breaks);
    } else {
      Slow(place, kinds, target, breaks);
    }
  }
  static unsigned AttributeKinds(std::size_t attribute);
  static unsigned MemberKinds(std::size_t attribute);
  // Whether the value's kinds are among those admitted; a reference is
  // kept for the check of its target.
  bool Admitted(unsigned kinds, unsigned admitted, std::size_t attribute, long long target);
  static bool HasTargets(std::size_t attribute);
  void SlowMember(std::size_t place, unsigned kinds, long long target, std::unordered_map<long long, std::string>& breaks);
  void Slow(std::size_t place, unsigned kinds, long long target, std::unordered_map<long long, std::string>& breaks);
  // "#27: LINE", of a part "#27: LINE (a part of a complex instance)".
  std::string Subject(long long entity, int type, bool part) const;

  int mySchema;
  long long myEntity = -1;
  int myType = -1;
  bool myPart = false;
  int myLayout = -1;
  std::size_t myFirst = 0;  // the attribute row of the first parameter
  std::size_t myCount = 0;  // the parameters the table describes
  // The references whose targets are checked at the end (12 bytes each).
  struct Pending {
    int holder;
    int target;
    unsigned short attribute;
    unsigned short type;
    bool part;
  };
  std::vector<Pending> myReferences;
  // Per id, its type (the type + 1; 0 unknown, -1 a complex instance),
  // dense for the ids of most files, and the types of complex instances'
  // parts beside.
  std::vector<int> myTypes;
  std::unordered_map<long long, int> mySparseTypes;
  std::unordered_multimap<long long, int> myPartTypes;
  std::unordered_map<long long, STEP_SchemaBreak> myReasons;
};

}  // namespace ferrox
