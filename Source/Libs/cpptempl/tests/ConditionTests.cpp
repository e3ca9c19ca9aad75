/*
 * Checks the condition parser with tables of texts and expected outcomes, each text being parsed
 * and, if that succeeds, evaluated. Most tests use the strict parser over a data_map through run,
 * while LogCapture collects the messages that evaluation logs for absent or unreadable values. A
 * second instance of the grammar, built on LenientParameters, covers the policy that ignores
 * trailing text. The last test compares the name and number scanners with regular expressions on
 * random input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Base/KRVLog.h"
#include "cpptempl/cpptemplParameterParser.h"

using namespace cpptempl;

namespace {

// Captures log lines for the duration of a test.
class LogCapture {
 public:
  LogCapture() {
    // The lowered threshold lets warnings as well as errors reach the listener.
    KRV::Log::the().setLogLevel(KRV::LOG_DEBUG);
    // The listener holds `this`, so it must be removed before the object goes away, which the
    // destructor does.
    KRV::Log::the().setListener([this](const char* text, int length) { lines.emplace_back(text, length); });
  }
  ~LogCapture() {
    KRV::Log::the().removeListener();
    // Sets a fixed level; the one in force before the capture is not saved.
    KRV::Log::the().setLogLevel(KRV::LOG_WARNING);
  }
  std::vector<std::string> lines;
};

// NoParse is kept apart from False so that a rejected text cannot pass for a condition that does
// not hold.
enum Result { True, False, NoParse };

Result run(const std::string& text, const data_map& data) {
  // A new parser for every call, so no tree from an earlier text can affect the result.
  ConditionParser parser(data);
  if (!parser.parse(text)) return NoParse;
  return parser.evaluate() ? True : False;
}

// Several names are what remains of a word once an operator is cut from its front: "olute" after
// abs, "hing" after not, "der" after or. Others look like literals, such as "nan" and "TRUE". The
// table below depends on these values, and on "zz" being absent.
data_map parameters() {
  data_map data;
  data["a"] = "1";
  data["b"] = "0";
  data["c"] = "1";
  data["e"] = "1";
  data["hing"] = "true";
  data["x"] = "-4";
  data["TRUE"] = "false";
  data["olute"] = "-3";
  data["der"] = "1";
  data["nan"] = "5";
  data["f"] = "2.5";
  return data;
}

TEST(ConditionGrammar, TemplateInstanceTable) {
  LogCapture log;
  const data_map data = parameters();
  // Operators of equal rank group from the right: 8 / 4 / 2 is 8 / (4 / 2) = 4, and 2 * 3 / 4 is 2
  // * 0 = 0 because integer division truncates. Two operands side by side are added, so "2 3" is
  // 5. Keywords need no space after them, which makes "absolute" the absolute value of olute, |-3|
  // = 3. Text left over after a complete condition means NoParse, as in "trueValue", where Value
  // remains after the literal.
  struct Case {
    const char* text;
    Result expected;
  } cases[] = {
      {"1 == 1", True}, {"1", True}, {"True", True}, {"true", True}, {"0", False}, {"False", False},
      {"7 / 2 == 3", True}, {"7 / 2.0 == 3.5", True}, {"2 * 3 / 4 == 0", True}, {"8 / 4 / 2 == 4", True},
      {"5 - 3 == 2", True}, {"2 3 == 5", True}, {"abs(-2) == 2", True}, {"abs x == 4", True},
      {"absolute == 3", True},         // abs(olute)
      {"a <= 1", True}, {"a >= 2", False}, {"a < 2", True}, {"a > 0", True}, {"a != 1", False},
      {"a || b && c", True}, {"b || b && c", False}, {"!a && b", False}, {"!b && a", True},
      {"not a == 2", True},            // not (a == 2)
      {"note == 1", False},            // not (e == 1)
      {"nothing", False},              // not (hing)
      {"a order", True},               // a or der
      {"TRUE", False},                 // a parameter named TRUE
      {"defined(x)", True}, {"defined(zz)", False}, {"defined ( x )", True},
      {"1e3 == 1000", True}, {"1.5e1 == 15", True}, {".5 == 0.5", True}, {"3. == 3", True},
      {"--3 == 3", True}, {"-2 < -1", True},
      {"nan == nan", False}, {"nan != 1", True},  // NaN compares false, except "!="
      {"f * 2 == 5", True}, {"( a == 1 ) && ( b == 0 )", True}, {"(a + 1) == 2", True},
      {" \t1 == 1 \n", True},
      {"10", NoParse}, {"trueValue", NoParse}, {"x = 1", NoParse}, {"a <> b", NoParse},
      {"a & & b", NoParse}, {"", NoParse}, {"defined x", NoParse}, {"--x == 1", NoParse},
      {"(1) == 1", NoParse},           // "(" expression ")" wins, the rest is left over
      {"info == 1", False},            // the real inf, then the parameter o added: inf + o == 1
      {"a = = 1", NoParse}, {"a =  = 1", NoParse}, {"a | | b", NoParse},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text, data), c.expected) << c.text;
}

TEST(ConditionGrammar, IntegerArithmeticEdges) {
  data_map data;
  // The smallest 32-bit integer. Its positive counterpart 2147483648 does not fit, so abs and
  // unary minus are expected to give back the same value.
  data["min"] = "-2147483648";
  // The zero divisor comes from a parameter, so the division happens with a value read during
  // evaluation.
  data["zero"] = "0";
  struct Case {
    const char* text;
    Result expected;
  } cases[] = {
      {"2147483647 + 1 == min", True},  // wraps in 32 bits
      {"abs min == min", True},
      {"-min == min", True},
      {"1 / zero > 1000000", True},     // integer division by zero divides in float: inf
      {"min / -1 > 0", True},
      {"-7 / 2 == -3", True},           // truncated toward zero
      {"99999999999 == 0", True},       // too long for 32 bits: an (absent) parameter name
  };
  LogCapture log;
  for (const Case& c : cases) EXPECT_EQ(run(c.text, data), c.expected) << c.text;
}

TEST(ConditionGrammar, ExpectationFailurePrintsRest) {
  // The map can stay empty because these texts fail in parse and no value is ever read.
  const data_map data;
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"not", "expectation_failure at ''\n"},
      {"a && !", "expectation_failure at ''\n"},
      {"! == 3", "expectation_failure at '== 3'\n"},
  };
  for (const Case& c : cases) {
    // Capturing must begin before run, since the message is printed during parsing. It quotes the
    // text from where an operand was expected, with leading space skipped: "! == 3" reports '==
    // 3'.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.text, data), NoParse) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.text;
  }
}

TEST(ConditionGrammar, CacheKeepsTreeAndFollowsValues) {
  data_map data;
  data["v"] = "1";
  // One parser is kept for the whole test, unlike in run, because the subject is what it remembers
  // between calls.
  ConditionParser parser(data);
  ASSERT_TRUE(parser.parse("v == 1"));
  EXPECT_TRUE(parser.evaluate());
  data["v"] = "2";
  EXPECT_FALSE(parser.evaluate());  // values are read at each evaluation
  // Parsing the same text again reports that it parsed, not that it holds: v is now 2, so the
  // condition itself is false.
  EXPECT_TRUE(parser.parse("v == 1"));
  // A failed parse in between must not spoil the parser for the valid text that follows.
  EXPECT_FALSE(parser.parse("v =="));
  EXPECT_TRUE(parser.parse("v == 2"));
  EXPECT_TRUE(parser.evaluate());
}

TEST(ConditionGrammar, DeepNestingFailsInsteadOfExhaustingTheStack) {
  LogCapture log;
  const data_map data;
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(run(deep, data), NoParse);
  // The chain has no parentheses, yet each "+ 1" nests one level deeper because sums group from
  // the right. Its value would be 5001, so NoParse can only come from the depth limit.
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += " + 1";
  EXPECT_EQ(run(chain + " == 5001", data), NoParse);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("nested too deeply"), std::string::npos);
  // Moderate nesting still parses.
  EXPECT_EQ(run("((((((((1 == 1))))))))", data), True);
}

TEST(ParameterParser, NumericValues) {
  struct Case {
    const char* value;
    const char* condition;  // compared against the value under the name v
    // Division shows which type was chosen: 7 / v is 2 for the integer 3 but about 2.33 for "3.0".
    // Likewise 5 / -2 gives -2 only as an integer. A number at the start is enough, so "12abc"
    // reads as 12 and "0x10" as 0 without an error. Leading space, no digits or a value beyond 32
    // bits logs an error and gives 0.
    bool logsError;
  } cases[] = {
      {"3", "v == 3 && 7 / v == 2", false},   // integer: 7 / 3 == 2
      {"3.0", "7 / v > 2.3", false},          // float
      {"3.", "7 / v > 2.3", false},
      {".5", "v == 0.5", false},
      {"1e3", "v == 1000 && 1 / v < 0.01", false},
      {"-2", "v == -2 && 5 / v == -2", false},
      {"12abc", "v == 12", false},
      {"1.5x", "v == 1.5", false},
      {"abc", "v == 0", true},
      {"", "v == 0", true},
      {" 3", "v == 0", true},
      {"0x10", "v == 0", false},
      {"99999999999", "v == 0", true},
  };
  for (const Case& c : cases) {
    // A capture per case makes lines[0] the first message of this value alone.
    LogCapture log;
    data_map data;
    data["v"] = c.value;
    EXPECT_EQ(run(c.condition, data), True) << c.value;
    if (c.logsError) {
      // ASSERT rather than EXPECT, since lines[0] below must exist.
      ASSERT_FALSE(log.lines.empty()) << c.value;
      EXPECT_EQ(log.lines[0], std::string("ERROR: cpptempl::ParameterParser::Evaluator couldn't parse the string  ") +
                                  c.value + " to the type numeric value. \n");
    } else {
      EXPECT_TRUE(log.lines.empty()) << c.value;
    }
  }
}

TEST(ParameterParser, BoolValuesAndAbsentParameters) {
  struct Case {
    const char* value;
    bool expected;
    // Only the exact texts 1, true, 0 and false are accepted as bool values. "True" is a literal
    // inside a condition but an error as a parameter's value, where it counts as false.
    bool logsError;
  } cases[] = {
      {"1", true, false}, {"true", true, false}, {"0", false, false}, {"false", false, false},
      {"True", false, true}, {"yes", false, true}, {" true", false, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    data_map data;
    data["v"] = c.value;
    EXPECT_EQ(run("v", data), c.expected ? True : False) << c.value;
    // Exactly one message is expected for an unreadable value and none for a readable one.
    EXPECT_EQ(log.lines.size(), c.logsError ? 1u : 0u) << c.value;
    if (c.logsError)
      EXPECT_EQ(log.lines[0], std::string("ERROR: cpptempl::ParameterParser::Evaluator couldn't parse the string  ") +
                                  c.value + " to the type bool. \n");
  }

  LogCapture log;
  const data_map empty;
  EXPECT_EQ(run("p || q", empty), False);  // both sides evaluated: two warnings
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "WARNING: cpptempl::ParameterParser::Evaluator, the value of the parameter {$p} has not been defined. "
            "'false' is used as default value (expected type: bool). \n");
  // Cleared so that the size and lines[0] below refer to the next run only.
  log.lines.clear();
  // The comparison asks for a number, so the absent x defaults to 0 and 0 == 0 holds; used alone,
  // as p and q were, it defaults to false.
  EXPECT_EQ(run("x == 0", empty), True);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "WARNING: cpptempl::ParameterParser::Evaluator, the value of the parameter {$x} has not been defined. "
            "'0' is used as default value (expected type: numeric value). \n");
}

TEST(ParameterParser, NamesPathsAndErrors) {
  data_map inner;
  inner["b"] = "1";
  data_map data;
  data["a"] = data_ptr(std::move(inner));
  data["s"] = "str";
  data["@at"] = "1";
  data["l"].push_back(data_ptr(std::string("x")));
  EXPECT_EQ(run("defined(a.b)", data), True);
  // An absent first part makes the whole path undefined without an error.
  EXPECT_EQ(run("defined(q.b)", data), False);
  EXPECT_EQ(run("a.b == 1", data), True);
  EXPECT_EQ(run("@at", data), True);
  // Here the first part exists but is a string, so stepping into it throws instead of yielding
  // false.
  EXPECT_THROW(run("defined(s.b)", data), TemplateException);
  try {
    // A list has no text to convert to a number, so reading it throws out of run.
    run("l == 1", data);
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Can't get string from non-string data object");
  }
}

// A second instance with the other policy: text after the condition is
// ignored and a real literal needs a decimal point. Parameters are plain
// numbers from a map.
struct LenientParameters {
  using Context = const std::map<std::string, std::string>*;
  static constexpr bool kRequireFullMatch = false;
  static constexpr bool kExponentWithoutPointIsReal = false;
  // Only a pointer is kept, so the map must outlive the parser and its evaluators.
  Context values;
  Context context() const { return values; }
  static bool parseName(const char*& first, const char* last, std::string& name) {
    // Names follow the same rules as in the strict instance, so the two differ only in policy and
    // in how values are read.
    return ParameterParser::parseName(first, last, name);
  }
  template <typename T>
  struct Evaluator {
    Evaluator(Context c, std::string n) : values(c), name(std::move(n)) {}
    T evaluate() const {
      // An absent name counts as false or 0 and logs nothing. For bool only the text "1" is true;
      // numbers go through std::stoi, which throws on text that does not start with one.
      const auto it = values->find(name);
      if constexpr (std::is_same_v<T, bool>)
        return it != values->end() && it->second == "1";
      else
        return KRV::ConditionNumber(it == values->end() ? 0 : std::stoi(it->second));
    }
    Context values;
    std::string name;
  };
  struct DefinedEvaluator {
    DefinedEvaluator(Context c, std::string n) : values(c), name(std::move(n)) {}
    // Tests presence only, so a parameter with the value "0" is still defined.
    bool evaluate() const { return values->count(name) != 0; }
    Context values;
    std::string name;
  };
};

TEST(ConditionGrammar, LenientInstanceTable) {
  const std::map<std::string, std::string> values{{"a", "1"}, {"e3", "7"}};
  KRV::ConditionParser<LenientParameters> parser(LenientParameters{&values});
  // Ignoring the rest does not make everything valid: the empty text still has no condition to
  // match. In "1e3 == 8" the literal stops at 1 and e3 supplies 7, giving 1 + 7 = 8.
  struct Case {
    const char* text;
    Result expected;
  } cases[] = {
      {"10", True},           // "1" matches and the 0 is ignored
      {"trueValue", True},
      {"1 == 1 garbage", True},
      {"1e3 == 8", True},     // no real: the integer 1 and the parameter e3 (7), added
      {"a <= 1", True},
      {"", NoParse},
  };
  for (const Case& c : cases) {
    // Stays NoParse unless parse succeeds; evaluate is called only after a successful parse.
    Result result = NoParse;
    if (parser.parse(c.text)) result = parser.evaluate() ? True : False;
    EXPECT_EQ(result, c.expected) << c.text;
  }
}

}  // namespace

namespace {

// The hand-written scanners against the documented patterns, as the longest
// prefix each pattern matches, on short random texts.
TEST(ConditionGrammar, ScannersMatchThePatterns) {
  const std::regex name("@?[A-Za-z0-9._]+");
  // Either a mantissa with a decimal point and an optional exponent, or plain digits with a
  // required exponent. "12" alone is therefore not a real number, while "12." and "1e3" are.
  const std::regex real("[+-]?(([0-9]+\\.[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?|[0-9]+[eE][+-]?[0-9]+)");
  const char alphabet[] = "@aZ09._+-eE. x";
  // The fixed seed produces the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 8);
    // Subtracting 1 leaves out the terminating null. The point occurs twice in the alphabet and so
    // is drawn twice as often as the other characters.
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];

    std::size_t expected = 0;
    // Prefixes are tried from longest to shortest, so the first full match is the longest: "a.9 x"
    // gives 3. No match leaves 0.
    for (std::size_t n = text.size(); n > 0; --n)
      if (std::regex_match(text.begin(), text.begin() + static_cast<long>(n), name)) {
        expected = n;
        break;
      }
    const char* first = text.data();
    std::string parsed;
    // On success the scanner moves `first` past what it consumed, and the distance from the start
    // is the matched length.
    const bool matched = ParameterParser::parseName(first, text.data() + text.size(), parsed);
    EXPECT_EQ(matched ? static_cast<std::size_t>(first - text.data()) : 0u, expected) << text;

    expected = 0;
    for (std::size_t n = text.size(); n > 0; --n)
      if (std::regex_match(text.begin(), text.begin() + static_cast<long>(n), real)) {
        expected = n;
        break;
      }
    // A literal beyond the float range is no real number.
    if (expected > 0 && std::fabs(std::strtod(text.substr(0, expected).c_str(), nullptr)) > 3.4028235e38) expected = 0;
    // Back to the start, because the name scanner may have moved it.
    first = text.data();
    float value = 0;
    const bool isReal = KRV::ConditionGrammar::scanStrictReal(first, text.data() + text.size(), true, value);
    // Compares only the number of characters consumed, with 0 for a rejected text; the parsed
    // value is not checked.
    EXPECT_EQ(isReal ? static_cast<std::size_t>(first - text.data()) : 0u, expected) << text;
  }
}

}  // namespace
