/*
 * Implements a selectable value as an index into a table of named entries, with -1 for no valid
 * selection. Both set overloads resolve their argument against the table as it stands at that
 * moment, so entries must be added before they can be selected. The text lookups return a fixed
 * marker for an id outside the table. readDeprecatedInt takes a number from XML, parses it with
 * parseLeadingInt and selects the entry through set.
 */
#include "Attributes/KRVEnum.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {
const char* const kSource = "Source/System/Base/KRVAttributeManager";
// Handed out by reference from the getters, so it has to live as long as the program's use of
// them.
const std::string kUndefined = "###UNDEFINED ENUM VALUE###";

// Decimal int with leading blanks and a sign; text after the number is ignored.
bool parseLeadingInt(const std::string& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Requiring a digit here rejects a second sign, as in "+-5", which from_chars would otherwise
  // accept as negative.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // Wider than int so that the magnitude of "-2147483648" fits before the sign is applied; the
  // range check follows afterwards.
  long long magnitude = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
  if (result.ec != std::errc()) return false;
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}
}  // namespace

const std::string& Enum::undefinedText() { return kUndefined; }

// The id starts at 0, so get() gives the undefined text while the table is empty and the first
// entry once one is added.
Enum::Enum() = default;
Enum::Enum(const Enum&) = default;
Enum& Enum::operator=(const Enum&) = default;
Enum::~Enum() = default;

void Enum::add(int id, std::string_view name, std::string_view description) {
  if (id < 0) throw std::invalid_argument("Enum::add: the id must not be negative");
  // Adding id 3 to an empty table makes four entries, 0 to 2 with empty names. An id already in
  // the table is overwritten.
  if (entries_.size() < static_cast<std::size_t>(id) + 1) entries_.resize(static_cast<std::size_t>(id) + 1);
  entries_[static_cast<std::size_t>(id)] = {std::string(name), std::string(description)};
}

void Enum::add(std::string_view name, std::string_view description) {
  entries_.push_back({std::string(name), std::string(description)});
}

void Enum::set(int id) { id_ = id >= 0 && static_cast<std::size_t>(id) < entries_.size() ? id : -1; }

void Enum::set(std::string_view name) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == name) {
      id_ = static_cast<int>(i);
      return;
    }
  }
  // An unknown name drops the previous selection instead of keeping it.
  id_ = -1;
}

Enum& Enum::operator=(int id) {
  set(id);
  return *this;
}

Enum& Enum::operator=(std::string_view name) {
  set(name);
  return *this;
}

const std::string& Enum::get() const { return getName(id_); }

// The reference points into the table, so a later add can invalidate it.
const std::string& Enum::getName(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return kUndefined;
  return entries_[static_cast<std::size_t>(id)].name;
}

const std::string& Enum::getDescription(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return kUndefined;
  return entries_[static_cast<std::size_t>(id)].description;
}

bool Enum::readDeprecatedInt(XMLSupport& xml, std::string_view attributeName) {
  if (!xml.hasChildren()) return false;
  std::string name;
  bool found = false;
  while (xml.nextElement(name)) {
    if (name == "ActionConfig") {
      found = true;
      break;
    }
  }
  if (!found) {
    xml.leaveElement();
    return false;
  }
  std::string text;
  int number = 0;
  if (!xml.getAttribute(std::string(attributeName), text) || !parseLeadingInt(text, number)) {
    xml.leaveElement();
    return false;
  }
  // For entries Off and On this builds "0|Off, 1|On". getName(0) also copes with an empty table,
  // where it gives the undefined text.
  std::string valid = "0|" + getName(0);
  for (std::size_t k = 1; k < entries_.size(); ++k) valid += ", " + std::to_string(k) + "|" + entries_[k].name;
  const std::string attribute(attributeName);
  KRV_LOG(LOG_WARNING, kSource,
          "Setting \"%s\" attribute by int (%d) is deprecated. Please use one of the following Enum values: %s\n",
          attribute.c_str(), number, valid.c_str());
  set(number);
  xml.leaveElement();
  // True means a number was read, not that it names an entry: 7 with two entries leaves the id at
  // -1.
  return true;
}

}  // namespace KRV
