/*
 * Builds one process-wide registry that gives each item form an id and a nested interval of
 * doubles, then answers type questions from it by lookup and comparison. The first call to reach
 * builtIn() fills it: registerBuiltIns() walks a fixed list, registerForm() enters missing parents
 * first, and TypeIntervalTable places each form by halving a gap. fillCache() pairs item forms
 * with pointer forms afterwards, because it needs the finished table. The TypeIDResolver methods
 * are static reads of that shared state. An id is also the index into the type list, and several
 * id lookups answer 0, the id of END_CLASSTYPE, when they find nothing.
 */
#include "SparseFrameHistory/KRVTypeIDResolver.h"

#include <cmath>
#include <iostream>
#include <iterator>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/KRVTypeIDResolver";
// Base name of the topmost forms: it is registered bare and with "Ptr", "CItem" and "IItem", so
// each kind of form has a tree of its own directly below ABSTRACT_CLASSTYPE.
const char* const kTop = "NON_ACCESSIBLE_BASE_CLASS_NAME";

}  // namespace

// --- TypeIntervalTable -------------------------------------------------------

TypeIntervalTable::TypeIntervalTable() {
  // These ids are written by hand and must match the positions 0 and 1 in list_; counter_
  // continues at 2. The begins 0.0 and 1.0 bracket all later ones, so registerTop() can step from
  // the first index entry to a second without an end check.
  add(1.0, 1.0, "END_CLASSTYPE", 0);
  add(0.0, 1.0, "ABSTRACT_CLASSTYPE", 1);
}

// The three indexes keep raw pointers into records_, which works because emplace_back on a deque
// leaves references to existing elements valid. The id passed in has to equal the size of list_
// before the call, since record() uses the id as an index.
TypeRecord& TypeIntervalTable::add(double begin, double end, const std::string& name, int32_t id) {
  TypeRecord& r = records_.emplace_back();
  r.id = id;
  r.begin = begin;
  r.end = end;
  r.name = name;
  byValue_.emplace(begin, &r);  // an existing value keeps the older record
  list_.push_back(&r);
  byName_.emplace(name, &r);
  return r;
}

const TypeRecord* TypeIntervalTable::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const TypeRecord* TypeIntervalTable::record(int32_t id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= list_.size()) return nullptr;
  return list_[static_cast<std::size_t>(id)];
}

// The first top form gets (0 + 1) / 2 = 0.5 and thus [0.5, 1); the second sees 0.5 as the lowest
// begin and gets [0.25, 0.5). Later top forms therefore sort before earlier ones. Each end is
// copied from an indexed begin, which lets iend() find it again by exact comparison.
int32_t TypeIntervalTable::registerTop(const std::string& name) {
  if (const TypeRecord* known = find(name)) return known->id;
  auto first = byValue_.begin();
  auto next = std::next(first);
  const double begin = (first->first + next->first) * 0.5;
  const double end = next->first;
  // Two neighbouring doubles have no value between them, so the midpoint rounds onto one of them.
  // The test comes before counter_ is raised, so a failed registration uses up no id and the ids
  // stay in step with list_.
  if (!(begin > first->first) || !(begin < end))
    throw InternalError("TypeIDResolver: no room for type " + name + " below ABSTRACT_CLASSTYPE");
  const int32_t id = counter_++;
  add(begin, end, name, id);
  return id;
}

int32_t TypeIntervalTable::registerChild(int32_t parentId, const std::string& name) {
  if (const TypeRecord* known = find(name)) return known->id;
  const TypeRecord* parent = record(parentId);
  // An id outside the list gives a null parent and ends in the same branch as a begin missing from
  // the index.
  auto at = parent ? byValue_.find(parent->begin) : byValue_.end();
  if (at == byValue_.end()) {
    std::cout << "TypeIDResolver::resolveID() problem with type id maps!" << std::endl;
    return 0;
  }
  auto after = std::next(at);
  // The entry after the parent is its lowest child, or the end of its interval if it has none.
  // Below [0.5, 1) the first child gets [0.75, 1), the second [0.625, 0.75), and a child of the
  // first gets [0.875, 1), so siblings never overlap.
  const double next = after == byValue_.end() ? parent->end : after->first;
  const double begin = (parent->begin + next) * 0.5;
  // Each direct child halves the gap above the parent's begin, so a parent at 0.5 has room for 52
  // of them; the 53rd midpoint rounds back to 0.5 and throws.
  if (!(begin > parent->begin) || !(begin < next))
    throw InternalError("TypeIDResolver: no room for type " + name + " below " + parent->name);
  const int32_t id = counter_++;
  add(begin, next, name, id);
  return id;
}

