#pragma once

// Type ids of the frame history's item classes in each form in which the
// history handles them (plain, "Ptr", "CItem", "IItem", and "Templ",
// "TemplPtr", "TemplCItem" for the template entity features). Every form has
// an int32 id and an interval [begin, end) inside [0, 1] that contains the
// intervals of all forms registered below it, so "is of class C or derived"
// is two double comparisons and all items of C and its subclasses form one
// contiguous run of an index ordered by begin value.
//
// The registry is filled once, on its first use, by one registration
// function that requests the built-in forms in a fixed order: ids, intervals
// and the order in which the stored forms write sibling classes are the same
// in every build and process. Afterwards every operation only reads, so the
// lookups (the pointer-form conversions included) may run on any thread.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

struct TypeRecord {
  int32_t id = 0;
  double begin = 0.0;
  double end = 0.0;
  std::string name;
};

/// The interval arithmetic of the registry on a table of its own: the
/// process-wide registry holds one, tests make private ones.
class KW_EXPORT TypeIntervalTable {
 public:
  using ValueIndex = std::map<double, TypeRecord*>;
  using NameIndex = std::map<std::string, TypeRecord*>;

  /// Holds the two sentinels "END_CLASSTYPE" (id 0, [1, 1]) and
  /// "ABSTRACT_CLASSTYPE" (id 1, [0, 1]).
  TypeIntervalTable();
  TypeIntervalTable(const TypeIntervalTable&) = delete;
  TypeIntervalTable& operator=(const TypeIntervalTable&) = delete;

  /// A form directly below "ABSTRACT_CLASSTYPE": the upper half of the gap
  /// between 0 and the lowest begin above it. Answers the new id, or the
  /// existing one when the name is registered.
  int32_t registerTop(const std::string& name);
  /// A form below `parentId`: the upper half of the free gap directly above
  /// the parent's begin. Throws InternalError "TypeIDResolver: no room for
  /// type <name> below <parent>" when the interval would collapse; prints
  /// the map problem and answers 0 when the parent's begin is not indexed.
  int32_t registerChild(int32_t parentId, const std::string& name);

  const std::vector<TypeRecord*>& getTypeList() const { return list_; }
  const ValueIndex& getTypesByValue() const { return byValue_; }
  const NameIndex& getTypesByName() const { return byName_; }
  const TypeRecord* find(const std::string& name) const;
  const TypeRecord* record(int32_t id) const;

 private:
  TypeRecord& add(double begin, double end, const std::string& name, int32_t id);

  std::deque<TypeRecord> records_;  // stable addresses, owned here
  std::vector<TypeRecord*> list_;
  ValueIndex byValue_;
  NameIndex byName_;
  int32_t counter_ = 2;
};

template <typename T>
class SFHContainerItem;
template <typename T>
class SFHInternalItem;

/// The registered name of a class's plain form; the template entity
/// features specialise it ("MarkerTempl").
template <typename T>
struct TypeIDPlainName {
  static std::string get() { return T::getClassName(); }
};

/// The registered name of a form: plain (the class), "Ptr" (shared
/// pointer), "CItem" (container item), "IItem" (internal item).
template <typename T>
struct TypeIDForm {
  static std::string name() { return TypeIDPlainName<T>::get(); }
};
template <typename T>
struct TypeIDForm<std::shared_ptr<T>> {
  static std::string name() { return TypeIDPlainName<T>::get() + "Ptr"; }
};
template <typename T>
struct TypeIDForm<SFHContainerItem<T>> {
  static std::string name() { return TypeIDPlainName<T>::get() + "CItem"; }
};
template <typename T>
struct TypeIDForm<SFHInternalItem<T>> {
  static std::string name() { return TypeIDPlainName<T>::get() + "IItem"; }
};

class KW_EXPORT TypeIDResolver {
 public:
  using ValueIndex = TypeIntervalTable::ValueIndex;
  using Position = ValueIndex::const_iterator;

  /// The id of form T. Forms are registered by the registry's first use;
  /// a form it does not know throws InternalError.
  template <typename T>
  static int32_t resolveID() {
    static const int32_t id = idOfForm(TypeIDForm<T>::name());
    return id;
  }

  static bool isKindOf(int32_t baseId, int32_t typeId);
  static Position ibegin(int32_t id);
  static Position iend(int32_t id);
  template <typename T>
  static Position ibegin() {
    return getTypesByValue().find(getTypeList()[static_cast<std::size_t>(resolveID<T>())]->begin);
  }
  template <typename T>
  static Position iend() {
    return getTypesByValue().find(getTypeList()[static_cast<std::size_t>(resolveID<T>())]->end);
  }
  static Position iroot(int32_t id);
  static Position sbegin(const std::string& name);
  static Position send(const std::string& name);

  static std::string getTypeName(int32_t id);
  static int32_t getTypeID(const std::string& name);
  static int32_t getContainerItemTypeID(const std::string& className);
  static int32_t getInternalItemTypeID(const std::string& className);

  static int32_t getPointerTypeID(int32_t itemId);
  static int32_t getContainerItemTypeIDFromPointer(int32_t pointerId);
  static int32_t getInternalItemTypeIDFromPointer(int32_t pointerId);

  static bool isKindOfAny(const std::set<int32_t>& bases, int32_t typeId, bool skipSelf);
  static void removeDerivedTypes(std::set<int32_t>& ids);
  static const TypeRecord* getParentType(const TypeRecord& record);

  static const TypeRecord* getEndClassType();
  static const TypeRecord* getAbstractClassType();
  /// The sentinels are entered when the registry is made; kept for callers.
  static void initialize();

  static const std::vector<TypeRecord*>& getTypeList();
  static const ValueIndex& getTypesByValue();
  static const TypeIntervalTable::NameIndex& getTypesByName();

  static const char* getPlainSuffix() { return ""; }
  static const char* getPointerSuffix() { return "Ptr"; }
  static const char* getContainerItemSuffix() { return "CItem"; }
  static const char* getInternalItemSuffix() { return "IItem"; }
  static const char* getTemplateSuffix() { return "Templ"; }
  static const char* getTemplatePointerSuffix() { return "TemplPtr"; }
  static const char* getTemplateContainerItemSuffix() { return "TemplCItem"; }

  /// The two conversion caches (item form id <-> pointer form id), filled
  /// for every registered pair when the registry is made.
  static const std::map<int32_t, int32_t>& getInternalItemPointerCache();
  static const std::map<int32_t, int32_t>& getContainerItemPointerCache();

 private:
  static int32_t idOfForm(const std::string& name);
};

}  // namespace KRV
