/*
 * Reads parameter names in template conditions and turns their values into bools or numbers.
 * parseName recognises a name while the condition is parsed; the evaluators keep that name with a
 * pointer to the data map and look it up on each evaluate call. Both value evaluators go through
 * lookupValue and stringOf, then log and fall back to a default when the name is absent or its
 * text does not convert.
 */
#include "cpptempl/cpptemplParameterParser.h"

#include "Base/KRVLog.h"

namespace cpptempl {

namespace {

const char* const kSource = "Source/Libs/cpptempl/cpptemplParameterParser";

// Explicit ASCII ranges keep the rule independent of the locale; bytes of multi-byte characters
// never match.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

void logConversionError(const std::string& text, const char* type) {
  KRV_LOG(KRV::LOG_ERROR, kSource,
          "cpptempl::ParameterParser::Evaluator couldn't parse the string  %s to the type %s. \n", text.c_str(),
          type);
}

}  // namespace

bool ParameterParser::parseName(const char*& first, const char* last, std::string& name) {
  const char* p = first;
  if (p != last && *p == '@') ++p;
  const char* start = p;
  while (p != last && isNameChar(*p)) ++p;
  // A lone '@' is no name, and `first` stays where it was. For "@a.b+1" the name is "@a.b" and
  // `first` ends on '+'.
  if (p == start) return false;
  name.assign(first, p);
  first = p;
  return true;
}

// The real form is tried before the integer form, and `value` is left unchanged when neither
// matches.
bool convertNumericValue(const std::string& text, KRV::ConditionNumber& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  float real = 0.0f;
  if (KRV::ConditionGrammar::scanStrictReal(first, last, ParameterParser::kExponentWithoutPointIsReal, real)) {
    value = real;
    return true;
  }
  std::int32_t integer = 0;
  if (KRV::ConditionGrammar::scanInt32(first, last, integer)) {
    value = integer;
    return true;
  }
  return false;
}

bool ParameterParser::Evaluator<bool>::evaluate() const {
  bool found = false;
  const data_ptr value = lookupValue(*m_data, m_name, found);
  const std::string& text = stringOf(value);
  // When the name is absent, `text` is the "{$name}" placeholder, which is what the warning shows.
  // A present but null value reads as empty text and takes the conversion error path below.
  if (!found) {
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "cpptempl::ParameterParser::Evaluator, the value of the parameter %s has not been defined. 'false' is "
            "used as default value (expected type: %s). \n",
            text.c_str(), "bool");
    return false;
  }
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  logConversionError(text, "bool");
  return false;
}

KRV::ConditionNumber ParameterParser::Evaluator<KRV::ConditionNumber>::evaluate() const {
  bool found = false;
  const data_ptr value = lookupValue(*m_data, m_name, found);
  const std::string& text = stringOf(value);
  KRV::ConditionNumber result = std::int32_t(0);
  if (!found) {
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "cpptempl::ParameterParser::Evaluator, the value of the parameter %s has not been defined. '0' is used "
            "as default value (expected type: %s). \n",
            text.c_str(), "numeric value");
    return result;
  }
  if (!convertNumericValue(text, result)) {
    logConversionError(text, "numeric value");
    result = std::int32_t(0);
  }
  return result;
}

// Only presence counts: a name whose value is null or "false" is still defined.
bool ParameterParser::DefinedEvaluator::evaluate() const {
  bool found = false;
  lookupValue(*m_data, m_name, found);
  return found;
}

ConditionParser::ConditionParser(const data_map& data)
    : KRV::ConditionParser<ParameterParser>(ParameterParser(&data)) {}
ConditionParser::~ConditionParser() = default;

}  // namespace cpptempl