// --- the built-in forms --------------------------------------------------------

namespace {

struct BuiltIn {
  BuiltIn();
  TypeIntervalTable table;
  // Both maps hold the pairs in both directions, item to pointer and pointer to item. They are
  // separate because one pointer form can have an "IItem" and a "CItem" partner, as the topmost
  // one has, and a single map could keep only one of them.
  std::map<int32_t, int32_t> internalCache;
  std::map<int32_t, int32_t> containerCache;
};

// Every built-in form with its parent form ("" for the top forms).
const std::map<std::string, std::string>& parents() {
  static const std::map<std::string, std::string> map = [] {
    std::map<std::string, std::string> m;
    const std::string top = kTop;
    for (const char* s : {"", "Ptr", "CItem", "IItem"}) m[top + s] = "";
    // Enters three parallel links per class: "SFHFrame" goes below the plain top form,
    // "SFHFramePtr" below the top "Ptr" form and "SFHFrameCItem" below the top "CItem" form. A
    // base named here needs an entry of its own with the same suffix, or registerForm() throws
    // when it climbs to it.
    auto chain = [&m](const std::string& cls, const std::string& base, const char* item) {
      for (const std::string& s : {std::string(""), std::string("Ptr"), std::string(item)}) m[cls + s] = base + s;
    };
    chain("SFHFrame", top, "CItem");
    chain("SFHEntityFeature", top, "CItem");
    chain("SFHPointEntityFeature", "SFHEntityFeature", "CItem");
    chain("SFHHomgPointEntityFeature", "SFHPointEntityFeature", "CItem");
    chain("SFHHomgPointCovEntityFeature", "SFHHomgPointEntityFeature", "CItem");
    chain("SFHRelationFeature", top, "IItem");
    chain("SFHPointRelationFeature", "SFHRelationFeature", "IItem");
    chain("SFHHomgPointRelationFeature", "SFHPointRelationFeature", "IItem");
    chain("SFHHomgPointCovRelationFeature", "SFHHomgPointRelationFeature", "IItem");
    chain("SFHMarkerRelationFeature", "SFHRelationFeature", "IItem");
    chain("SFHAdapterRelationFeature", "SFHRelationFeature", "IItem");
    // The template features have different parents depending on the form. Plain "MarkerTempl"
    // climbs through ObjectModel, DataSet and DataBase to the top form, so it is not a kind of
    // plain SFHEntityFeature, while its "TemplPtr" and "TemplCItem" forms do end up below the
    // matching SFHEntityFeature forms.
    m["DataBase"] = top;
    m["DataSet"] = "DataBase";
    m["ObjectModel"] = "DataSet";
    m["DataBaseTemplPtr"] = "SFHEntityFeaturePtr";
    m["DataBaseTemplCItem"] = "SFHEntityFeatureCItem";
    m["DataSetTemplPtr"] = "DataBaseTemplPtr";
    m["DataSetTemplCItem"] = "DataBaseTemplCItem";
    m["ObjectModelTemplPtr"] = "DataSetTemplPtr";
    m["ObjectModelTemplCItem"] = "DataSetTemplCItem";
    m["MarkerTempl"] = "ObjectModel";
    m["MarkerTemplPtr"] = "ObjectModelTemplPtr";
    m["MarkerTemplCItem"] = "ObjectModelTemplCItem";
    m["AdapterTempl"] = "DataSet";
    m["AdapterTemplPtr"] = "DataSetTemplPtr";
    m["AdapterTemplCItem"] = "DataSetTemplCItem";
    return m;
  }();
  return map;
}

// Recurses up the parent map until it meets a registered form or a top form, then registers on the
// way back down. A parent must exist first because the child's interval is cut out of the
// parent's.
int32_t registerForm(TypeIntervalTable& table, const std::string& name) {
  if (const TypeRecord* known = table.find(name)) return known->id;
  const auto& p = parents();
  auto it = p.find(name);
  if (it == p.end()) throw InternalError("TypeIDResolver: unknown type " + name);
  if (it->second.empty()) return table.registerTop(name);
  const int32_t parent = registerForm(table, it->second);
  return table.registerChild(parent, name);
}

// The item classes in the order in which their forms are requested; each
// requests its plain, pointer and item form.
void registerBuiltIns(TypeIntervalTable& table) {
  struct Unit {
    const char* name;
    const char* item;
  };
  // Row order decides ids and intervals. The first row yields 2, 3, 4 for the plain top form,
  // SFHRelationFeature and SFHAdapterRelationFeature, then 5 to 7 for their "Ptr" forms and 8 to
  // 10 for their "IItem" forms. Moving or inserting a row renumbers what follows.
  const Unit units[] = {
      {"SFHAdapterRelationFeature", "IItem"},
      {"SFHEntityFeature", "CItem"},
      {"MarkerTempl", "CItem"},
      {"AdapterTempl", "CItem"},
      {"SFHFrame", "CItem"},
      {"SFHHomgPointCovEntityFeature", "CItem"},
      {"SFHHomgPointCovRelationFeature", "IItem"},
      {"SFHHomgPointEntityFeature", "CItem"},
      {"SFHHomgPointRelationFeature", "IItem"},
      {"SFHMarkerRelationFeature", "IItem"},
      {"SFHPointEntityFeature", "CItem"},
      {"SFHRelationFeature", "IItem"},
  };
  for (const Unit& u : units)
    for (const std::string& s : {std::string(""), std::string("Ptr"), std::string(u.item)})
      registerForm(table, u.name + s);
}

void fillCache(const TypeIntervalTable& table, const std::string& suffix, std::map<int32_t, int32_t>& cache) {
  for (const TypeRecord* r : table.getTypeList()) {
    const std::size_t at = r->name.rfind(suffix);
    // The suffix has to end the name. The npos test must come first, since adding the suffix
    // length to npos would wrap around.
    if (at == std::string::npos || at + suffix.size() != r->name.size()) continue;
    const TypeRecord* ptr = table.find(r->name.substr(0, at) + "Ptr");
    if (!ptr) continue;
    cache.emplace(r->id, ptr->id);
    cache.emplace(ptr->id, r->id);
  }
}

// Runs inside the initialisation of the static in builtIn(), so the helpers called here take the
// table as a parameter. Going through the free function table() would re-enter that
// initialisation, which is undefined behaviour.
BuiltIn::BuiltIn() {
  registerBuiltIns(table);
  fillCache(table, "IItem", internalCache);
  fillCache(table, "CItem", containerCache);
}

// Made on first use, under the function-local static's guard.
BuiltIn& builtIn() {
  static BuiltIn registry;
  return registry;
}

const TypeIntervalTable& table() { return builtIn().table; }

// This is the END_CLASSTYPE entry, not the map's own end(). It is also where intervals ending at
// 1.0 stop, and an unknown id gets it from both ibegin() and iend(), which makes an empty range.
TypeIDResolver::Position endPosition() { return table().getTypesByValue().find(1.0); }

void reportId(const char* op, int32_t id) {
  std::cout << "TypeIDResolver::" << op << "(): no such type id: " << id << std::endl;
  KRV_LOG(LOG_WARNING, kSource, "TypeIDResolver::%s(): no such type id: %i\n", op, id);
}

// Replaces the last occurrence of `from` by `to`; false when there is none.
bool replaceLast(std::string& name, const std::string& from, const std::string& to) {
  const std::size_t at = name.rfind(from);
  if (at == std::string::npos) return false;
  name.replace(at, from.size(), to);
  return true;
}

int32_t fromPointer(int32_t pointerId, const std::map<int32_t, int32_t>& cache, const char* suffix) {
  auto hit = cache.find(pointerId);
  if (hit != cache.end()) return hit->second;
  const auto& list = table().getTypeList();
  // The cast turns a negative id into a large value, so one comparison rejects both ends of the
  // range.
  if (static_cast<uint32_t>(pointerId) >= list.size()) {
    std::cout << "ID exceeds list length1" << std::endl;
    return 0;
  }
  std::string name = list[static_cast<std::size_t>(pointerId)]->name;
  // Reached when the cache has no pair. SFHEntityFeaturePtr asked for its "IItem" form becomes
  // "SFHEntityFeatureIItem", which is not registered, and the answer is 0.
  if (!replaceLast(name, "Ptr", suffix)) {
    std::cout << "could not replace correctly for " << name << std::endl;
    return 0;
  }
  const TypeRecord* r = table().find(name);
  if (!r) {
    std::cout << "type not found " << name << std::endl;
    return 0;
  }
  return r->id;
}

}  // namespace

