/*
 * Keeps a map of named attributes and moves their values between text, XML and the objects behind
 * them. A write runs from readAttributes or a direct caller into setAttributeS and on to the
 * attribute's setValue, which parses the text and stores it; reads come back through getValue.
 * Reading or setting an unknown name logs a warning and yields a fallback instead of throwing.
 * Attributes added by pointer or as clones get their key from unique, so they do not replace an
 * existing entry.
 */
#include "Attributes/KRVAttributeManager.h"

#include <exception>

#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {
const char* const kSource = "Source/System/Base/KRVAttributeManager";
}

bool AttributeConversion<bool>::fromText(std::string_view text, bool& value, const char* accessor) {
  // The match is exact: " 1" or "true" is refused, and value then keeps what it held.
  if (text == "0" || text == "1") {
    value = text == "1";
    return true;
  }
  KRV_LOG(LOG_WARNING, kSource,
          "%s::setValue, only 0 and 1 can be converted from string to bool. The attribute is not set correctly.\n",
          accessor);
  return false;
}

bool AttributeConversion<char>::fromText(std::string_view text, char& value, const char*) {
  const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
  // "  xy" stores 'x'. Text that is empty or all blanks leaves value as it was and still counts as
  // success.
  if (first != std::string_view::npos) value = text[first];
  return true;
}

AttributeBase::AttributeBase(std::string_view description) : description_(description) {}
AttributeBase::~AttributeBase() = default;

AttributeManager::AttributeManager(std::string_view name) : name_(name) {}
AttributeManager::~AttributeManager() = default;

// Tries the plain name, then numbered suffixes from 0 until one is free: with "gain" and "gain.0"
// present, "gain" becomes "gain.1". The key is not reserved, so the caller must insert under it
// before asking again.
std::string AttributeManager::unique(std::string_view name) const {
  std::string key(name);
  if (attributes_.find(key) == attributes_.end()) return key;
  for (unsigned long n = 0;; ++n) {
    std::string candidate = key + "." + std::to_string(n);
    if (attributes_.find(candidate) == attributes_.end()) {
      KRV_LOG(LOG_WARNING, kSource, "ActionConfig::unique - entry \"%s\" exists, new key = \"%s\"\n", key.c_str(),
              candidate.c_str());
      return candidate;
    }
  }
}

void AttributeManager::addAttribute(std::string_view name, const AttributeBase* attribute) {
  if (!attribute) {
    const std::string key(name);
    KRV_LOG(LOG_ERROR, kSource,
            "AttributeManager::addAttribute(atd::string, AttributeBase*): Trying to set %s, but otherAttribute "
            "pointer is null.\n",
            key.c_str());
    return;
  }
  // The right side is evaluated first, so a clone() that throws leaves no empty entry in the map.
  attributes_[unique(name)] = attribute->clone();
}

void AttributeManager::addAttributes(const AttributeManager& other, std::string_view prefix) {
  if (&other == this) {
    // Adding to itself would grow the map it walks: take a snapshot first.
    std::vector<std::pair<std::string, std::unique_ptr<AttributeBase>>> copies;
    for (const auto& [name, attribute] : other) copies.emplace_back(name, attribute->clone());
    // Each name is already taken when the prefix is empty, so "a" is added again as "a.0".
    // addAttribute clones once more, and the snapshot is freed on return.
    for (auto& [name, attribute] : copies) addAttribute(std::string(prefix) + name, attribute.get());
    return;
  }
  // Clones of pointer attributes refer to the same member as the originals, so the object behind
  // other must outlive this manager's entries too.
  for (const auto& [name, attribute] : other) addAttribute(std::string(prefix) + name, attribute.get());
}

void AttributeManager::removeAttribute(std::string_view name) {
  const auto it = attributes_.find(name);
  // Erasing destroys the attribute, so a pointer obtained earlier from getAttribute dangles. An
  // unknown name is ignored without a warning.
  if (it != attributes_.end()) attributes_.erase(it);
}

bool AttributeManager::setAttributeS(std::string_view name, std::string_view value) {
  // A string_view need not end in a null character, which the %s in the messages below requires.
  const std::string key(name);
  try {
    const auto it = attributes_.find(name);
    if (it == attributes_.end()) {
      KRV_LOG(LOG_WARNING, kSource, "AttributeManager::setAttributeS: attribute name \"%s\" not found.\n",
              key.c_str());
      return false;
    }
    if (it->second->setValue(value)) return true;
    KRV_LOG(LOG_WARNING, kSource, "AttributeManager::setAttributeS: attribute name \"%s\" could not be set properly.\n",
            key.c_str());
    return false;
  } catch (const std::exception& e) {
    // A conversion or setter that throws is a failure, not a success.
    KRV_LOG(LOG_WARNING, kSource, "AttributeManager::setAttributeS: attribute name \"%s\" could not be set: %s\n",
            key.c_str(), e.what());
    return false;
  }
}

std::string AttributeManager::getAttributeS(std::string_view name) const {
  const auto it = attributes_.find(name);
  if (it == attributes_.end()) {
    const std::string key(name);
    KRV_LOG(LOG_WARNING, kSource, "AttributeManager::getAttributeS: attribute name \"%s\" not found.\n", key.c_str());
    return std::string();
  }
  return it->second->getValue();
}

AttributeBase* AttributeManager::getAttribute(std::string_view name) const {
  const auto it = attributes_.find(name);
  if (it == attributes_.end()) {
    const std::string key(name);
    KRV_LOG(LOG_WARNING, kSource, "AttributeManager::getAttribute: attribute name \"%s\" not found.\n", key.c_str());
    return nullptr;
  }
  // The manager keeps ownership; the pointer is good until the entry is removed or replaced, or
  // the manager is destroyed.
  return it->second.get();
}

std::string AttributeManager::getAttributeDescription(std::string_view name) const {
  const auto it = attributes_.find(name);
  if (it == attributes_.end()) {
    const std::string key(name);
    KRV_LOG(LOG_WARNING, kSource, "AttributeManager::getAttributeDescription: attribute name \"%s\" not found.\n",
            key.c_str());
    return std::string();
  }
  return it->second->getDescription();
}

bool AttributeManager::isEditable(std::string_view name) const {
  const auto it = attributes_.find(name);
  if (it == attributes_.end()) {
    const std::string key(name);
    KRV_LOG(LOG_WARNING, kSource, "AttributeManager::isEditable: attribute name \"%s\" not found.\n", key.c_str());
    // This answer does not promise that a write will work: setAttributeS returns false for the
    // same unknown name.
    return true;
  }
  return it->second->isEditable();
}

void AttributeManager::writeAttributes(XMLSupport& xml) const {
  xml.addChild(name_);
  // The map is sorted, so values are written in name order, whatever order they were added in.
  for (const auto& [name, attribute] : attributes_) xml.setAttribute(name, attribute->getValue());
  xml.leaveElement();
}

void AttributeManager::readAttributes(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string element;
  bool found = false;
  // Stops at the first child with the manager's name; later children of the same name are not
  // read.
  while (xml.nextElement(element)) {
    if (element == name_) {
      found = true;
      break;
    }
  }
  if (found) {
    // Walks the registered attributes, not those in the XML: unknown XML attributes are ignored,
    // and registered ones the element lacks keep their value. A value that fails to convert is
    // logged by setAttributeS and the loop goes on.
    for (const auto& entry : attributes_) {
      std::string text;
      if (xml.getAttribute(entry.first, text)) setAttributeS(entry.first, text);
    }
  }
  xml.leaveElement();
}

}  // namespace KRV
