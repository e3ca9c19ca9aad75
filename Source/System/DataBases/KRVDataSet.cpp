/*
 * Keeps data objects under string keys and lets sets nest, with a dot in a key leading into a
 * nested set. Lookups, stores and removals by key peel off the first key part, find that entry and
 * pass the rest to the nested set. Storing also maintains the object's name and update count, and
 * write() uses the count to decide which objects need a cross-reference id. Reading creates
 * objects by element name and stores them through set(), so the same checks apply to file input. A
 * recursive mutex per set guards the entries, and methods that call each other may lock it again.
 */
#include "DataBases/KRVDataSet.h"

#include <iostream>
#include <mutex>
#include <typeinfo>

#include "Base/KRVLog.h"
#include "DataBases/KRVNumberText.h"
#include "Base/KRVStringUtils.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/KRVDataSet";

// Depth of nested DataSet::read calls on this thread; bounds input-driven recursion.
thread_local int xmlReadDepth = 0;

// Lowers the depth in the destructor, so the count is also restored when a read throws. Otherwise
// a failed read would leave later reads on this thread with fewer levels.
struct DepthGuard {
  DepthGuard() { ++xmlReadDepth; }
  ~DepthGuard() { --xmlReadDepth; }
};

std::string typeNameOf(const DataBase& object) { return object.getType().getName(); }

}  // namespace

DataSet::DataSet() = default;
DataSet::~DataSet() = default;

std::shared_ptr<DataBase> DataSet::get(std::string key) {
  // The cast selects the const overload; without it this function would call itself endlessly.
  return static_cast<const DataSet*>(this)->get(std::move(key));
}

// For "a.b.c" the prefix is "a" and the nested set is asked for "b.c", which splits again. A
// missing last part gives null silently, while a missing or unsuitable prefix also logs a warning.
// Exceptions end as null too.
std::shared_ptr<DataBase> DataSet::get(std::string key) const {
  try {
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) {
      std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
      auto it = entries.find(key);
      return it == entries.end() ? nullptr : it->second;
    }
    const std::string prefix = key.substr(0, dot);
    // The shared pointer outlives the locked block, so the nested set stays alive while it is
    // searched even if another thread erases its entry. This set's mutex is already released by
    // then.
    std::shared_ptr<DataSet> nested;
    {
      std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
      auto it = entries.find(prefix);
      if (it == entries.end()) {
        KRV_LOG(LOG_WARNING, kSource, "DataSet::get - no entry for prefix key \"%s\" found\n", prefix.c_str());
        return nullptr;
      }
      nested = std::dynamic_pointer_cast<DataSet>(it->second);
      if (!nested) {
        KRV_LOG(LOG_WARNING, kSource, "DataSet::get - object \"%s\" is not a SubDataSet\n", prefix.c_str());
        return nullptr;
      }
    }
    return static_cast<const DataSet&>(*nested).get(key.substr(dot + 1));
  } catch (...) {
    KRV_LOG(LOG_WARNING, kSource, "DataSet::get - no entry \"%s\" found\n", key.c_str());
    return nullptr;
  }
}

// Returns the entry under the key, or stores and returns a new object of the prototype's type. The
// prototype supplies only the type; its values are not copied. If the type's factory yields no
// data object, set() logs the null and null is returned.
std::shared_ptr<DataBase> DataSet::getOrCreateOfSameType(std::string key, const DataBase& prototype) {
  std::shared_ptr<DataBase> existing = get(key);
  if (!existing) {
    std::shared_ptr<DataBase> created;
    std::unique_ptr<Base> object = prototype.getType().create();
    if (auto* asData = dynamic_cast<DataBase*>(object.get())) {
      // Ownership must leave the unique_ptr before the shared_ptr takes it, or the object would be
      // deleted twice.
      object.release();
      created.reset(asData);
    }
    set(key, created);
    return created;
  }
  const std::string existingType = typeNameOf(*existing);
  const std::string prototypeType = typeNameOf(prototype);
  // The registered names must be equal, so a subclass registered under its own name does not pass
  // for its base. Callers can rely on the type of what they get back.
  if (existingType != prototypeType)
    throw InternalError("DataSet::getOrCreateOfSameType: Types " + existingType + " and " + prototypeType +
                        " do not match");
  return existing;
}