// --- TypeIDResolver ------------------------------------------------------------

int32_t TypeIDResolver::idOfForm(const std::string& name) {
  const TypeRecord* r = table().find(name);
  if (!r) throw InternalError("TypeIDResolver: unknown type " + name);
  return r->id;
}

// A form counts as a kind of itself. SFHAdapterRelationFeature at [0.875, 1) lies inside
// SFHRelationFeature at [0.75, 1), but not the other way round. Both ids index the list without a
// range check, so callers must pass registered ids.
bool TypeIDResolver::isKindOf(int32_t baseId, int32_t typeId) {
  const auto& list = table().getTypeList();
  const TypeRecord* base = list[static_cast<std::size_t>(baseId)];
  const TypeRecord* type = list[static_cast<std::size_t>(typeId)];
  return type->begin >= base->begin && base->end >= type->end;
}

TypeIDResolver::Position TypeIDResolver::ibegin(int32_t id) {
  const TypeRecord* r = table().record(id);
  if (!r) {
    reportId("ibegin", id);
    return endPosition();
  }
  return table().getTypesByValue().find(r->begin);
}

TypeIDResolver::Position TypeIDResolver::iend(int32_t id) {
  const TypeRecord* r = table().record(id);
  if (!r) {
    reportId("iend", id);
    return endPosition();
  }
  return table().getTypesByValue().find(r->end);
}

