#pragma once

// Parameters of template conditions: names are read as `@?[A-Za-z0-9._]+`
// and their values come from the expansion's data map, converted when the
// condition is evaluated. A missing or malformed value never fails the
// condition: it is logged and reads as false or 0.

#include <cstdint>
#include <string>

#include "cpptempl/KRVConditionParser.h"
#include "cpptempl/cpptemplData.h"

namespace cpptempl {

class KW_EXPORT ParameterParser {
 public:
  using Context = const data_map*;
  static constexpr bool kRequireFullMatch = true;
  static constexpr bool kExponentWithoutPointIsReal = true;

  /// `data` must outlive the parser and every condition tree built with it.
  explicit ParameterParser(const data_map* data) : m_data(data) {}
  Context context() const { return m_data; }

  /// The name rule: an optional '@' (kept), then one or more ASCII letters,
  /// digits, '.' or '_'. Advances `first` only on a match.
  static bool parseName(const char*& first, const char* last, std::string& name);

  template <typename T>
  class Evaluator;
  class DefinedEvaluator;

 private:
  Context m_data;
};

/// Bool leaf: exactly "1"/"true" is true and "0"/"false" false; anything else
/// is logged and false.
template <>
class KW_EXPORT ParameterParser::Evaluator<bool> {
 public:
  Evaluator(Context data, std::string name) : m_data(data), m_name(std::move(name)) {}
  bool evaluate() const;

 private:
  Context m_data;
  std::string m_name;
};

/// Numeric leaf: a strict real or a 32-bit integer read from the start of the
/// value (text after the number is ignored); anything else is logged and 0.
template <>
class KW_EXPORT ParameterParser::Evaluator<KRV::ConditionNumber> {
 public:
  Evaluator(Context data, std::string name) : m_data(data), m_name(std::move(name)) {}
  KRV::ConditionNumber evaluate() const;

 private:
  Context m_data;
  std::string m_name;
};

/// defined(name): whether the name (every step of a dotted path) is present.
class KW_EXPORT ParameterParser::DefinedEvaluator {
 public:
  DefinedEvaluator(Context data, std::string name) : m_data(data), m_name(std::move(name)) {}
  bool evaluate() const;

 private:
  Context m_data;
  std::string m_name;
};

/// Converts a parameter value as the numeric leaf does: true and the number
/// when the text starts with one.
KW_EXPORT bool convertNumericValue(const std::string& text, KRV::ConditionNumber& value);

/// The condition parser of templates, reading parameters from a data map.
class KW_EXPORT ConditionParser : public KRV::ConditionParser<ParameterParser> {
 public:
  explicit ConditionParser(const data_map& data);
  ~ConditionParser() override;
};

}  // namespace cpptempl
