/*
 * Stores a node's ports as callables in two name-sorted maps and reaches them by name. Indexed
 * ports are expanded at registration into one plain entry per index, so lookups, listings and
 * calls treat them like other ports. A call to an unknown name ends in the check methods, whose
 * exception text lists the ports that do exist.
 */
#include "Pipelines/KRVPipelineNode.h"

#include "Base/KRVException.h"

namespace KRV {
namespace Pipeline {
namespace {

template <typename Map>
std::vector<std::string> namesOf(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.push_back(entry.first);
  return names;
}

template <typename Map>
std::string joinedNames(const Map& map) {
  std::string text;
  for (const auto& entry : map) {
    if (!text.empty()) text += ",";
    text += entry.first;
  }
  return text;
}

}  // namespace

Node::~Node() = default;

std::string Node::indexedName(const std::string& prefix, std::size_t index) {
  return prefix + "_" + std::to_string(index);
}

bool Node::hasGetter(const std::string& name) const { return getters_.count(name) != 0; }
bool Node::hasSetter(const std::string& name) const { return setters_.count(name) != 0; }
std::vector<std::string> Node::getGetterNames() const { return namesOf(getters_); }
std::vector<std::string> Node::getSetterNames() const { return namesOf(setters_); }

void Node::checkGetter(const std::string& name) const {
  if (!hasGetter(name)) throw GraphExceptions::OutputNotFoundException(getName(), name, joinedNames(getters_));
}

void Node::checkSetter(const std::string& name) const {
  if (!hasSetter(name)) throw GraphExceptions::InputNotFoundException(getName(), name, joinedNames(setters_));
}

std::shared_ptr<DataBase> Node::callGetter(const std::string& name) const {
  const auto it = getters_.find(name);
  // checkGetter repeats the lookup and throws, so the end iterator is not dereferenced below.
  if (it == getters_.end()) checkGetter(name);
  return it->second();
}

bool Node::callSetter(const std::string& name, std::shared_ptr<DataBase> value) const {
  const auto it = setters_.find(name);
  if (it == setters_.end()) checkSetter(name);
  // Hands this call's reference on to the setter without touching the use count again.
  return it->second(std::move(value));
}

void Node::addGetter(const std::string& name, Getter getter) { getters_[name] = std::move(getter); }
void Node::addSetter(const std::string& name, Setter setter) { setters_[name] = std::move(setter); }

void Node::addIndexedGetters(const std::string& prefix, IndexedGetter getter, std::size_t first, std::size_t end) {
  // Each port captures its own copy of getter and its index. Prefix "image" with first 0 and end 3
  // gives image_0, image_1 and image_2; first >= end registers nothing.
  for (std::size_t i = first; i < end; ++i)
    addGetter(indexedName(prefix, i), [getter, i]() { return getter(i); });
}

void Node::addIndexedSetters(const std::string& prefix, IndexedSetter setter, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i)
    addSetter(indexedName(prefix, i),
              [setter, i](std::shared_ptr<DataBase> value) { return setter(i, std::move(value)); });
}

void Node::removeGetter(const std::string& name) { getters_.erase(name); }
void Node::removeSetter(const std::string& name) { setters_.erase(name); }

void Node::removeIndexedGetters(const std::string& prefix, std::size_t first, std::size_t end) {
  // Erasing an absent name does nothing, so the range may be wider than the registered one.
  // Indexes outside it stay registered.
  for (std::size_t i = first; i < end; ++i) removeGetter(indexedName(prefix, i));
}

void Node::removeIndexedSetters(const std::string& prefix, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) removeSetter(indexedName(prefix, i));
}

}  // namespace Pipeline
}  // namespace KRV
