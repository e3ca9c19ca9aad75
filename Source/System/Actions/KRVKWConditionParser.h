#pragma once

// The condition language of IfAction: the shared condition grammar over
// parameters written "[key:attribute]" (an attribute of the data-set entry
// stored under key) or "[@action:attribute]" (an attribute of the action of
// that name in the scope's root pipe). Parameters are read afresh at every
// evaluation; a parameter that cannot be found or converted is logged and
// counts as 0 or false. Text after a complete condition is ignored ("10"
// parses as the literal 1), and reals need a decimal point.
//
// The definedness test takes an identifier, "defined(key)" (true when the
// data-set entry, or the "@" action, exists), or a parameter,
// "defined([key:attribute])" (true when the entry or action exists and has
// that attribute); it logs nothing either way.
//
// The parser holds the scope weakly: when the data set or the root pipe has
// gone, lookups of that kind count as not found.

#include <cstdint>
#include <optional>
#include <string>

#include "Actions/KRVAction.h"
#include "cpptempl/KRVConditionParser.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT KWParameterParser {
 public:
  using Context = ActionScopeWeak;
  static constexpr bool kRequireFullMatch = false;
  static constexpr bool kExponentWithoutPointIsReal = false;

  explicit KWParameterParser(const ActionScopeWeak& scope) : scope_(scope) {}
  Context context() const { return scope_; }

  /// "[" identifier ":" identifier "]" (blanks allowed between the tokens),
  /// giving "first:second"; an identifier is an optional "@" and one or more of
  /// ASCII letters, digits, "." and "_". Advances `first` only on a match.
  static bool parseName(const char*& first, const char* last, std::string& name);
  /// What "defined(...)" takes: a parameter as parseName reads it, or a plain
  /// identifier (kept without a ":").
  static bool parseDefinedName(const char*& first, const char* last, std::string& name);

  /// The value text of a parameter, or nothing when the entry or action is not
  /// found (logged with `logMissing`).
  static std::optional<std::string> fetch(const ActionScopeWeak& scope, const std::string& name, bool logMissing,
                                          bool* hasAttribute = nullptr);

  /// The attribute-text conversions of parameters; failures are logged.
  static ConditionNumber toNumber(const std::string& text);
  static bool toBool(const std::string& text);

  class Evaluator_kwBase {
   public:
    Evaluator_kwBase(const ActionScopeWeak& scope, const std::string& name);

   protected:
    ActionScopeWeak scope_;
    std::string first_;   // data-set key, or "@" and an action name
    std::string second_;  // attribute name
    std::string joined_;
  };

  template <typename T>
  class Evaluator;

  class KW_EXPORT DefinedEvaluator {
   public:
    DefinedEvaluator(const ActionScopeWeak& scope, std::string identifier)
        : scope_(scope), identifier_(std::move(identifier)) {}
    bool evaluate() const;

   private:
    ActionScopeWeak scope_;
    std::string identifier_;
  };

 private:
  ActionScopeWeak scope_;
};

template <>
class KW_EXPORT KWParameterParser::Evaluator<bool> : public KWParameterParser::Evaluator_kwBase {
 public:
  using Evaluator_kwBase::Evaluator_kwBase;
  bool evaluate() const;
};

template <>
class KW_EXPORT KWParameterParser::Evaluator<ConditionNumber> : public KWParameterParser::Evaluator_kwBase {
 public:
  using Evaluator_kwBase::Evaluator_kwBase;
  ConditionNumber evaluate() const;
};

/// The parser an IfAction holds, built from its scope.
class KW_EXPORT KWConditionParser : public ConditionParser<KWParameterParser> {
 public:
  explicit KWConditionParser(const ActionScope& scope);
  ~KWConditionParser() override;
};

}  // namespace KRV
