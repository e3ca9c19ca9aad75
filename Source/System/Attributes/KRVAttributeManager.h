#pragma once

// Named parameters of actions, data objects, video sources and nodes, read and
// set as text (from action-pipe XML, host commands and the C interface). An
// AttributeManager is a named container of attributes, each of which converts
// one value to and from text, either through a pointer to the owner's member
// (AttributePointerAccessor) or through getter and setter functions
// (AttributeFunctionCaller).
//
// Text forms: strings as they are; bools "0"/"1" only; chars the first
// non-blank; numbers by standard stream insertion/extraction (6 significant
// digits for floating point), except that a function-backed float reads the
// longest decimal prefix of the text; enumerations by entry name. Other
// layers add the forms of their value types by specialising
// AttributeConversion.

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "Base/KRVDecimalPrefix.h"
#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "Base/KRVLog.h"
#include "Math/OXMMathIO.h"

namespace KRV {

class XMLSupport;

/// Text conversion of one value type. `accessor` names the attribute kind in
/// warnings ("AttributePointerAccessor" or "AttributeFunctionCaller").
/// fromText returns false when nothing may be stored.
template <typename T, typename Enable = void>
struct AttributeConversion {
  static_assert(std::is_arithmetic_v<T>, "no text form defined for this attribute type");
  static std::string toText(const T& value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
  }
  static bool fromText(std::string_view text, T& value, const char*) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    // Leading blanks are skipped and the longest valid prefix is read; when
    // nothing can be read the extraction stores 0, which is accepted.
    in >> value;
    return true;
  }
};

template <>
struct KW_EXPORT AttributeConversion<std::string> {
  static std::string toText(const std::string& value) { return value; }
  static bool fromText(std::string_view text, std::string& value, const char*) {
    value.assign(text);
    return true;
  }
};

template <>
struct KW_EXPORT AttributeConversion<bool> {
  static std::string toText(const bool& value) { return value ? "1" : "0"; }
  static bool fromText(std::string_view text, bool& value, const char* accessor);
};

template <>
struct KW_EXPORT AttributeConversion<char> {
  static std::string toText(const char& value) { return std::string(1, value); }
  static bool fromText(std::string_view text, char& value, const char*);
};

/// Enumerations and classes derived from Enum: by the entry's name.
template <typename T>
struct AttributeConversion<T, std::enable_if_t<std::is_base_of_v<Enum, T>>> {
  static std::string toText(const T& value) { return value.get(); }
  static bool fromText(std::string_view text, T& value, const char*) {
    const std::size_t begin = text.find_first_not_of(" \t\n\r\f\v");
    if (begin == std::string_view::npos) {
      value.set(std::string_view());
      return true;
    }
    const std::size_t end = text.find_first_of(" \t\n\r\f\v", begin);
    value.set(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    return true;
  }
};

/// "[x y z ]" with 17 significant digits; reading skips '[' and blanks before
/// each number and ']' and blanks after the last.
template <>
struct AttributeConversion<OXM::Math::VectorF<double, 3>> {
  static std::string toText(const OXM::Math::VectorF<double, 3>& value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    return out.str();
  }
  static bool fromText(std::string_view text, OXM::Math::VectorF<double, 3>& value, const char*) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    in >> value;
    return true;
  }
};

/// "[a  b  c  ; d  e  f  ; g  h  i  ]" with 6 significant digits.
template <>
struct AttributeConversion<OXM::Math::MatrixF<double, 3, 3>> {
  static std::string toText(const OXM::Math::MatrixF<double, 3, 3>& value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
  }
  static bool fromText(std::string_view text, OXM::Math::MatrixF<double, 3, 3>& value, const char*) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    in >> value;
    return true;
  }
};

class KW_EXPORT AttributeBase {
 public:
  explicit AttributeBase(std::string_view description);
  virtual ~AttributeBase();

  virtual std::string getValue() const = 0;
  /// Parses the text and stores the value; false when nothing was stored.
  virtual bool setValue(std::string_view text) = 0;
  virtual std::unique_ptr<AttributeBase> clone() const = 0;
  virtual bool isEditable() const = 0;

  std::string getDescription() const { return description_; }
  void setDescription(std::string_view description) { description_ = std::string(description); }

 private:
  std::string description_;
};

/// Reads and writes a member of the owner (which outlives the attribute).
template <typename T>
class AttributePointerAccessor : public AttributeBase {
 public:
  AttributePointerAccessor(T* pointer, std::string_view description) : AttributeBase(description), pointer_(pointer) {}
  std::string getValue() const override { return AttributeConversion<T>::toText(*pointer_); }
  bool setValue(std::string_view text) override {
    return AttributeConversion<T>::fromText(text, *pointer_, "AttributePointerAccessor");
  }
  std::unique_ptr<AttributeBase> clone() const override {
    return std::make_unique<AttributePointerAccessor<T>>(pointer_, getDescription());
  }
  bool isEditable() const override { return true; }