TypeIDResolver::Position TypeIDResolver::iroot(int32_t id) {
  const TypeRecord* r = table().record(id);
  if (!r) {
    reportId("iroot", id);
    return endPosition();
  }
  // Begins below 1 floor to 0 and lead to ABSTRACT_CLASSTYPE; only END_CLASSTYPE, at 1.0, leads to
  // itself.
  return table().getTypesByValue().lower_bound(std::floor(r->begin));
}

TypeIDResolver::Position TypeIDResolver::sbegin(const std::string& name) {
  if (const TypeRecord* r = table().find(name)) return table().getTypesByValue().find(r->begin);
  std::cout << "TypeIDResolver::find(): no such class type named " << name << std::endl;
  KRV_LOG(LOG_WARNING, kSource, "TypeIDResolver::sbegin(): no such class type named %s\n", name.c_str());
  return endPosition();
}

TypeIDResolver::Position TypeIDResolver::send(const std::string& name) {
  if (const TypeRecord* r = table().find(name)) return table().getTypesByValue().find(r->end);
  std::cout << "TypeIDResolver::find(): no such class type named " << name << std::endl;
  KRV_LOG(LOG_WARNING, kSource, "TypeIDResolver::send(): no such class type named %s\n", name.c_str());
  return endPosition();
}

std::string TypeIDResolver::getTypeName(int32_t id) {
  const TypeRecord* r = table().record(id);
  return r ? r->name : std::string("TYPENAME UNKNOWN");
}

int32_t TypeIDResolver::getTypeID(const std::string& name) {
  const TypeRecord* r = table().find(name);
  return r ? r->id : 0;
}

int32_t TypeIDResolver::getContainerItemTypeID(const std::string& className) {
  return getTypeID(className + getContainerItemSuffix());
}