// Searches the nested sets depth first, holding the lock of each set on the current path. The
// depth limit ends the search even if the tree is looped, and the answer true makes the caller
// refuse the object.
bool DataSet::containsSet(const DataSet* target, int depth) const {
  if (depth > kMaxXmlNestingDepth) return true;  // deeper than any sane tree: treat as a cycle
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  for (const auto& [key, entry] : entries) {
    const auto* nested = dynamic_cast<const DataSet*>(entry.get());
    if (!nested) continue;
    if (nested == target || nested->containsSet(target, depth + 1)) return true;
  }
  return false;
}

// Storing closes a loop when the candidate is this set or already holds it at some level. If A
// holds B, then B.set("x", A) is refused because A contains B. A loop would make write() and
// getMemUsage() recurse without end and keep the shared pointers from ever releasing the sets.
bool DataSet::wouldCreateCycle(const DataBase* object) const {
  const auto* candidate = dynamic_cast<const DataSet*>(object);
  if (!candidate) return false;
  return candidate == this || candidate->containsSet(this, 0);
}

void DataSet::set(std::string key, std::shared_ptr<DataBase> object) {
  if (!object) {
    KRV_LOG(LOG_ERROR, kSource, "DataSet::set: Data must not be a null pointer\n");
    return;
  }
  try {
    const std::size_t dot = key.find('.');
    if (dot != std::string::npos) {
      const std::string prefix = key.substr(0, dot);
      std::shared_ptr<DataSet> nested;
      {
        std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
        auto it = entries.find(prefix);
        if (it == entries.end()) {
          KRV_LOG(LOG_WARNING, kSource, "DataSet::set: No entry for prefix key \"%s\" found\n", prefix.c_str());
          return;
        }
        nested = std::dynamic_pointer_cast<DataSet>(it->second);
        if (!nested) {
          KRV_LOG(LOG_WARNING, kSource, "DataSet::set: Object \"%s\" is not a SubDataSet\n", prefix.c_str());
          return;
        }
      }
      // The nested set does its own cycle check and naming, so an object stored as "a.b" gets the
      // name "b", not the full path.
      nested->set(key.substr(dot + 1), std::move(object));
      return;
    }
    // Done before this function locks its own entries, because the check locks the candidate's
    // sets.
    if (wouldCreateCycle(object.get())) {
      KRV_LOG(LOG_ERROR, kSource, "DataSet::set: a data set cannot be stored inside itself (key \"%s\")\n",
              key.c_str());
      return;
    }
    std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
    auto it = entries.find(key);
    // Storing the same object again is no conflict. A different object of another type is reported
    // but still replaces the old one.
    if (it != entries.end() && it->second != object) {
      if (!it->second) {
        KRV_LOG(LOG_WARNING, kSource, "DataSet::set: Existing object with key '%s' is a null pointer\n",
                key.c_str());
      } else if (typeid(*it->second) != typeid(*object)) {
        KRV_LOG(LOG_ERROR, kSource,
                "DataSet::set: Overwriting same key with different data\n\tkey \"%s\"\n\told type: \"%s\"\n\tnew "
                "type: \"%s\"\n",
                key.c_str(), typeid(*it->second).name(), typeid(*object).name());
      }
    }
    // Name and count are written before the move, after which object is null. An object stored
    // under "a" and then "b" has the name "b" and the count 2.
    object->name = key;
    ++object->updateCount;
    entries[key] = std::move(object);
  } catch (...) {
    KRV_LOG(LOG_WARNING, kSource, "DataSet::set: Entry \"%s\" does not match requested type\n", key.c_str());
  }
}

// Unlike set(), this never replaces an entry: if "img" is taken, the object goes in as "img_0",
// and the key actually used is returned. For "a.img" the prefix is put back in front, giving
// "a.img_0". An empty key or null object returns an empty string.
std::string DataSet::add(std::string key, std::shared_ptr<DataBase> object) {
  if (key.empty()) {
    KRV_LOG(LOG_WARNING, kSource, "DataSet::add - empty key!\n");
    return "";
  }
  if (!object) {
    KRV_LOG(LOG_ERROR, kSource, "DataSet::add: Data must not be a null pointer\n");
    return "";
  }
  const std::size_t dot = key.find('.');
  if (dot == std::string::npos) {
    if (wouldCreateCycle(object.get())) {
      KRV_LOG(LOG_ERROR, kSource, "DataSet::add: a data set cannot be stored inside itself (key \"%s\")\n",
              key.c_str());
      return "";
    }
    // Held from the search for a free key until the insertion, so no other thread can take the key
    // in between. makeUniqueKey() locks again, which the recursive mutex allows.
    std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
    std::string freeKey = makeUniqueKey(key);
    object->name = freeKey;
    ++object->updateCount;
    entries[freeKey] = std::move(object);
    return freeKey;
  }
  const std::string prefix = key.substr(0, dot);
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  auto it = entries.find(prefix);
  if (it == entries.end()) {
    KRV_LOG(LOG_WARNING, kSource, "DataSet::set - no entry for prefix key \"%s\" found\n", prefix.c_str());
    return "";
  }
  auto nested = std::dynamic_pointer_cast<DataSet>(it->second);
  if (!nested) {
    KRV_LOG(LOG_WARNING, kSource, "DataSet::set - object \"%s\" is not a SubDataSet\n", prefix.c_str());
    return "";
  }
  return prefix + "." + nested->add(key.substr(dot + 1), std::move(object));
}

