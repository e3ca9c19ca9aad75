/*
 * Supplies the condition grammar with its parameters: it recognises their names in the text, looks
 * their values up and converts them to numbers or booleans. Parsing only produces a joined name
 * such as "Extrinsic:isValid"; the evaluators later pass that name to fetch, which finds the
 * data-set entry or action and reads the attribute text. Failed lookups and conversions yield 0 or
 * false instead of stopping the evaluation.
 */
#include "Actions/KRVKWConditionParser.h"

#include <limits>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/Actions/KRVConditionParser";

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

void skipBlanks(const char*& p, const char* last) {
  while (p != last && ConditionGrammar::isSpace(*p)) ++p;
}

// The "@" stays in the result, since fetch uses it to tell actions from data-set keys. A lone "@"
// is no identifier, and p is then put back to where it was.
bool identifier(const char*& p, const char* last, std::string& out) {
  const char* start = p;
  if (p != last && *p == '@') ++p;
  const char* body = p;
  while (p != last && isIdentifierChar(*p)) ++p;
  if (p == body) {
    p = start;
    return false;
  }
  out.assign(start, p);
  return true;
}

/// Whether the manager has an attribute of that name, without its "not found" warning.
bool hasAttributeNamed(const AttributeManager& attributes, const std::string& name) {
  for (const auto& entry : attributes)
    if (entry.first == name) return true;
  return false;
}

}  // namespace

// Works on a copy of the position, so a partial match such as "[a:" consumes nothing. Blanks
// between tokens are dropped: "[ Pose : isValid ]" gives "Pose:isValid".
bool KWParameterParser::parseName(const char*& first, const char* last, std::string& name) {
  const char* p = first;
  if (p == last || *p != '[') return false;
  ++p;
  std::string a, b;
  skipBlanks(p, last);
  if (!identifier(p, last, a)) return false;
  skipBlanks(p, last);
  if (p == last || *p != ':') return false;
  ++p;
  skipBlanks(p, last);
  if (!identifier(p, last, b)) return false;
  skipBlanks(p, last);
  if (p == last || *p != ']') return false;
  ++p;
  name = a + ":" + b;  // ':' never occurs inside an identifier
  first = p;
  return true;
}

// The second attempt starts at the same character, because a failed parseName leaves `first`
// alone. A malformed bracket fails both, as "[" can't start an identifier.
bool KWParameterParser::parseDefinedName(const char*& first, const char* last, std::string& name) {
  if (parseName(first, last, name)) return true;
  return identifier(first, last, name);
}

// A name without a colon is taken as a key with an empty attribute. When hasAttribute is given,
// the returned text is empty and means only that the entry or action exists; the answer about the
// attribute goes through the pointer, which isn't written when the owner is not found.
std::optional<std::string> KWParameterParser::fetch(const ActionScopeWeak& weakScope, const std::string& name,
                                                    bool logMissing, bool* hasAttribute) {
  const std::size_t colon = name.find(':');
  const std::string key = name.substr(0, colon);
  const std::string attribute = colon == std::string::npos ? std::string() : name.substr(colon + 1);
  const ActionScope scope = weakScope.lock();

  if (key.size() >= 2 && key[0] == '@') {
    const std::string actionName = key.substr(1);
    std::shared_ptr<Action> action = scope.actionPipe ? scope.actionPipe->find(actionName) : nullptr;
    if (!action) {
      if (logMissing)
        KRV_LOG(LOG_ERROR, kSource, "ConditionParser::dsfetch from action [\"%s:%s\"] NOT FOUND\n",
                actionName.c_str(), attribute.c_str());
      return std::nullopt;
    }
    if (hasAttribute) {
      *hasAttribute = hasAttributeNamed(action->getAttributes(), attribute);
      return std::string();
    }
    return action->getAttributes().getAttributeS(attribute);
  }

  std::shared_ptr<DataBase> entry;
  // The data set is locked only for the lookup and released before the entry is locked, so the two
  // locks are not held together here. The shared pointer keeps the entry alive in between.
  if (scope.dataSet) {
    DataBase::ScopedReadLock lock(*scope.dataSet);
    entry = scope.dataSet->get(key);
  }
  if (!entry) {
    if (logMissing)
      KRV_LOG(LOG_ERROR, kSource, "ConditionParser::dsfetch [\"%s:%s\"] NOT FOUND\n", key.c_str(), attribute.c_str());
    return std::nullopt;
  }
  DataBase::ScopedReadLock lock(*entry);
  if (hasAttribute) {
    *hasAttribute = hasAttributeNamed(entry->getAttributes(), attribute);
    return std::string();
  }
  return entry->getAttributes().getAttributeS(attribute);
}