 private:
  T* pointer_;
};

/// Calls a getter and an optional setter (read-only without one).
template <typename T>
class AttributeFunctionCaller : public AttributeBase {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;

  AttributeFunctionCaller(Getter getter, Setter setter, std::string_view description)
      : AttributeBase(description), getter_(std::move(getter)), setter_(std::move(setter)) {}

  /// An empty getter throws std::bad_function_call.
  std::string getValue() const override { return AttributeConversion<T>::toText(getter_()); }
  bool setValue(std::string_view text) override {
    if (!setter_) {
      if constexpr (std::is_same_v<T, bool>)
        KRV_LOG(LOG_WARNING, "Source/System/Base/KRVAttributeManager",
                "AttributeFunctionCaller::setValue,  _setFunc has not been set.\n");
      return false;
    }
    T value{};
    if constexpr (std::is_same_v<T, float>) {
      // After leading blanks the longest decimal prefix is taken ("2e" gives 2,
      // where a stream extraction would fail and give 0); none leaves 0.
      std::size_t pos = text.find_first_not_of(" \t\n\r\f\v");
      if (pos != std::string_view::npos) DecimalPrefix::read(text, pos, value);
    } else if (!AttributeConversion<T>::fromText(text, value, "AttributeFunctionCaller")) {
      return false;
    }
    setter_(value);
    return true;
  }
  std::unique_ptr<AttributeBase> clone() const override {
    return std::make_unique<AttributeFunctionCaller<T>>(getter_, setter_, getDescription());
  }
  bool isEditable() const override { return static_cast<bool>(setter_); }

 private:
  Getter getter_;
  Setter setter_;
};

class KW_EXPORT AttributeManager {
 public:
  using Map = std::map<std::string, std::unique_ptr<AttributeBase>, std::less<>>;

  explicit AttributeManager(std::string_view name);
  AttributeManager(const AttributeManager&) = delete;
  AttributeManager& operator=(const AttributeManager&) = delete;
  ~AttributeManager();

  /// Stored under a free name: `name`, or `name` + ".0", ".1", ... (with a warning).
  template <typename T>
  void addPointerAttribute(std::string_view name, T* pointer, std::string_view description) {
    attributes_[unique(name)] = std::make_unique<AttributePointerAccessor<T>>(pointer, description);
  }
  /// Stored under exactly `name`, replacing an attribute of that name.
  template <typename T>
  void addFunctionAttribute(std::string_view name, typename AttributeFunctionCaller<T>::Getter getter,
                            typename AttributeFunctionCaller<T>::Setter setter, std::string_view description) {
    attributes_[std::string(name)] =
        std::make_unique<AttributeFunctionCaller<T>>(std::move(getter), std::move(setter), description);
  }
  template <typename T>
  void addGetter(std::string_view name, typename AttributeFunctionCaller<T>::Getter getter,
                 std::string_view description) {
    addFunctionAttribute<T>(name, std::move(getter), nullptr, description);
  }
  /// Stores a clone of `attribute` under a free name; the caller keeps its own.
  void addAttribute(std::string_view name, const AttributeBase* attribute);
  /// Adds every attribute of `other`, in name order, as prefix + name.
  void addAttributes(const AttributeManager& other, std::string_view prefix);
  void removeAttribute(std::string_view name);

  /// False (with a warning) when the attribute is unknown or the text could not be stored.
  bool setAttributeS(std::string_view name, std::string_view value);
  /// The value text; empty (with a warning) when the attribute is unknown.
  std::string getAttributeS(std::string_view name) const;
  AttributeBase* getAttribute(std::string_view name) const;
  std::string getAttributeDescription(std::string_view name) const;
  /// True also for an unknown name (after a warning).
  bool isEditable(std::string_view name) const;

  std::size_t size() const { return attributes_.size(); }
  Map::const_iterator begin() const { return attributes_.begin(); }
  Map::const_iterator end() const { return attributes_.end(); }
  const std::string& getName() const { return name_; }

  /// One child element named after the manager holding every value as an attribute.
  void writeAttributes(XMLSupport& xml) const;
  /// Sets the attributes that the manager's child element of the current element carries.
  void readAttributes(XMLSupport& xml);

 private:
  std::string unique(std::string_view name) const;

  Map attributes_;
  std::string name_;
};

}  // namespace KRV