int32_t TypeIDResolver::getInternalItemTypeID(const std::string& className) {
  return getTypeID(className + getInternalItemSuffix());
}

int32_t TypeIDResolver::getPointerTypeID(int32_t itemId) {
  const BuiltIn& b = builtIn();
  if (auto hit = b.internalCache.find(itemId); hit != b.internalCache.end()) return hit->second;
  if (auto hit = b.containerCache.find(itemId); hit != b.containerCache.end()) return hit->second;
  const auto& list = b.table.getTypeList();
  if (static_cast<uint32_t>(itemId) >= list.size()) {
    std::cout << "ID exceeds list length1" << std::endl;
    return 0;
  }
  // Every registered pair is cached; what is left is a form without a
  // pointer partner. The caches stay untouched, so lookups never write.
  std::string name = list[static_cast<std::size_t>(itemId)]->name;
  if (replaceLast(name, "IItem", "Ptr") || replaceLast(name, "CItem", "Ptr")) {
    const TypeRecord* r = b.table.find(name);
    if (!r) {
      std::cout << "type not found as shared pointer" << name << std::endl;
      return 0;
    }
    return r->id;
  }
  std::cout << "could not replace correctly for " << name << std::endl;
  return 0;
}

int32_t TypeIDResolver::getContainerItemTypeIDFromPointer(int32_t pointerId) {
  return fromPointer(pointerId, builtIn().containerCache, "CItem");
}

int32_t TypeIDResolver::getInternalItemTypeIDFromPointer(int32_t pointerId) {
  return fromPointer(pointerId, builtIn().internalCache, "IItem");
}

bool TypeIDResolver::isKindOfAny(const std::set<int32_t>& bases, int32_t typeId, bool skipSelf) {
  for (int32_t base : bases) {
    // Since isKindOf(x, x) is true, a set that contains typeId would always match without this
    // skip.
    if (skipSelf && base == typeId) continue;
    if (isKindOf(base, typeId)) return true;
  }
  return false;
}

void TypeIDResolver::removeDerivedTypes(std::set<int32_t>& ids) {
  // The loop runs over a snapshot because erasing from ids would invalidate an iterator to the
  // erased element. Visiting order does not affect the result: containment is transitive, so when
  // a middle class is already gone, its own base still removes the classes below it. With 3
  // (SFHRelationFeature) and 4 (SFHAdapterRelationFeature), only 3 remains.
  const std::vector<int32_t> walk(ids.begin(), ids.end());
  for (int32_t x : walk) {
    const std::set<int32_t> copy = ids;
    if (isKindOfAny(copy, x, true)) ids.erase(x);
  }
}

const TypeRecord* TypeIDResolver::getParentType(const TypeRecord& record) {
  const auto& index = table().getTypesByValue();
  // Undoes the midpoint: begin = (parent + end) / 2 gives parent = 2 * begin - end. For [0.625,
  // 0.75) that is 0.5. The exact lookup works because gaps are powers of two, so the halving does
  // not round. ABSTRACT_CLASSTYPE yields -1 and so null, while END_CLASSTYPE yields 1.0 and finds
  // itself.
  auto it = index.find(2.0 * record.begin - record.end);
  return it == index.end() ? nullptr : it->second;
}

const TypeRecord* TypeIDResolver::getEndClassType() { return table().getTypeList()[0]; }
const TypeRecord* TypeIDResolver::getAbstractClassType() { return table().getTypeList()[1]; }
void TypeIDResolver::initialize() { (void)table(); }

const std::vector<TypeRecord*>& TypeIDResolver::getTypeList() { return table().getTypeList(); }
const TypeIDResolver::ValueIndex& TypeIDResolver::getTypesByValue() { return table().getTypesByValue(); }
const TypeIntervalTable::NameIndex& TypeIDResolver::getTypesByName() { return table().getTypesByName(); }

const std::map<int32_t, int32_t>& TypeIDResolver::getInternalItemPointerCache() { return builtIn().internalCache; }
const std::map<int32_t, int32_t>& TypeIDResolver::getContainerItemPointerCache() { return builtIn().containerCache; }

}  // namespace KRV
