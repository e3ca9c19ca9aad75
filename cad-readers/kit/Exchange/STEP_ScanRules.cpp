#include "kit/Exchange/STEP_ScanRules.h"

#include <string>
#include <unordered_map>
#include <vector>

// gcc 12 false positive, throughout the messages built here: -Wrestrict in the
// inlined copy of a literal into a std::string ("#" + std::to_string(n)).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace ferrox::step_scan {

namespace {

const ListBounds kListBounds[] = {
#include "kit/Exchange/STEP_SchemaTable.inc"
};

// The numbers of parameters an entity type takes, as a mask of the
// numbers the schemas give: of a simple instance, and of a part of a
// complex instance (its own attributes alone).
struct ParameterCounts {
  const char* entity;
  unsigned long long parameters;
  unsigned long long ownParameters;
};

const ParameterCounts kParameterCounts[] = {
#include "kit/Exchange/STEP_SchemaParameters.inc"
};

// The schemas' types by name.
const std::unordered_map<std::string, TypeSchema>& SchemaTypes() {
  static const std::unordered_map<std::string, TypeSchema> table = [] {
    std::unordered_map<std::string, TypeSchema> byType;
    for (const ListBounds& bounds : kListBounds) byType[bounds.entity].lists.push_back(&bounds);
    for (const ParameterCounts& counts : kParameterCounts) {
      TypeSchema& type = byType[counts.entity];
      type.parameters = counts.parameters;
      type.ownParameters = counts.ownParameters;
    }
    for (int i = 0; i < STEP_InstanceKinds::TypeCount(); ++i) byType[STEP_InstanceKinds::TypeName(i)].kinds = i;
    return byType;
  }();
  return table;
}

// "#30: DIRECTION holds 3 parameters, the schema asks for 2", for an
// instance (or a part of a complex instance) whose parameter count the mask
// does not hold; empty when it holds it.
std::string ParameterBreak(long long entity, const char* type, std::size_t held, unsigned long long allowed, bool part) {
  if (allowed == 0 || (held < 64 && ((allowed >> held) & 1) != 0)) {
    return {};
  }
  std::vector<std::string> counts;
  for (int n = 0; n < 64; ++n) {
    if (((allowed >> n) & 1) != 0) counts.push_back(std::to_string(n));
  }
  std::string asked = counts.back();
  if (counts.size() > 1) {
    asked = counts[0];
    for (std::size_t i = 1; i + 1 < counts.size(); ++i) asked += ", " + counts[i];
    asked += " or " + counts.back();
  }
  return "#" + std::to_string(entity) + ": " + type + (part ? " (a part of a complex instance)" : "") + " holds " +
         std::to_string(held) + (held == 1 ? " parameter" : " parameters") + ", the schema asks for " + asked;
}

// "#30: DIRECTION holds 0 direction ratios, the schema asks for 2 to 3";
// a complex instance's part is named as such.
std::string SchemaBreak(long long entity, const ListBounds& bounds, std::size_t values, bool part) {
  std::string words = bounds.attribute;
  for (char& c : words) c = c == '_' ? ' ' : c;
  const std::string held = words.back() == 's' ? std::to_string(values) + " " + words
                                                : std::to_string(values) + " values in its " + words;
  const std::string asked = bounds.upper < 0 ? "at least " + std::to_string(bounds.lower)
                            : bounds.upper == bounds.lower
                                ? std::to_string(bounds.lower)
                                : std::to_string(bounds.lower) + " to " + std::to_string(bounds.upper);
  return "#" + std::to_string(entity) + ": " + bounds.entity + (part ? " (a part of a complex instance)" : "") +
         " holds " + held + ", the schema asks for " + asked;
}

}  // namespace

const TypeSchema* SchemaType(const std::string& name) {
  const auto found = SchemaTypes().find(name);
  return found == SchemaTypes().end() ? nullptr : &found->second;
}

// At the end of a list holding `held` values: the parameter count of the
// type whose parameters it holds (parametersOf), or the bounds of the
// parameter at `place` (from 1) it is the list of (listBounds), as the
// schema gives them; a break (and what it is about) is added for an
// instance that has none.
void CheckCounts(std::unordered_map<long long, std::string>& breaks, std::unordered_map<long long, STEP_SchemaBreak>& reasons,
                 long long entity, const std::string& name, const TypeSchema* parametersOf, const TypeSchema* listBounds,
                 std::size_t held, int place, bool part) {
  if (parametersOf != nullptr && breaks.count(entity) == 0) {
    std::string fault =
        ParameterBreak(entity, name.c_str(), held, part ? parametersOf->ownParameters : parametersOf->parameters, part);
    if (!fault.empty()) {
      breaks.emplace(entity, std::move(fault));
      reasons.emplace(entity, STEP_SchemaBreak::Count);
    }
  }
  if (listBounds != nullptr && breaks.count(entity) == 0) {
    for (const ListBounds* list : listBounds->lists) {
      if ((part ? list->ownPlace : list->place) != place) continue;
      if (held < static_cast<std::size_t>(list->lower) || (list->upper >= 0 && held > static_cast<std::size_t>(list->upper))) {
        breaks.emplace(entity, SchemaBreak(entity, *list, held, part));
        reasons.emplace(entity, STEP_SchemaBreak::Length);
      }
    }
  }
}

}  // namespace ferrox::step_scan

#pragma GCC diagnostic pop
