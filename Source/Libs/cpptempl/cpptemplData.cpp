/*
 * Stores template values and resolves template names to them. Handles share one Data object, and
 * its typed getters throw TemplateException when the value is of another kind, so nothing is
 * converted silently. lookupValue walks from the caller's data_map through nested maps, one path
 * step per loop pass, and stringOf reads the resulting handle as text.
 */
#include "cpptempl/cpptemplData.h"

namespace cpptempl {

TemplateException::TemplateException(std::string reason) : m_reason(std::move(reason)) {}
TemplateException::~TemplateException() = default;
const char* TemplateException::what() const noexcept { return m_reason.c_str(); }

namespace {
const char* const kNotString = "Can't get string from non-string data object";
const char* const kNotList = "Can't get list from non-list data object";
const char* const kNotMap = "Can't get map from non-map data object";
}  // namespace

data_ptr::data_ptr(std::string&& text) : m_ptr(std::make_shared<Data>(std::move(text))) {}
data_ptr::data_ptr(data_map&& map) : m_ptr(std::make_shared<Data>(std::move(map))) {}
data_ptr::~data_ptr() = default;

data_ptr& data_ptr::operator=(const std::string& text) {
  // The new value is built before m_ptr releases the old one, so `text` may refer to the string
  // this handle holds.
  m_ptr = std::make_shared<Data>(std::string(text));
  return *this;
}

data_ptr& data_ptr::operator=(const data_map& map) {
  m_ptr = std::make_shared<Data>(data_map(map));
  return *this;
}

void data_ptr::push_back(const data_ptr& item) {
  if (!m_ptr) m_ptr = std::make_shared<Data>(data_list());
  // The list is changed in place, so every handle that shares it sees the new item.
  m_ptr->getList().push_back(item);
}

Data* data_ptr::operator->() const {
  if (!m_ptr) throw TemplateException("Data object has no value");
  return m_ptr.get();
}

Data& data_ptr::operator*() const { return *operator->(); }

void data_map::insertAll(const data_map& other) {
  if (&other == this) return;
  // Copies handles, not values: afterwards both maps share each value.
  for (const auto& [key, value] : other.m_data) (*this)[key] = value;
}

const data_ptr* data_map::find(std::string_view key) const {
  const auto it = m_data.find(key);
  return it == m_data.end() ? nullptr : &it->second;
}

std::string& Data::getString() {
  if (auto* p = std::get_if<std::string>(&m_value)) return *p;
  throw TemplateException(kNotString);
}
const std::string& Data::getString() const {
  if (auto* p = std::get_if<std::string>(&m_value)) return *p;
  throw TemplateException(kNotString);
}
data_list& Data::getList() {
  if (auto* p = std::get_if<data_list>(&m_value)) return *p;
  throw TemplateException(kNotList);
}
const data_list& Data::getList() const {
  if (auto* p = std::get_if<data_list>(&m_value)) return *p;
  throw TemplateException(kNotList);
}
data_map& Data::getMap() {
  if (auto* p = std::get_if<data_map>(&m_value)) return *p;
  throw TemplateException(kNotMap);
}
const data_map& Data::getMap() const {
  if (auto* p = std::get_if<data_map>(&m_value)) return *p;
  throw TemplateException(kNotMap);
}

bool Data::isEmpty() const {
  return std::visit([](const auto& v) { return v.empty(); }, m_value);
}

const std::string& stringOf(const data_ptr& value) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string empty;
  return value ? value->getString() : empty;
}

// With a map under "a" that lacks "x", "a.x" moves into that map and returns "{$x}": the
// placeholder names only the part of the path that was left.
data_ptr lookupValue(const data_map& data, const std::string& key, bool& found) {
  found = false;
  // Walk dotted paths with a loop, so a long path cannot exhaust the stack.
  // Each step looks its key up by the same rules, so the tail of a path can
  // be a quoted literal too.
  const data_map* map = &data;
  std::string_view rest(key);
  for (;;) {
    // Tested before the dot search, so a quoted literal may contain dots. A literal leaves `found`
    // false.
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t first = rest.find_first_not_of('"');
      // Text made only of quotes is the empty string; the substr below needs a character that is
      // not a quote.
      if (first == std::string_view::npos) return data_ptr(std::string());
      const std::size_t last = rest.find_last_not_of('"');
      return data_ptr(std::string(rest.substr(first, last - first + 1)));
    }
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
      if (const data_ptr* slot = map->find(rest)) {
        found = true;
        return *slot;
      }
      return data_ptr("{$" + std::string(rest) + "}");
    }
    const data_ptr* head = map->find(rest.substr(0, dot));
    if (!head) return data_ptr("{$" + std::string(rest) + "}");
    // A null head gets the same error as a string or list; operator-> would report a missing value
    // instead.
    if (!*head) throw TemplateException(kNotMap);
    map = &(*head)->getMap();
    rest = rest.substr(dot + 1);
  }
}

data_ptr lookupValue(const data_map& data, const std::string& key) {
  bool found = false;
  return lookupValue(data, key, found);
}

}  // namespace cpptempl
