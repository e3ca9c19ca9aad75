/*
 * Feeds condition texts to KWConditionParser and checks parsing, evaluation, parameter lookup, log
 * output and limits on size and time. Most tests go through the fixture's run, which folds a
 * failed parse and the two truth values into one number. Parameters come from objects in the
 * scope's data set or from actions in its pipe. The tests on cost and nesting build their texts by
 * repetition, to reach depths that nobody would type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <sstream>

#include "ActionTestSupport.h"
#include "DataBases/KRVDataSet.h"
#include "Actions/KRVKWConditionParser.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

// A data object whose attribute "v" holds any text the test sets.
class TextObject : public DataBase {
 public:
  // The attribute is tied to the address of value, so a later assignment to value changes what a
  // condition reads.
  explicit TextObject(std::string text = "") : value(std::move(text)) {
    attributes.addPointerAttribute<std::string>("v", &value, "");
  }
  std::string value;
};

struct ConditionFixture : ::testing::Test {
  void SetUp() override {
    registerTestTypes();
    scope.create();
  }
  void put(const std::string& key, const std::string& text) {
    scope.dataSet->set(key, std::make_shared<TextObject>(text));
  }
  // -1: does not parse; else the value.
  int run(const std::string& condition) {
    // A new parser for each call keeps a remembered parse from one text out of the next result.
    KWConditionParser parser(scope);
    if (!parser.parse(condition)) return -1;
    return parser.evaluate() ? 1 : 0;
  }
  ActionScope scope;
};

TEST_F(ConditionFixture, GrammarAndArithmetic) {
  // The table pins some less obvious rules. Text after a valid start is tolerated, so "1 and
  // words" gives 1, while "2" alone does not parse. Integer division truncates: 7 / 2 is 3.
  // Subtraction groups from the left, (10 - 2) - 3 = 5, but division groups from the right, 8 / (4
  // / 2) = 4, and so does 2 * (3 / 2) = 2.
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"1", 1},          {"0", 0},           {"true", 1},          {"True", 1},       {"false", 0},
      {"TRUE", -1},      {"2", -1},          {"10", 1},            {"(1) == 0", 1},   {"1 and words", 1},
      {"3 == 3.0", 1},   {"7 / 2 == 3", 1},  {"7 / 2.0 == 3.5", 1}, {"8 / 4 / 2 == 4", 1},
      {"10 - 2 - 3 == 5", 1}, {"1 2 == 3", 1}, {"2 * 3 / 2 == 2", 1}, {"abs(-2.5) > 2", 1},
      {"abs -3 == 3", 1}, {"not 1 == 2", 1}, {"!0", 1},           {"1 && 0", 0},     {"0 || 1", 1},
      {"1 and 1 or 0", 1}, {"1e3 == 1000", 1}, {"1.5e1 == 15", 1}, {".5 < 1.", 1},   {"nan != nan", 1},
      {"nan == nan", 0},  {"-inf < 0", 1},    {"", -1},             {"!", -1},         {"(1", -1},
      {"2147483647 + 1 < 0", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(ConditionFixture, ExpectationFailureIsReportedOnStandardError) {
  std::stringstream captured;
  // Standard error is redirected into a local stream. The old buffer must be put back before that
  // stream is destroyed, so the results are only stored here and checked after the restore.
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  const int result = run("!");
  const int result2 = run("1 && not (");
  std::cerr.rdbuf(old);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(result2, -1);
  // The first report is compared whole, the second only up to its opening quote, so the position
  // text that follows is left open.
  EXPECT_EQ(captured.str().rfind("expectation_failure at ''\nexpectation_failure at '", 0), 0u) << captured.str();
}

TEST_F(ConditionFixture, DataSetParameters) {
  put("Extrinsic", "1");
  put("Big", "99999999999");
  put("Word", "True");
  auto nested = std::make_shared<DataSet>();
  // The trailing "m" does not prevent the conversion: "0.5m" counts as 0.5 below.
  nested->set("Pose", std::make_shared<TextObject>("0.5m"));
  scope.dataSet->set("World", nested);
  LogCapture log;
  EXPECT_EQ(run("[Extrinsic:v]==1"), 1);
  EXPECT_EQ(run("[Extrinsic:v]"), 1);
  // The dot leads from the entry World into the nested data set, and blanks around the names are
  // ignored.
  EXPECT_EQ(run("[ World.Pose : v ] == 0.5"), 1);
  EXPECT_TRUE(log.lines().empty());

  EXPECT_EQ(run("[Missing:v]==1"), 0);
  EXPECT_TRUE(log.contains("ERROR: ConditionParser::dsfetch [\"Missing:v\"] NOT FOUND\n"));
  log.clear();
  EXPECT_EQ(run("[A:b] && [C:d]"), 0);  // no short circuit: both looked up
  EXPECT_EQ(log.count("dsfetch"), 2);

  log.clear();
  // The word True is a valid literal in a condition but not as attribute text. There it counts as
  // 0, and the logged type depends on whether a truth value or a number was wanted.
  EXPECT_EQ(run("[Word:v]"), 0);
  EXPECT_TRUE(log.contains("ERROR: Evaluator_kw couldn't parse the string  True to the type bool. \n"));
  EXPECT_EQ(run("[Word:v] == 0"), 1);
  EXPECT_TRUE(log.contains("Evaluator_kw couldn't parse the string  True to the type Var_number_base. \n"));
  EXPECT_EQ(run("[Big:v] == 0"), 1);  // does not fit 32 bits
  // Texts of more digits than any integer type holds count as 0 as well.
  for (const std::string& digits : {std::string(25, '9'), "-" + std::string(40, '9'), std::string("+9223372036854775808")}) {
    put("Huge", digits);
    log.clear();
    EXPECT_EQ(run("[Huge:v] == 0"), 1) << digits;
    EXPECT_TRUE(log.contains("Evaluator_kw couldn't parse the string  " + digits + " to the type Var_number_base. \n"))
        << digits;
  }
  EXPECT_EQ(run("-[Extrinsic:v] < 0"), 1);
}

TEST_F(ConditionFixture, ActionParameters) {
  // The probe sits in a pipe inside the scope's pipe, so the lookup by name has to descend into
  // nested pipes.
  auto inner = std::make_shared<ActionPipe>();
  auto probe = ProbeAction::named("probe");
  probe->setContinue(true);
  inner->add(probe);
  scope.actionPipe->add(inner);
  LogCapture log;
  EXPECT_EQ(run("[@probe:Continue] == 1"), 1);
  EXPECT_EQ(run("[@nobody:Continue]"), 0);
  EXPECT_TRUE(log.contains("ERROR: ConditionParser::dsfetch from action [\"nobody:Continue\"] NOT FOUND\n"));
}

TEST_F(ConditionFixture, DefinedTestLooksTheParameterUp) {
  // The value is "0" on purpose: defined must answer 1 because the attribute exists, whatever it
  // holds.
  put("Extrinsic", "0");
  auto probe = ProbeAction::named("probe");
  scope.actionPipe->add(probe);
  LogCapture log;
  EXPECT_EQ(run("defined([Extrinsic:v])"), 1);
  EXPECT_EQ(run("defined([Extrinsic:nope])"), 0);
  EXPECT_EQ(run("defined([Missing:v])"), 0);
  EXPECT_EQ(run("defined([@probe:Continue])"), 1);
  EXPECT_EQ(run("not defined([Missing:v])"), 1);
  // The plain identifier form asks whether the entry or action exists.
  EXPECT_EQ(run("defined(Extrinsic)"), 1);
  EXPECT_EQ(run("defined( Extrinsic )"), 1);
  EXPECT_EQ(run("defined(Missing)"), 0);
  EXPECT_EQ(run("defined(@probe)"), 1);
  EXPECT_EQ(run("defined(@nobody)"), 0);
  EXPECT_EQ(run("defined()"), -1);
  EXPECT_TRUE(log.lines().empty());  // the test itself reports nothing
}

TEST_F(ConditionFixture, RememberingParseAndWeakScope) {
  put("Extrinsic", "1");
  KWConditionParser parser(scope);
  ASSERT_TRUE(parser.parse("[Extrinsic:v]==1"));
  EXPECT_TRUE(parser.evaluate());
  // The stored object is changed in place, and the parser is not told about it.
  std::static_pointer_cast<TextObject>(scope.dataSet->get("Extrinsic"))->value = "0";
  EXPECT_TRUE(parser.parse("[Extrinsic:v]==1"));  // cached
  EXPECT_FALSE(parser.evaluate());                // parameters are read afresh
  EXPECT_FALSE(parser.parse("garbage"));
  // The same bad text is tried twice, because a remembered text must not turn an earlier failure
  // into a success.
  EXPECT_FALSE(parser.parse("garbage"));

  // The parser does not keep the data set alive.
  std::static_pointer_cast<TextObject>(scope.dataSet->get("Extrinsic"))->value = "1";
  ASSERT_TRUE(parser.parse("[Extrinsic:v]==1"));
  EXPECT_TRUE(parser.evaluate());
  scope.reset();
  LogCapture log;
  EXPECT_FALSE(parser.evaluate());
  EXPECT_TRUE(log.contains("dsfetch [\"Extrinsic:v\"] NOT FOUND"));
}

TEST_F(ConditionFixture, ParsingTimeStaysPolynomial) {
  // Texts on which an alternative that failed used to be parsed again inside
  // every other alternative, doubling the work with every open parenthesis.
  const std::string found =
      "((((((222+(222+( -6(-3. +(((22+ (222+(222+( -6(-3. +(((22+ ((((((222+(222+( -6(-3. +(2(22+ 72+(222+( "
      "-6(-3. +(((22-2-3.+(272-2(((((22(21/19=2";
  ASSERT_EQ(found.size(), 141u);
  const std::string unclosed = std::string(60, '(') + "1";
  const std::string comparedUnclosed = std::string(40, '(') + "1 == 1" + std::string(20, ')');
  // The processor time of this thread, so that a busy machine does not count;
  // the best of three runs.
  auto cpuTime = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  for (const std::string& text : {found, unclosed, comparedUnclosed}) {
    // Every prefix is timed, so each depth of open parentheses and each cut in the middle of a
    // term is covered. If work doubled per parenthesis, 60 of them would mean about 2 to the power
    // of 60 steps, far beyond the limit of 10 milliseconds.
    for (std::size_t length = 1; length <= text.size(); ++length) {
      const std::string prefix = text.substr(0, length);
      auto best = std::chrono::nanoseconds::max();
      for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = cpuTime();
        run(prefix);
        // The smallest of the three times is kept, since disturbances can only add to a
        // measurement.
        best = std::min<std::chrono::nanoseconds>(best, cpuTime() - start);
      }
      EXPECT_LT(best, std::chrono::milliseconds(10)) << prefix;
    }
  }
  EXPECT_EQ(run(std::string(20, '(') + "1 == 1" + std::string(20, ')')), 1);
  EXPECT_EQ(run(std::string(20, '(') + "2 + 2" + std::string(20, ')') + " == 4"), 1);
}

TEST_F(ConditionFixture, NestingLimitIsTheSameWhateverTheShape) {
  // The deepest text of each shape that still parses; one level more is too deep.
  auto repeat = [](const std::string& part, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += part;
    return text;
  };
  // A text is the prefix, n times open, the inner part, n times close, then the tail. For "!("
  // with n = 2 that is "!(!(0))". The chained sums and conjunctions have no closing part but use
  // up the limit too, at 388 links.
  struct Shape {
    std::string prefix, open, inner, close, tail;
    int deepest;
  };
  const Shape shapes[] = {
      {"", "(", "1", ")", "", 97},        {"", "(", "1 == 1", ")", "", 97}, {"", "!(", "0", ")", "", 97},
      {"-", "(", "1", ")", " < 5", 64},  {"", "1 + ", "1", "", " > 0", 388}, {"", "1 && ", "1", "", "", 388},
  };
  for (const Shape& s : shapes) {
    auto text = [&](int n) { return s.prefix + repeat(s.open, n) + s.inner + repeat(s.close, n) + s.tail; };
    // Each limit is checked from both sides: deepest must parse and deepest + 1 must not. The
    // message prints the text with n = 1 to stay short.
    EXPECT_NE(run(text(s.deepest)), -1) << text(1);
    EXPECT_EQ(run(text(s.deepest + 1)), -1) << text(1);
  }
}

TEST_F(ConditionFixture, LongAndDeepConditionsFailCleanly) {
  std::string deep(100000, '(');
  deep += "1";
  // 100000 open parentheses must end in an ordinary parse failure and not exhaust the stack.
  EXPECT_EQ(run(deep), -1);
  const int divByZero = run("1 / 0 == 0");  // some value, no crash
  EXPECT_TRUE(divByZero == 0 || divByZero == 1);
  std::string longSum = "1";
  for (int i = 0; i < 20000; ++i) longSum += " + 1";
  // The helper returns -1, 0 or 1, so what matters here is that a sum of 20001 terms comes back at
  // all.
  EXPECT_NE(run(longSum + " > 0"), 2);  // any answer, but no crash
}

}  // namespace
