#pragma once

// Values of the template engine. A value is a string, a list of values or a
// map from names to values; a data_map is the set of variables handed to a
// template expansion. Values are shared through data_ptr handles: copying a
// handle shares the value, assigning a string or map to a handle gives it a
// new value and leaves other holders of the old one untouched.

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Base/KRVExport.h"

namespace cpptempl {

/// The one exception of the template engine.
class KW_EXPORT TemplateException : public std::exception {
 public:
  explicit TemplateException(std::string reason);
  ~TemplateException() override;
  const char* what() const noexcept override;

 private:
  std::string m_reason;
};

class Data;
class data_map;

/// Shared handle of a value; a default-constructed handle is null.
class KW_EXPORT data_ptr {
 public:
  data_ptr() = default;
  data_ptr(std::string&& text);  // NOLINT: implicit, as values are written data["k"] = std::string(..)
  data_ptr(data_map&& map);      // NOLINT
  data_ptr(const data_ptr&) = default;
  data_ptr(data_ptr&&) noexcept = default;
  data_ptr& operator=(const data_ptr&) = default;
  data_ptr& operator=(data_ptr&&) noexcept = default;
  virtual ~data_ptr();

  /// The handle now holds a new string value (a copy of `text`).
  data_ptr& operator=(const std::string& text);
  data_ptr& operator=(const char* text) { return *this = std::string(text); }
  /// The handle now holds a new map value with the same keys; values are shared.
  data_ptr& operator=(const data_map& map);

  /// Appends `item` to the held list; a null handle first gets an empty list.
  /// Throws "Can't get list from non-list data object" for a string or map.
  void push_back(const data_ptr& item);

  bool isNull() const { return !m_ptr; }
  explicit operator bool() const { return static_cast<bool>(m_ptr); }
  /// The held value; a null handle throws TemplateException instead of reading through null.
  Data* operator->() const;
  Data& operator*() const;
  Data* get() const { return m_ptr.get(); }

 private:
  std::shared_ptr<Data> m_ptr;
};

using data_list = std::vector<data_ptr>;

/// Variables of an expansion, ordered by byte-wise key comparison.
class KW_EXPORT data_map {
 public:
  using container = std::map<std::string, data_ptr, std::less<>>;

  /// The value slot of `key`; an absent key is inserted with a null handle first.
  data_ptr& operator[](const std::string& key) { return m_data[key]; }
  bool has(std::string_view key) const { return m_data.find(key) != m_data.end(); }
  /// Copies every entry of `other` into this map, replacing values of equal keys.
  void insertAll(const data_map& other);

  /// The slot of `key`, or null when the key is absent (no insertion).
  const data_ptr* find(std::string_view key) const;
  bool empty() const { return m_data.empty(); }
  std::size_t size() const { return m_data.size(); }
  container::const_iterator begin() const { return m_data.begin(); }
  container::const_iterator end() const { return m_data.end(); }

 private:
  container m_data;
};

/// One value of one kind (0 string, 1 list, 2 map), fixed at construction.
class KW_EXPORT Data {
 public:
  explicit Data(std::string&& text) : m_value(std::move(text)) {}
  explicit Data(data_list&& list) : m_value(std::move(list)) {}
  explicit Data(data_map&& map) : m_value(std::move(map)) {}

  /// 0 string, 1 list, 2 map.
  std::size_t kind() const { return m_value.index(); }

  std::string& getString();
  const std::string& getString() const;
  data_list& getList();
  const data_list& getList() const;
  data_map& getMap();
  const data_map& getMap() const;

  bool isEmpty() const;

 private:
  std::variant<std::string, data_list, data_map> m_value;
};

/// The value a template key stands for: a key starting with a double quote is
/// a literal (quotes removed at both ends); "a.b" walks into the map a; a plain
/// name is looked up. An absent name gives the placeholder "{$key}" with
/// `found` false. A dotted key whose head is not a map throws.
KW_EXPORT data_ptr lookupValue(const data_map& data, const std::string& key, bool& found);
KW_EXPORT data_ptr lookupValue(const data_map& data, const std::string& key);

/// The string of `value`; a null handle reads as the empty string.
KW_EXPORT const std::string& stringOf(const data_ptr& value);

}  // namespace cpptempl
