#include "kit/Exchange/STEP_InstanceKinds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>

// gcc 12 false positive, throughout the messages built here: -Wrestrict in the
// inlined copy of a literal into a std::string ("#" + std::to_string(n)).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace ferrox {

namespace {

// An entity type's ancestors (itself included): a run of kSchemaAncestors.
struct SchemaTypeRow {
  unsigned first;
  unsigned count;
};

// One parameter: the attribute's name, the kinds of value it takes, those
// its lists' innermost values take, its flags and the entity types a
// reference (in its lists too) may name (a run of kSchemaTargets; their
// subtypes are admitted too).
struct SchemaAttributeRow {
  const char* name;
  unsigned kinds;
  unsigned members;
  unsigned flags;
  unsigned firstTarget;
  unsigned targets;
};
constexpr unsigned kOptional = 1;
// Derived in the type or a supertype: "*" stands there.
constexpr unsigned kDerived = 2;
// Derived by some subtype: "*" may stand there in a complex instance.
constexpr unsigned kDerivedBySubtype = 4;

// An entity type's parameters in the schemas of the mask (1 AP203, 2 AP214,
// 4 AP242, 8 merged): a run of kSchemaAttributes, of which the last `own`
// are the type's own attributes.
struct SchemaLayoutRow {
  unsigned type;
  unsigned schemas;
  unsigned first;
  unsigned count;
  unsigned own;
};

#include "kit/Exchange/STEP_SchemaKinds.inc"

constexpr std::size_t kTypes = sizeof kSchemaTypeNames / sizeof kSchemaTypeNames[0];
// A kept reference holds its attribute and type in 16 bits each.
static_assert(kTypes < 65536 && sizeof kSchemaAttributes / sizeof kSchemaAttributes[0] < 65536);

// Per schema and type, its layout (an index of kSchemaLayouts, -1 none); a
// type a schema does not hold takes the merged layout.
const std::array<std::vector<int>, 4>& Layouts() {
  static const std::array<std::vector<int>, 4> layouts = [] {
    std::array<std::vector<int>, 4> byType;
    for (auto& schema : byType) schema.assign(kTypes, -1);
    for (std::size_t i = 0; i < sizeof kSchemaLayouts / sizeof kSchemaLayouts[0]; ++i) {
      for (int schema = 0; schema < 4; ++schema) {
        if ((kSchemaLayouts[i].schemas >> schema) & 1) byType[static_cast<std::size_t>(schema)][kSchemaLayouts[i].type] = static_cast<int>(i);
      }
    }
    for (int schema = 0; schema < STEP_InstanceKinds::kMergedSchemas; ++schema) {
      for (std::size_t type = 0; type < kTypes; ++type) {
        int& layout = byType[static_cast<std::size_t>(schema)][type];
        if (layout < 0) layout = byType[STEP_InstanceKinds::kMergedSchemas][type];
      }
    }
    return byType;
  }();
  return layouts;
}

// Whether `type` is `target` or one of its subtypes.
bool IsKindOf(int type, unsigned target) {
  const SchemaTypeRow& row = kSchemaTypeRows[type];
  const unsigned short* first = kSchemaAncestors + row.first;
  return std::binary_search(first, first + row.count, static_cast<unsigned short>(target));
}

// "pnt" as "pnt", "edge_element" as "edge element".
std::string Words(const char* name) {
  std::string words = name;
  std::replace(words.begin(), words.end(), '_', ' ');
  return words;
}

// "a real or an integer", the kinds a mask holds.
std::string KindWords(unsigned kinds) {
  static const struct {
    unsigned kind;
    const char* words;
  } names[] = {{STEP_InstanceKinds::Real, "a real"},           {STEP_InstanceKinds::Integer, "an integer"},
               {STEP_InstanceKinds::String, "a string"},       {STEP_InstanceKinds::Enumeration, "an enumeration"},
               {STEP_InstanceKinds::Logical, "a logical"},     {STEP_InstanceKinds::Binary, "a binary"},
               {STEP_InstanceKinds::Reference, "a reference"}, {STEP_InstanceKinds::Aggregate, "a list"},
               {STEP_InstanceKinds::Typed, "a typed value"},   {STEP_InstanceKinds::Unset, "$"},
               {STEP_InstanceKinds::Derived, "*"}};
  std::vector<const char*> held;
  for (const auto& name : names) {
    if ((kinds & name.kind) != 0) held.push_back(name.words);
  }
  std::string text;
  for (std::size_t i = 0; i < held.size(); ++i) {
    text += i == 0 ? "" : i + 1 == held.size() ? " or " : ", ";
    text += held[i];
  }
  return text;
}

// "a real", the kind of a value the scan found (a point and a word is an
// enumeration, a point and digits a real).
std::string HeldWords(unsigned kinds) {
  if ((kinds & STEP_InstanceKinds::Enumeration) != 0 && (kinds & STEP_InstanceKinds::Real) == 0) return "an enumeration";
  if ((kinds & STEP_InstanceKinds::Real) != 0) return "a real";
  return KindWords(kinds);
}

// "reals or integers", the kinds of a list's values.
std::string PluralWords(unsigned kinds) {
  std::string words = KindWords(kinds);
  for (const auto& [one, many] : {std::pair<std::string, std::string>{"a real", "reals"},
                                  {"an integer", "integers"}, {"a string", "strings"},
                                  {"an enumeration", "enumerations"}, {"a logical", "logicals"},
                                  {"a binary", "binaries"}, {"a reference", "references"},
                                  {"a list", "lists"}, {"a typed value", "typed values"}}) {
    const std::size_t at = words.find(one);
    if (at != std::string::npos) words.replace(at, one.size(), many);
  }
  return words;
}

// "a CARTESIAN_POINT", "an EDGE or a VERTEX_LOOP", "a REPRESENTATION_ITEM,
// ... or another of 12 types", a reference's admitted types.
std::string TargetWords(const SchemaAttributeRow& row) {
  std::string text;
  const unsigned shown = std::min(row.targets, 3u);
  for (unsigned i = 0; i < shown; ++i) {
    const char* name = kSchemaTypeNames[kSchemaTargets[row.firstTarget + i]];
    text += i == 0 ? "" : (i + 1 == shown && shown == row.targets) ? " or " : ", ";
    text += std::strchr("AEIOU", name[0]) != nullptr ? "an " : "a ";
    text += name;
  }
  if (row.targets > shown) text += " or another of " + std::to_string(row.targets - shown) + " types";
  return text;
}

}  // namespace

