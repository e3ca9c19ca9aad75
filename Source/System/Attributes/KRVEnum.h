#pragma once

// The value type of enumerated parameters: a current id and a table of
// (name, description) entries with dense ids from 0. An id outside the table
// reads as the text "###UNDEFINED ENUM VALUE###".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class XMLSupport;

class KW_EXPORT Enum {
 public:
  struct Entry {
    std::string name;
    std::string description;
  };

  Enum();
  Enum(const Enum&);
  Enum& operator=(const Enum&);
  virtual ~Enum();

  /// Stores the entry at `id`, growing the table with empty entries as needed.
  /// A negative id throws std::invalid_argument.
  void add(int id, std::string_view name, std::string_view description);
  /// Appends an entry whose id is the current count.
  void add(std::string_view name, std::string_view description);

  /// The id when it lies in the table, else -1 (undefined).
  void set(int id);
  /// The first entry whose name equals `name` exactly, else -1.
  void set(std::string_view name);
  Enum& operator=(int id);
  Enum& operator=(std::string_view name);

  const std::string& get() const;
  int getId() const { return id_; }
  operator int() const { return id_; }
  const std::string& getName(int id) const;
  const std::string& getDescription(int id) const;
  std::size_t size() const { return entries_.size(); }

  bool operator==(int id) const { return id_ == id; }
  bool operator==(std::string_view name) const { return get() == name; }

  /// Accepts a value that older files wrote as a number in the attribute
  /// `attributeName` of the "ActionConfig" child of the current element; logs
  /// the deprecation with the list of valid values. False when there is no
  /// such attribute or it holds no number.
  bool readDeprecatedInt(XMLSupport& xml, std::string_view attributeName);

  static const std::string& undefinedText();

 private:
  int id_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace KRV