std::string DataSet::makeUniqueKey(std::string key) {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  std::string candidate = key;
  // A free key is returned unchanged. Otherwise the suffixes count up from 0: with "x" and "x_0"
  // present the result is "x_1".
  for (uint64_t n = 0; entries.count(candidate) != 0; ++n) candidate = key + "_" + std::to_string(n);
  return candidate;
}

void DataSet::erase(std::string key) {
  try {
    const std::size_t dot = key.find('.');
    if (dot != std::string::npos) {
      const std::string prefix = key.substr(0, dot);
      std::shared_ptr<DataSet> nested;
      {
        std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
        auto it = entries.find(prefix);
        if (it == entries.end()) {
          KRV_LOG(LOG_WARNING, kSource, "DataSet::erase - no entry for prefix key \"%s\" found\n",
                  prefix.c_str());
          return;
        }
        nested = std::dynamic_pointer_cast<DataSet>(it->second);
        if (!nested) {
          KRV_LOG(LOG_WARNING, kSource, "DataSet::erase - object \"%s\" is not a SubDataSet\n", prefix.c_str());
          return;
        }
      }
      nested->erase(key.substr(dot + 1));
      return;
    }
    std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
    auto it = entries.find(key);
    // A key that is not there is ignored without a message; only a bad prefix logs a warning.
    if (it != entries.end()) erase(it);
  } catch (...) {
    KRV_LOG(LOG_WARNING, kSource, "DataSet::erase - no entry \"%s\" found\n", key.c_str());
  }
}

// The iterator must belong to this set's own entries and must not be the end. collectOfType() also
// returns iterators of nested sets, and those have to be erased through the set they came from.
// The object itself may live on with other holders, and its name is cleared once no entry counts
// it.
void DataSet::erase(iterator entry) {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  if (DataBase* object = entry->second.get()) {
    if (object->updateCount > 0) --object->updateCount;
    if (object->updateCount == 0) object->name.clear();
  }
  entries.erase(entry);
}

void DataSet::rename(std::string oldKey, std::string newKey) {
  // This reference keeps the object alive between erase and set. Both keys are full paths seen
  // from this set, so renaming "a.x" to "x" moves the object out of "a". For an unknown old key
  // the object is null and set() only logs an error.
  std::shared_ptr<DataBase> object = get(oldKey);
  erase(oldKey);
  set(std::move(newKey), std::move(object));
}

void DataSet::clear() {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  // Counts go down before the entries are dropped because the objects may still be held by other
  // sets.
  for (auto& [key, object] : entries)
    if (object && object->updateCount > 0) --object->updateCount;
  entries.clear();
}

// Looks at this level only: temporaries inside a nested set stay unless that nested set is itself
// temporary and goes as a whole.
void DataSet::removeTemporaries() {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second && it->second->temporary) {
      if (it->second->updateCount > 0) --it->second->updateCount;
      // erase() returns the following entry; the erased iterator must not be advanced.
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

// Looks the key up as it stands, so a dotted path is not followed into nested sets as get() does.
DataSet::iterator DataSet::find(std::string key) {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  return entries.find(key);
}

DataSet::const_iterator DataSet::find(std::string key) const {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  return entries.find(key);
}

// The start entry itself is tested, so to continue after a hit pass the iterator following it.
// Only the exact registered name matches, and nested sets are not entered.
DataSet::iterator DataSet::findNextOfType(const std::string& typeName, iterator start) {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  for (auto it = start; it != entries.end(); ++it)
    if (it->second && typeNameOf(*it->second) == typeName) return it;
  return entries.end();
}

// Nested matches come before the nested set itself: searching for "DataSet" where "a" holds the
// set "b" yields b, then a.
std::vector<DataSet::iterator> DataSet::collectOfType(const std::string& typeName) {
  std::vector<iterator> result;
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->second) continue;
    if (auto* nested = dynamic_cast<DataSet*>(it->second.get())) {
      std::vector<iterator> inner = nested->collectOfType(typeName);
      result.insert(result.end(), inner.begin(), inner.end());
    }
    if (typeNameOf(*it->second) == typeName) result.push_back(it);
  }
  return result;
}