// Tries a real first and then a 32-bit integer. The integer scan stops at the first non-digit and
// ignores the rest, so "12 mm" gives 12.
ConditionNumber KWParameterParser::toNumber(const std::string& text) {
  const char* p = text.data();
  const char* last = p + text.size();
  float real = 0.0f;
  if (ConditionGrammar::scanStrictReal(p, last, false, real)) return real;
  p = text.data();
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  int64_t value = 0;
  bool fits = true;
  // Accumulation stops once the magnitude is past every 32-bit value, so it
  // never overflows however many digits follow.
  for (; p != last && *p >= '0' && *p <= '9'; ++p) {
    if (!fits) continue;
    value = value * 10 + (*p - '0');
    // The limit is one above the int32_t maximum so that "-2147483648" still gets through; the
    // range check below rejects the same digits without the minus.
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) fits = false;
  }
  if (negative) value = -value;
  // An empty text or a bare sign has no digits and ends in the logged failure.
  if (p != digits && fits && value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max())
    return static_cast<int32_t>(value);
  KRV_LOG(LOG_ERROR, kSource, "Evaluator_kw couldn't parse the string  %s to the type %s. \n", text.c_str(),
          "Var_number_base");
  return int32_t{0};
}

// The match is exact: "True", "2" or " 1" are logged and count as false.
bool KWParameterParser::toBool(const std::string& text) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  KRV_LOG(LOG_ERROR, kSource, "Evaluator_kw couldn't parse the string  %s to the type %s. \n", text.c_str(), "bool");
  return false;
}

KWParameterParser::Evaluator_kwBase::Evaluator_kwBase(const ActionScopeWeak& scope, const std::string& name)
    : scope_(scope), joined_(name) {
  const std::size_t colon = name.find(':');
  first_ = name.substr(0, colon);
  second_ = colon == std::string::npos ? std::string() : name.substr(colon + 1);
}

// Each failure is logged once: a missing owner by fetch, unusable text by toBool.
bool KWParameterParser::Evaluator<bool>::evaluate() const {
  const std::optional<std::string> text = fetch(scope_, joined_, true);
  return text ? toBool(*text) : false;
}

ConditionNumber KWParameterParser::Evaluator<ConditionNumber>::evaluate() const {
  const std::optional<std::string> text = fetch(scope_, joined_, true);
  return text ? toNumber(*text) : ConditionNumber(int32_t{0});
}

// "defined(Pose)" needs only the entry, whereas "defined([Pose:isValid])" also needs the
// attribute; the colon tells the two apart.
bool KWParameterParser::DefinedEvaluator::evaluate() const {
  bool has = false;
  const bool found = fetch(scope_, identifier_, false, &has).has_value();
  if (identifier_.find(':') == std::string::npos) return found;  // defined(key): the entry itself
  return found && has;
}

// The scope is turned into its weak form because the IfAction keeps this parser; a strong
// reference to a pipe that contains the action would form an ownership cycle.
KWConditionParser::KWConditionParser(const ActionScope& scope)
    : ConditionParser<KWParameterParser>(KWParameterParser(ActionScopeWeak(scope))) {}

KWConditionParser::~KWConditionParser() = default;

}  // namespace KRV