int STEP_InstanceKinds::SchemaOfHeader(std::string_view header) {
  // FILE_SCHEMA (('AUTOMOTIVE_DESIGN { 1 0 10303 214 3 1 1 }')): the first
  // name, in any case.
  std::string upper(header.substr(0, std::min<std::size_t>(header.size(), 1 << 16)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t at = upper.find("FILE_SCHEMA");
  const std::size_t quote = at == std::string::npos ? at : upper.find('\'', at);
  if (quote == std::string::npos || quote > upper.find(';', at)) return kMergedSchemas;
  std::size_t end = quote + 1;
  while (end < upper.size() && (std::isalnum(static_cast<unsigned char>(upper[end])) || upper[end] == '_')) ++end;
  const std::string_view name = std::string_view(upper).substr(quote + 1, end - quote - 1);
  if (name == "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM_LF") return 0;
  if (name == "AUTOMOTIVE_DESIGN") return 1;
  if (name == "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF") return 2;
  return kMergedSchemas;
}

STEP_InstanceKinds::STEP_InstanceKinds(int schema)
    : mySchema(schema >= 0 && schema <= kMergedSchemas ? schema : kMergedSchemas) {}

int STEP_InstanceKinds::TypeCount() { return static_cast<int>(kTypes); }

const char* STEP_InstanceKinds::TypeName(int index) { return kSchemaTypeNames[index]; }

unsigned STEP_InstanceKinds::AttributeKinds(std::size_t attribute) { return kSchemaAttributes[attribute].kinds; }

unsigned STEP_InstanceKinds::MemberKinds(std::size_t attribute) { return kSchemaAttributes[attribute].members; }

bool STEP_InstanceKinds::HasTargets(std::size_t attribute) { return kSchemaAttributes[attribute].targets > 0; }

void STEP_InstanceKinds::Begin(long long entity, int type, bool part) {
  myEntity = entity;
  myType = type;
  myPart = part;
  myLayout = type < 0 ? -1 : Layouts()[static_cast<std::size_t>(mySchema)][static_cast<std::size_t>(type)];
  if (myLayout < 0) return;
  const SchemaLayoutRow& layout = kSchemaLayouts[myLayout];
  myFirst = layout.first + (part ? layout.count - layout.own : 0);
  myCount = part ? layout.own : layout.count;
}

std::string STEP_InstanceKinds::Subject(long long entity, int type, bool part) const {
  return "#" + std::to_string(entity) + ": " + kSchemaTypeNames[type] + (part ? " (a part of a complex instance)" : "");
}

void STEP_InstanceKinds::Slow(std::size_t place, unsigned kinds, long long target,
                              std::unordered_map<long long, std::string>& breaks) {
  const std::size_t attribute = myFirst + place;
  const SchemaAttributeRow& row = kSchemaAttributes[attribute];
  if (Admitted(kinds, row.kinds, attribute, target)) return;
  // What a subtype derives may hold anything the writer put there.
  if ((row.flags & kDerived) != 0 || (myPart && (row.flags & kDerivedBySubtype) != 0)) return;
  if (kinds == Unset && (row.flags & kOptional) != 0) return;
  // A name or other string left out: the model check mends or reads it.
  if ((kinds == Unset || kinds == Derived) && (row.kinds & ~String) == 0) return;
  if (breaks.count(myEntity) > 0) return;
  std::string words = Subject(myEntity, myType, myPart);
  if (kinds == Unset) {
    words += " leaves its " + Words(row.name) + " out ($), which the schema does not make optional";
  } else if (kinds == Derived) {
    words += " holds * in its " + Words(row.name) + ", which the schema does not derive";
  } else {
    words += " holds " + HeldWords(kinds) + " in its " + Words(row.name) + ", the schema asks for " + KindWords(row.kinds);
  }
  breaks.emplace(myEntity, std::move(words));
  myReasons.emplace(myEntity, kinds == Unset     ? STEP_SchemaBreak::Unset
                              : kinds == Derived ? STEP_SchemaBreak::Derived
                                                 : STEP_SchemaBreak::Kind);
}

bool STEP_InstanceKinds::Admitted(unsigned kinds, unsigned admitted, std::size_t attribute, long long target) {
  if ((kinds & admitted) == 0) return false;
  // A reference, whose target's type is known at the end (an id beyond
  // int is refused by the syntax check).
  if (target >= 0 && target <= INT_MAX && myEntity <= INT_MAX) {
    myReferences.push_back({static_cast<int>(myEntity), static_cast<int>(target), static_cast<unsigned short>(attribute),
                            static_cast<unsigned short>(myType), myPart});
  }
  return true;
}

void STEP_InstanceKinds::SlowMember(std::size_t place, unsigned kinds, long long target,
                                    std::unordered_map<long long, std::string>& breaks) {
  const std::size_t attribute = myFirst + place;
  const SchemaAttributeRow& row = kSchemaAttributes[attribute];
  if (Admitted(kinds, row.members, attribute, target)) return;
  // A list where the schema has none is named by Value; "$" and "*" in a
  // list, and anything where a subtype derives the attribute, are read as
  // OpenCASCADE reads them.
  if (row.members == 0 || kinds == Unset || kinds == Derived || (row.flags & (kDerived | kDerivedBySubtype)) != 0) return;
  if (breaks.count(myEntity) > 0) return;
  breaks.emplace(myEntity, Subject(myEntity, myType, myPart) + " holds " + HeldWords(kinds) + " in its " + Words(row.name) +
                               ", the schema asks for a list of " + PluralWords(row.members));
  myReasons.emplace(myEntity, STEP_SchemaBreak::Kind);
}

void STEP_InstanceKinds::Define(long long entity, int type, bool part) {
  if (entity < 0) return;
  // Dense ids (most files number their instances from 1) are kept by
  // position; beyond 4 M by id.
  constexpr long long kDense = 1LL << 22;
  int* at = nullptr;
  if (entity < kDense) {
    if (static_cast<std::size_t>(entity) >= myTypes.size()) {
      myTypes.resize(std::max<std::size_t>(static_cast<std::size_t>(entity) + 1, myTypes.size() * 2), 0);
    }
    at = &myTypes[static_cast<std::size_t>(entity)];
  } else {
    at = &mySparseTypes[entity];
  }
  if (part) {
    // A complex instance's parts' types are kept beside.
    *at = -1;
    myPartTypes.emplace(entity, type);
  } else {
    *at = type + 1;
  }
}

void STEP_InstanceKinds::Finish(std::unordered_map<long long, std::string>& breaks) {
  for (const Pending& reference : myReferences) {
    if (!breaks.empty() && breaks.count(reference.holder) > 0) continue;
    int type = 0;
    if (reference.target < static_cast<long long>(myTypes.size())) {
      type = myTypes[static_cast<std::size_t>(reference.target)];
    } else if (const auto found = mySparseTypes.find(reference.target); found != mySparseTypes.end()) {
      type = found->second;
    }
    // A target the file does not hold, or of a type the schemas do not
    // know: the model check names the one, OpenCASCADE reads the other.
    if (type == 0) continue;
    const SchemaAttributeRow& row = kSchemaAttributes[reference.attribute];
    const auto admitted = [&](int kind) {
      for (unsigned i = 0; i < row.targets; ++i) {
        if (IsKindOf(kind, kSchemaTargets[row.firstTarget + i])) return true;
      }
      return false;
    };
    std::string held;
    if (type > 0) {
      if (type - 1 >= static_cast<int>(kTypes) || admitted(type - 1)) continue;
      held = kSchemaTypeNames[type - 1];
      held = (std::strchr("AEIOU", held[0]) != nullptr ? "an " : "a ") + held;
    } else {
      // A complex instance is admitted where one of its parts is.
      bool any = false;
      std::string parts;
      const auto [first, last] = myPartTypes.equal_range(reference.target);
      for (auto part = first; part != last && !any; ++part) {
        if (part->second < 0 || admitted(part->second)) any = true;
        if (part->second >= 0) parts += (parts.empty() ? "" : ",") + std::string(kSchemaTypeNames[part->second]);
      }
      if (any) continue;
      held = "a complex instance (" + parts + ")";
    }
    breaks.emplace(reference.holder, Subject(reference.holder, reference.type, reference.part) + " refers in its " +
                                         Words(row.name) + " to #" + std::to_string(reference.target) + ", " + held +
                                         ", the schema asks for " + TargetWords(row));
    myReasons.emplace(reference.holder, STEP_SchemaBreak::Target);
  }
}

}  // namespace ferrox

#pragma GCC diagnostic pop