std::size_t DataSet::size() const {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  return entries.size();
}

// An object stored under two keys is counted twice, and the set's own storage is not included.
int DataSet::getMemUsage() const {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  int total = 0;
  for (const auto& [key, object] : entries)
    if (object) total += object->getMemUsage();
  return total;
}

void DataSet::write(XMLSupport& xml) const {
  std::lock_guard<boost::recursive_mutex> lock(entriesMutex);
  Base::write(xml);
  for (const auto& [key, object] : entries) {
    // Temporary objects are left out together with everything below them.
    if (!object || object->temporary) continue;
    xml.addChild(typeNameOf(*object));
    // Shared objects carry a reference id that is unique within the document
    // (the cursor's counter), equal for every element of the same object.
    if (object->updateCount >= 2) xml.setAttribute("CrossRefID", std::to_string(xml.getCrossRefID(object.get())));
    xml.setAttribute("key", key);
    object->write(xml);
    xml.leaveElement();
  }
}

void DataSet::read(XMLSupport& xml) {
  // Created before the check so that the depth includes this call: the outermost read runs at
  // depth 1.
  DepthGuard guard;
  if (xmlReadDepth > kMaxXmlNestingDepth)
    throw ParsingException("DataSet::read: data sets nested deeper than " + std::to_string(kMaxXmlNestingDepth) +
                               " levels",
                           0);
  Base::read(xml);
  readEntries(xml, xmlReadDepth);
}

void DataSet::readEntries(XMLSupport& xml, int) {
  if (!xml.hasChildren()) return;
  std::string elementName;
  while (xml.nextElement(elementName)) {
    // This element holds the attribute container, not an entry, and is matched in any letter case.
    if (toUpper(elementName) == "DATABASECONFIG") continue;
    std::shared_ptr<DataBase> object;
    {
      std::unique_ptr<Base> created;
      // An unknown element name must not end the whole read: the exception is logged, object stays
      // null and the loop goes on with the next child.
      try {
        created = TypeFactory::create("DataBase", elementName);
      } catch (const std::exception& e) {
        KRV_LOG(LOG_WARNING, kSource, "TypeFactory::create: Failed with message: %s\n", e.what());
      }
      if (auto* asData = dynamic_cast<DataBase*>(created.get())) {
        created.release();
        object.reset(asData);
      }
    }
    if (!object) {
      KRV_LOG(LOG_WARNING, kSource, "DataSet::read: could not cast %s as a DataBasePtr!!!\n", elementName.c_str());
      continue;
    }
    std::string key;
    // Without a key attribute the element name serves as key, so of two such ImageRGB elements the
    // later one replaces the earlier.
    if (!xml.getAttribute("key", key)) key = elementName;

    bool reused = false;
    std::string refText;
    unsigned long long refId = 0;
    if (xml.getAttribute("CrossRefID", refText) && NumberText::parseUnsigned(refText, refId) > 0) {
      // The first element with a given id finds nothing recorded and registers its new object; a
      // later one with the same id and type drops its new object and takes the recorded one. On a
      // type mismatch the new object is kept and read normally.
      std::shared_ptr<Base> recorded = xml.findObject(refId);
      if (recorded) {
        auto recordedData = std::dynamic_pointer_cast<DataBase>(recorded);
        if (recordedData && typeNameOf(*recordedData) == typeNameOf(*object)) {
          std::cout << "DataSet::read(): cross-referenced found!" << std::endl;
          object = recordedData;
          reused = true;
        } else {
          std::cout << "DataSet::read(): cross-referenced object type does not match" << std::endl;
        }
      } else {
        // Registered before its content is read, so elements inside it can already refer to it.
        xml.registerObject(refId, object);
      }
    }
    // A reused object was filled from its first element, so this element's content is not read
    // again. Storing it under the second key raises its update count, and a later write() marks it
    // as shared again.
    if (!reused) object->read(xml);
    set(key, object);
  }
  xml.leaveElement();
}

}  // namespace KRV
