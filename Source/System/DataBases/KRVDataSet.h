#pragma once

// The keyed store of data objects and the working memory of the SDK's
// processing: action pipes read their inputs from a data set and write their
// results into it; device and tracker nodes publish images, intrinsics and
// poses under keys. A data set is a data object itself, so it can be an entry
// of another set; a key with a dot addresses an entry of such a nested set
// ("model.pose" is the entry "pose" of the set stored under "model").
//
// Nesting forms a tree: storing a set inside itself (directly or through its
// nested sets) is refused, and reading nested sets from XML is depth-limited.

#include <boost/thread/recursive_mutex.hpp>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVException.h"

namespace KRV {

class KW_EXPORT DataSet : public DataBase {
 public:
  using EntryMap = std::map<std::string, std::shared_ptr<DataBase>>;
  using iterator = EntryMap::iterator;
  using const_iterator = EntryMap::const_iterator;

  /// Nesting depth beyond which XML reading of nested sets fails.
  static constexpr int kMaxXmlNestingDepth = 64;

  DataSet();
  ~DataSet() override;

  std::shared_ptr<DataBase> get(std::string key);
  std::shared_ptr<DataBase> get(std::string key) const;

  template <typename T>
  std::shared_ptr<T> get(std::string key) {
    return std::dynamic_pointer_cast<T>(get(std::move(key)));
  }
  template <typename T>
  std::shared_ptr<T> get(std::string key) const {
    return std::dynamic_pointer_cast<T>(get(std::move(key)));
  }

  /// The entry cast to T; throws InternalError "\"key\" of type <typeid name> does
  /// not exists in DataSet" when the key is absent or holds another class.
  template <typename T>
  std::shared_ptr<T> getOrThrow(std::string key) {
    std::shared_ptr<T> found = get<T>(key);
    if (!found) throw InternalError("\"" + key + "\" of type " + typeid(T).name() + " does not exists in DataSet");
    return found;
  }

  /// The entry cast to T; when there is none, a new default T stored under the key.
  template <typename T>
  std::shared_ptr<T> getOrCreate(std::string key) {
    std::shared_ptr<T> existing = get<T>(key);
    if (existing) return existing;
    std::shared_ptr<T> created = std::make_shared<T>();
    set(std::move(key), created);
    return created;
  }

  /// The entry; when absent a new object of the prototype's type, stored under
  /// the key. An entry of another registered type throws InternalError.
  std::shared_ptr<DataBase> getOrCreateOfSameType(std::string key, const DataBase& prototype);

  /// Stores the object under the key, replacing any entry. A null object and
  /// a data set that would contain itself are refused with an error message.
  void set(std::string key, std::shared_ptr<DataBase> object);
  /// Stores under the first free key derived from the key; returns the key
  /// used (with the prefix of a dotted key) or an empty string.
  std::string add(std::string key, std::shared_ptr<DataBase> object);
  /// key, key_0, key_1, ...: the first that is not an entry of this set.
  std::string makeUniqueKey(std::string key);

  void erase(std::string key);
  void erase(iterator entry);
  void rename(std::string oldKey, std::string newKey);
  void clear();
  void removeTemporaries();

  iterator find(std::string key);
  const_iterator find(std::string key) const;
  iterator findNextOfType(const std::string& typeName, iterator start);
  std::vector<iterator> collectOfType(const std::string& typeName);

  /// Iteration from outside: take getEntriesMutex() around begin/end access.
  iterator begin() { return entries.begin(); }
  iterator end() { return entries.end(); }
  const_iterator begin() const { return entries.begin(); }
  const_iterator end() const { return entries.end(); }
  std::size_t size() const;
  boost::recursive_mutex& getEntriesMutex() const { return entriesMutex; }

  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

 private:
  // True when storing `object` here would make this set reachable from itself.
  bool wouldCreateCycle(const DataBase* object) const;
  bool containsSet(const DataSet* target, int depth) const;
  void readEntries(XMLSupport& xml, int depth);

  EntryMap entries;
  mutable boost::recursive_mutex entriesMutex;
};

}  // namespace KRV
