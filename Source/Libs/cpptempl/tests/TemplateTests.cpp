/*
 * Checks the cpptempl engine from outside: a template text is expanded against a data_map, and the
 * output, the resulting map or the exception text is compared. Most tests go through expand() and
 * errorOf(), which call parse(); tests about files go through parseFile() and a memory scheme
 * filled by the fixture. Rendering writes into the map it is given, because set statements, loop
 * variables and file locations stay there afterwards. Assertions that share a map therefore depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cpptempl/cpptemplAlgebra.h"
#include "cpptempl/cpptemplParser.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "cpptempl/cpptemplTemplateReader.h"

using namespace cpptempl;

namespace {

// Template files in a memory scheme "mem" of the process-wide VFS context;
// each test starts with an empty one.
class Templates : public testing::Test {
 protected:
  // There is no TearDown: the scheme stays registered after a test, and the next SetUp registers a
  // new object under the same name.
  void SetUp() override {
    mem = std::make_shared<VFS::MemScheme>();
    KRV::getVFSContext()->registerScheme(
        "mem", mem, VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  }
  /// `uri` is "mem:/" followed by the entry name.
  void addFile(const std::string& uri, const std::string& text) { mem->addString(uri.substr(5), text); }
  // Shares ownership with the VFS context, so entries added after SetUp land in the registered
  // scheme. addFile drops the five characters "mem:/", which stores "mem:/d/a.kwt" as "d/a.kwt".
  std::shared_ptr<VFS::MemScheme> mem;
};

// Passes an empty macro expander, so a text with a "{@ @}" macro cannot be expanded through this
// helper. Whatever the template sets stays in the caller's `data`.
std::string expand(const std::string& text, data_map& data, RenderOptions options = RenderOptions()) {
  return parse(text, data, MacroExpander(), options);
}
// Uses a throwaway map: variables the template sets are lost on return.
std::string expand(const std::string& text) {
  data_map data;
  return expand(text, data);
}

// Catches just TemplateException, so an exception of another type escapes and fails the calling
// test. Changes made to `data` before the error remain.
std::string errorOf(const std::string& text, data_map& data) {
  try {
    expand(text, data);
  } catch (const TemplateException& e) {
    return e.what();
  }
  // Returned when the expansion succeeds, so that an expected but absent error shows up as a text
  // mismatch.
  return "<no error>";
}
std::string errorOf(const std::string& text) {
  data_map data;
  return errorOf(text, data);
}

// The list comes into being with the first push_back. With no items the key is not created at all,
// which is different from an empty list.
data_map withList(const char* key, std::initializer_list<const char*> items) {
  data_map data;
  for (const char* item : items) data[key].push_back(data_ptr(std::string(item)));
  return data;
}

// Covers what counts as markup and what stays text. A lone brace is kept ("a{b"), but an opening
// without its end loses its brace: "x {$name y" gives "x $name y". "{#}" is a complete comment,
// while "{# a } b #}" runs on to "#}" past the inner brace. Line breaks around statements are
// kept.
TEST_F(Templates, TokenizerTable) {
  data_map data;
  data["a"] = "A";
  // The second key has blanks in its name to tell two lookups apart: "{$ a }" uses the name as
  // written and finds "spaced", whereas "{{ a }}" ignores the blanks and finds "A".
  data[" a "] = "spaced";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"plain text } with brace", "plain text } with brace"},
      {"a{b", "a{b"},
      {"end{", "end{"},
      {"x {$name y", "x $name y"},
      {"{{ a }", "{ a }"},
      {"{$a}{{a}}{{ a }}", "AAA"},
      {"{$ a }", "spaced"},
      {"{#}x{# a } b #}y", "xy"},
      {"{#", "#"},
      {"{% if 1 %}\nyes\n{% endif %}\n", "\nyes\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text, data), c.expected) << c.text;
  // Token kinds of the statement forms.
  const MacroExpander none;
  // The numeric codes are pinned, so renumbering the token kinds breaks these lines. Blanks next
  // to the percent signs make no difference to the kind.
  EXPECT_EQ(tokenize("{% endfor %}", none).at(0)->typeCode(), 6);
  EXPECT_EQ(tokenize("{%endfor%}", none).at(0)->typeCode(), 6);
  EXPECT_EQ(tokenize("{%else%}", none).at(0)->typeCode(), 9);
  EXPECT_EQ(tokenize("{% elif x %}", none).at(0)->typeCode(), 8);
  // The statement word needs no blank after it: "settings" is accepted with code 7 instead of
  // being refused as unknown.
  EXPECT_EQ(tokenize("{% settings = 1 %}", none).at(0)->typeCode(), 7);
  EXPECT_EQ(tokenize("{% include 'x' %}", none).at(0)->typeCode(), 11);
  EXPECT_EQ(tokenize("{# c #}", none).at(0)->typeCode(), 10);
  // The brace splits the text into three tokens, although the rendered result is again "a{b".
  EXPECT_EQ(tokenize("a{b", none).size(), 3u);
}

// Pins the exact messages. A statement ends at '}' and the character before it is taken as the
// closing percent sign, so "{% endfor}" is reported as "endfo". Keywords match by prefix here too:
// "format x" is judged as a for statement.
TEST_F(Templates, StatementErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{% endfor}", "unknown statements: endfo"},
      {"{%}", "unknown statements: "},
      {"{% %}", "unknown statements: "},
      {"{% else if x %}", "unknown statements: else if x"},
      {"{% format x %}", "Invalid syntax in for statement"},
      {"{% for x items %}", "Invalid syntax in for statement"},
      {"{% for x in a b %}", "Invalid syntax in for statement"},
      {"{% for x in items %}{% endfor %}", "Can't get list from non-list data object"},
      {"{% set x = a = b %}", "Invalid syntax in set statement"},
      {"{% set=1 %}", "Invalid syntax in set statement"},
      {"{% if %}x{% endif %}", "Invalid syntax in if statement"},
      {"{% if 1 == %}x{% endif %}", "Condition cannot be parsed: 1 =="},
      {"{% include %}", "Invalid syntax in include statement"},
      {"{{}}", "Argument postfixNotationString must not be null, empty or whitespace. postfixNotationString"},
      {"{{ }}", "Argument postfixNotationString must not be null, empty or whitespace. postfixNotationString"},
  };
  // Each case gets its own empty map, so "items" is unknown in the loop case and is reported as a
  // non-list.
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.text), c.message) << c.text;

  // A stray marker fails when rendered, after the text before it was written.
  struct Stray {
    const char* text;
    const char* message;
  } strays[] = {
      {"before{% endif %}", "endif statements have no associated text"},
      {"before{% for x in l %}{% endif %}{% endfor %}", "endif statements have no associated text"},
      {"before{% else %}", "Else statements have no associated text"},
      {"before{% elif 1 %}", "elif statements have no associated text"},
  };
  for (const Stray& s : strays) {
    // One element is enough to make the loop in the second case run its body and meet the stray
    // endif.
    data_map data = withList("l", {"1"});
    // The stream form is used because it keeps what was written before the exception; the string
    // form would lose "before".
    std::ostringstream out;
    try {
      parse(out, s.text, data, MacroExpander(), RenderOptions());
      // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << s.text;
    } catch (const TemplateException& e) {
      EXPECT_STREQ(e.what(), s.message);
    }
    EXPECT_EQ(out.str(), "before") << s.text;
  }
}

// Covers the loop variables during and after a loop, nested loops and loops without passes.
TEST_F(Templates, ForLoops) {
  data_map data = withList("items", {"a", "b", "c"});
  // "loop.index" counts from 1 and "loop.index0" from 0, so the first pass writes 1, 0 and "a" as
  // "[10a]".
  EXPECT_EQ(expand("{% for x in items %}[{{loop.index}}{$loop.index0}{$x}]{% endfor %}", data),
            "[10a][21b][32c]");
  // Loop variable and "loop" are left in the map with the values of the last pass: "c" and 3.
  EXPECT_EQ(data["x"]->getString(), "c");
  EXPECT_EQ(lookupValue(data, "loop.index")->getString(), "3");
  EXPECT_EQ(expand("{% for x of items %}{$x}{% endfor %}", data), "abc");
  EXPECT_EQ(expand("{% for x in items %}A", data), "AAA");  // the block runs to the end

  // An inner loop replaces "loop" for the rest of the outer iteration.
  data["in"].push_back(data_ptr(std::string("p")));
  // Two elements make the inner loop end with index 2, which each of the three outer passes then
  // writes: "222" instead of "123". Naming the list "in" also checks that the keyword can serve as
  // a list name.
  data["in"].push_back(data_ptr(std::string("q")));
  EXPECT_EQ(expand("{% for o in items %}{% for i in in %}{% endfor %}{$loop.index}{% endfor %}", data), "222");

  data_map empty;
  // An empty map is not accepted in place of an empty list.
  empty["l"] = data_map();
  EXPECT_EQ(errorOf("{% for x in l %}{% endfor %}", empty), "Can't get list from non-list data object");
  data_map list;
  list["l"].push_back(data_ptr(std::string("1")));
  // Adding an element and clearing the list leaves an entry that is a list without elements. An
  // unassigned entry would raise the non-list error instead.
  list["l"]->getList().clear();
  EXPECT_EQ(expand("{% for x in l %}A{% endfor %}", list), "");
  // A loop without passes creates neither "loop" nor its variable.
  EXPECT_FALSE(list.has("loop"));
  EXPECT_FALSE(list.has("x"));
}

// The strings "1" and "0" serve as true and false. The cases cover each branch, no matching
// branch, an else that belongs to the inner if, and two comparisons joined by "&&".
TEST_F(Templates, IfElifElse) {
  data_map data;
  data["t"] = "1";
  data["f"] = "0";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{% if f %}A{% elif t %}B{% else %}C{% endif %}", "B"},
      {"{% if t %}A{% elif t %}B{% else %}C{% endif %}", "A"},
      {"{% if f %}A{% elif f %}B{% else %}C{% endif %}", "C"},
      {"{% if f %}A{% endif %}", ""},
      {"{% if t %}{% if f %}x{% else %}y{% endif %}{% endif %}", "y"},
      {"{% if t == 1 && f == 0 %}both{% endif %}", "both"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text, data), c.expected) << c.text;

  // The elif condition is not evaluated once the if condition holds: an
  // unreadable parameter there would throw.
  data["l"].push_back(data_ptr(std::string("x")));
  // "l" is a list and cannot be read as a string, which makes evaluation of the elif condition
  // visible as an error.
  EXPECT_EQ(expand("{% if t %}A{% elif l == 1 %}B{% endif %}", data), "A");
  EXPECT_EQ(errorOf("{% if f %}A{% elif l == 1 %}B{% endif %}", data),
            "Can't get string from non-string data object");

  // Two else markers: the first else part is written up to the second.
  std::ostringstream out;
  try {
    parse(out, "{% if f %}A{% else %}B{% else %}C{% endif %}", data, MacroExpander(), RenderOptions());
    ADD_FAILURE();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Else statements have no associated text");
  }
  // "f" is 0, so the first else part writes "B"; the second else is then met as a stray marker and
  // throws before "C" is reached.
  EXPECT_EQ(out.str(), "B");
}

// The right side is taken as literal text and not looked up. Outer blanks and quotes are removed,
// so \" a b \" becomes "a b", and nothing after "=" gives the empty string.
TEST_F(Templates, SetStatements) {
  data_map data;
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {
      {"{% set x = 5 %}", "x", "5"},
      {"{% set x == 6 %}", "x", "6"},
      {"{% set 'y' = \" a b \" %}", "y", "a b"},
      {"{% set z = %}", "z", ""},
      {"{% set t =\tv %}", "t", "\tv"},     // only blanks are trimmed
  };
  // The cases share one map, so the second also shows that an existing value is replaced: x goes
  // from 5 to 6.
  for (const Case& c : cases) {
    EXPECT_EQ(expand(c.text, data), "") << c.text;
    EXPECT_EQ(data[c.name]->getString(), c.value) << c.text;
  }
  // A statement ends at the first '}': the value is "{$" and " %}" is text.
  EXPECT_EQ(expand("{% set w = {$x} %}", data), " %}");
  EXPECT_EQ(data["w"]->getString(), "{$");
  // A set statement replaces an entry of another kind: the map stored here becomes the string "s".
  data["m"] = data_map();
  expand("{% set m = s %}", data);
  EXPECT_EQ(data["m"]->getString(), "s");
}

// Macros are expanded once per place in the text, before rendering starts. The expander is
// therefore called four times, although the loop repeats its macro's result and five "<m/>" are
// written.
TEST_F(Templates, Macros) {
  int calls = 0;
  std::string seen;
  const MacroExpander expander = [&](const std::string& text) {
    ++calls;
    seen += "[" + text + "]";
    return std::string("<m/>");
  };
  data_map data = withList("l", {"1", "2", "3"});
  data["f"] = "0";
  // The macro in the untaken if is expanded as well but its result is not written. EscapeXml
  // leaves macro results alone, otherwise "<m/>" would appear as "&lt;m/&gt;".
  EXPECT_EQ(parse("{@}{@ X @}{% for i in l %}{@ in @}{% endfor %}{% if f %}{@ never @}{% endif %}", data, expander,
                  RenderOptions(RenderOptions::EscapeXml)),
            "<m/><m/><m/><m/><m/>");
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(seen, "[][ X ][ in ][ never ]");

  // A std::runtime_error from the expander is turned into a TemplateException that carries its
  // text; the std::logic_error further down passes through unchanged.
  const MacroExpander failing = [](const std::string&) -> std::string { throw std::runtime_error("m"); };
  try {
    parse("{@ x @}", data, failing, RenderOptions());
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Invalid syntax in macro statement: m");
  }
  const MacroExpander other = [](const std::string&) -> std::string { throw std::logic_error("l"); };
  EXPECT_THROW(parse("{@ x @}", data, other, RenderOptions()), std::logic_error);

  // Without an expander the first macro fails before anything is written.
  std::ostringstream out;
  // Calling an empty std::function throws std::bad_function_call. The output stays empty even
  // though "text" stands before the macro.
  EXPECT_THROW(parse(out, "text{@ x @}", data, MacroExpander(), RenderOptions()), std::bad_function_call);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(parse("no macros", data, MacroExpander(), RenderOptions()), "no macros");
}

// "{$a}" writes the stored text "5.50", while "{{ a * 1 }}" calculates and writes "5.5". Numbers
// appear with six significant digits, so 1234567 + 1 gives 1.23457e+06. An unknown variable gives
// 0.
TEST_F(Templates, VariablesAndExpressions) {
  data_map data;
  data["a"] = "5.50";
  data["five"] = "5";
  data["s"] = "abc";
  data["one"] = "1";
  data["two"] = "2";
  data["x"] = "x";
  data["xml"] = "x<y & 'z' \"q\" >";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{$a}", "5.50"}, {"{{ a * 1 }}", "5.5"}, {"{$five}", "5"}, {"{{ five + 1 }}", "6"},
      {"{{ 2 + 3 * 4 }}", "14"}, {"{{ (2 + 3) * 4 }}", "20"}, {"{{ 10 - 4 - 3 }}", "3"},
      {"{{ 8 / 2 / 2 }}", "2"}, {"{{ 1 < 2 }}", "1"}, {"{{ 3 == 3.0 }}", "1"}, {"{{ 2 != 2 }}", "0"},
      {"{{ 1 <= 1 }}", "1"}, {"{{ 2 >= 3 }}", "0"}, {"{{ 2 > 1 }}", "1"},
      {"{{ name == name }}", "1"}, {"{{ 1 / 0 }}", "inf"}, {"{{ 1e5 + 1 }}", "100001"}, {"{{ 2^3 }}", "0"},
      {"{$missing}", "0"}, {"{$ s }", "1"}, {"{$ five }", "5"}, {"{$ nothere }", "0"},
      {"{$\"abc\"}", "0"}, {"{{ \"abc\" == s }}", "1"}, {"{{ s != \"abc\" }}", "0"},
      {"{{ 1234567 + 1 }}", "1.23457e+06"}, {"{{ 123456 + 1 }}", "123457"}, {"{{ 1234567 + 1 - 1 }}", "1.23457e+06"},
      {"{{ 2 * two }}", "4"}, {"{{ one < two + one }}", "2"},  // the comparison binds first: (1 < 2) + 1
      {"{{ 0.1 * 3 }}", "0.3"}, {"{{ 1 / 3 }}", "0.333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text, data), c.expected) << c.text;

  EXPECT_EQ(expand("{$xml}", data), "x<y & 'z' \"q\" >");
  // Escaping applies to the inserted value and covers five characters: <, >, &, and both quotes.
  EXPECT_EQ(expand("{$xml}", data, RenderOptions(RenderOptions::EscapeXml)),
            "x&lt;y &amp; &apos;z&apos; &quot;q&quot; &gt;");
  // The "<" here is an operator in the template and is not escaped; the result is plain 1.
  EXPECT_EQ(expand("{{ 1 < 2 }}", data, RenderOptions(RenderOptions::EscapeXml)), "1");

  struct Error {
    const char* text;
    const char* message;
  } errors[] = {
      {"{{ (1 + 2 }}", "The algebraic string contains mismatched parentheses (extra left parenthesis)."},
      {"{{ 1 + 2) }}", "The algebraic string contains mismatched parentheses (missing a left parenthesis)."},
      {"{{ one two }}", "The input has too many values for the number of operators."},
      {"{{ one = 1 }}", "Unsupported operator:="},
      {"{{ x = 1 }}", "Unsupported operator for strings:="},
      {"{{ one + nothere }}", "Unsupported operator for strings:+"},
      {"{{ two.5 * 2 }}", "Can't get map from non-map data object"},
  };
  // The wording depends on the operands: "one" holds a number, so "=" is refused as an operator,
  // while "x" holds text and gets the message for strings. In "two.5" the dot means access to a
  // member, and "two" is not a map.
  for (const Error& e : errors) EXPECT_EQ(errorOf(e.text, data), e.message) << e.text;

  // The evaluator prints its state to stdout before it throws. Each capture must be ended by
  // GetCapturedStdout() before the next begins, since gtest allows one stdout capture at a time.
  testing::internal::CaptureStdout();
  // A leading minus is not a sign in an expression: "-" needs two operands and finds only the 1.
  EXPECT_EQ(errorOf("{{ -1 }}", data),
            "The algebraic string has not sufficient values in the expression for the number of operators.");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Token now:- on stack:1\n");
  testing::internal::CaptureStdout();
  // In postfix order this is "1 * 2 +". The "*" finds a single operand, and the tokens still to
  // come, 2 and +, are listed.
  errorOf("{{ * 1 + 2 }}", data);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Token now:* on stack:1\ncomming up:2\ncomming up:+\n");

  data["list"].push_back(data_ptr(std::string("x")));
  EXPECT_EQ(errorOf("{$list}", data), "Can't get string from non-string data object");
  EXPECT_EQ(errorOf("{{ list + 1 }}", data), "Can't get string from non-string data object");
  data["null"];  // a slot never assigned reads as the empty string
  EXPECT_EQ(expand("[{$null}]", data), "[]");
}

// Comparisons bind tighter than "*" and "+": "a * b < c" becomes "a b c < *", that is a * (b < c).
// Adjacent operator characters form one operator, as in "a+-b".
TEST_F(Templates, PostfixNotation) {
  struct Case {
    const char* infix;
    const char* postfix;
  } cases[] = {
      {"a + b * c", "a b c * + "},      {"(a + b) * c", "a b + c * "}, {"a < b + c", "a b < c + "},
      {"a * b < c", "a b c < * "},      {"a < b * c", "a b < c * "},   {"a+-b", "a b +- "},
      {"a *- b", "a *- b "},            {"x y", "x y "},               {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(toPostfixNotation(c.infix), c.postfix) << c.infix;
  // Receives the parsed number; these checks look at the return value alone.
  float value = 0;
  for (const char* number : {"1", "-1.5", "+2", ".5", "5.", "1e5", "1E-2", "nan", "-INF", "Infinity", "nan(x)"})
    EXPECT_TRUE(toStrictNumber(number, value)) << number;
  // The whole text must be a decimal number that fits a float. Blanks, trailing characters,
  // hexadecimal and an incomplete exponent are refused, and so is 1e50, which exceeds the float
  // range of about 3.4e38.
  for (const char* text : {"", "1e", "1e+", "+", "-", ".", "1 ", " 1", "1x", "0x10", "infx", "1e50"})
    EXPECT_FALSE(toStrictNumber(text, value)) << text;
}

// Follows templates through parseFile(): how include paths resolve, which location entries appear
// in the map, and what remains there after a failure.
TEST_F(Templates, IncludesAndFiles) {
  addFile("mem:/d/a.kwt", "A{% include 'b.kwt' %}C{$fromB}");
  addFile("mem:/d/b.kwt", "B{% set fromB = yes %}{$__PATHNAME}");
  addFile("mem:/d/key.kwt", "{% include dir + '/b.kwt' %}");
  addFile("mem:/d/self.kwt", "{% include 'self.kwt' %}");
  addFile("mem:/d/ping.kwt", "{% include 'pong.kwt' %}");
  addFile("mem:/d/pong.kwt", "{% include 'ping.kwt' %}");
  addFile("mem:/d/uri&x.kwt", "{$__FILENAME}|{$__PATHNAME}");
  addFile("mem:/d/boom.kwt", "one{% endif %}");
  addFile("mem:/d/outer.kwt", "O{% include 'sub/inner.kwt' %}");
  addFile("mem:/d/sub/inner.kwt", "[{$__FILENAME}|{$__PATHNAME}]{% include 'b.kwt' %}");

  data_map data;
  // a.kwt writes "A", then b.kwt adds "B" and the folder "mem:/d", then a.kwt goes on with "C" and
  // the value "yes" that b.kwt has set.
  EXPECT_EQ(parseFile("mem:/d/a.kwt", data, MacroExpander(), RenderOptions()), "ABmem:/dCyes");
  EXPECT_EQ(data["__FILENAME"]->getString(), "mem:/d/a.kwt");
  EXPECT_EQ(data["__PATHNAME"]->getString(), "mem:/d");
  EXPECT_EQ(data["fromB"]->getString(), "yes");  // variables set in an include persist

  // Includes inside an included template resolve against the outer template's folder.
  EXPECT_EQ(parseFile("mem:/d/outer.kwt", data, MacroExpander(), RenderOptions()),
            "O[mem:/d/outer.kwt|mem:/d]Bmem:/d");

  data_map keyed;
  // An include path may join a variable and a quoted part with "+", giving "mem:/d/b.kwt" here,
  // although "+" on strings is an error inside "{{ }}".
  keyed["dir"] = "mem:/d";
  EXPECT_EQ(expand("{% include dir + '/b.kwt' %}", keyed), "B0");  // no "__PATHNAME" here: 0

  EXPECT_EQ(parseFile("mem:/d/uri&x.kwt", data, MacroExpander(), RenderOptions(RenderOptions::EscapeXml)),
            "mem:/d/uri&amp;x.kwt|mem:/d");

  data_map fresh;
  try {
    parseFile("mem:/d/none.kwt", fresh, MacroExpander(), RenderOptions());
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Failed to read \"mem:/d/none.kwt\"");
  }
  // The file is read before the location entries are written, so a file that cannot be read leaves
  // the map without them.
  EXPECT_FALSE(fresh.has("__FILENAME"));
  EXPECT_FALSE(fresh.has("__PATHNAME"));

  data_map inDir;
  inDir["__PATHNAME"] = "mem:/d";
  // The message names the path as written in the statement, not the resolved URI.
  EXPECT_EQ(errorOf("{% include \"missing.kwt\" %}", inDir), "File in include statement cannot be opened: missing.kwt");
  data_map noBase;  // no "__PATHNAME": the path alone is the URI
  EXPECT_EQ(expand("{% include 'mem:/d/b.kwt' %}", noBase), "B0");

  // The relative name is resolved against "__PATHNAME" first, so the message shows the full URI.
  EXPECT_EQ(errorOf("{% include 'self.kwt' %}", inDir), "Template includes itself: mem:/d/self.kwt");
  data_map cycle;
  // An indirect cycle, ping to pong and back, must end in an exception too.
  EXPECT_THROW(parseFile("mem:/d/ping.kwt", cycle, MacroExpander(), RenderOptions()), TemplateException);

  // Errors of the file system pass through unchanged.
  EXPECT_THROW(parseFile("nosuchscheme:/x.kwt", cycle, MacroExpander(), RenderOptions()), VFS::SchemeNotFound);

  // The string form returns nothing on failure; the map keeps what was set.
  data_map failing;
  EXPECT_THROW(parseFile("mem:/d/boom.kwt", failing, MacroExpander(), RenderOptions()), TemplateException);
  // Here the file was read and rendering failed later, so the entries are already in place.
  EXPECT_TRUE(failing.has("__FILENAME"));
}

// The names differ from file to file, so the check for a template that includes itself cannot stop
// the chain first.
TEST_F(Templates, IncludeDepthIsLimited) {
  // A chain of distinct templates, each including the next.
  for (int i = 0; i < 40; ++i)
    addFile("mem:/c/" + std::to_string(i), "{% include '" + std::to_string(i + 1) + "' %}");
  data_map data;
  try {
    parseFile("mem:/c/0", data, MacroExpander(), RenderOptions());
    FAIL();
  } catch (const TemplateException& e) {
    // The text is checked because the chain would fail anyway at its end: file 39 includes "40",
    // which does not exist.
    EXPECT_NE(std::string(e.what()).find("included too deeply"), std::string::npos) << e.what();
  }
}

// Pins that 50 nested blocks work and 5000 are refused with an error; the exact limit between them
// is left open.
TEST_F(Templates, BlockDepthIsLimited) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "{% if 1 %}";
  EXPECT_EQ(errorOf(text), "Template blocks are nested too deeply");
  std::string fine;
  for (int i = 0; i < 50; ++i) fine += "{% if 1 %}";
  fine += "x";
  for (int i = 0; i < 50; ++i) fine += "{% endif %}";
  EXPECT_EQ(expand(fine), "x");
}

TEST_F(Templates, ConditionsInLoopsFollowTheLoopVariables) {
  // Each condition is parsed once and evaluated per pass against the values
  // of that pass.
  data_map data = withList("l", {"1", "2", "3"});
  EXPECT_EQ(expand("{% for i in l %}{% if i == 2 %}two{% elif i == 3 %}three{% else %}one{% endif %}{% endfor %}",
                   data),
            "onetwothree");
  // With i = 1 the inner loop writes "=..", with i = 2 ".=." and with i = 3 "..=".
  EXPECT_EQ(expand("{% for i in l %}{% for j in l %}{% if i == j %}={% else %}.{% endif %}{% endfor %}{% endfor %}",
                   data),
            "=...=...=");
  EXPECT_EQ(errorOf("{% for i in l %}{% if i == %}x{% endif %}{% endfor %}", data),
            "Condition cannot be parsed: i ==");
}

TEST_F(Templates, LoopRendersAreBounded) {
  // 1001 outer passes of one inner loop whose 1000 passes render one token.
  data_map data;
  // 1001 times 1000 gives 1001000 rendered dots, just over the limit of 1000000.
  for (int i = 0; i < 1001; ++i) data["l"].push_back(data_ptr(std::to_string(i)));
  for (int i = 0; i < 1000; ++i) data["k"].push_back(data_ptr(std::to_string(i)));
  EXPECT_EQ(errorOf("{% for i in l %}{% for j in k %}.{% endfor %}{% endfor %}", data),
            "Template loops render more than 1000000 tokens");
  // The budget belongs to one expansion: the next one starts afresh.
  EXPECT_EQ(expand("{% for i in k %}.{% endfor %}", data), std::string(1000, '.'));
}

// Has no time check: a scan that restarts at each opening would need quadratic time and show up as
// a very slow test.
TEST_F(Templates, LongTextsScanInLinearTime) {
  // Unclosed openings do not rescan the rest of the text.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "{$";
  // Each unclosed "{$" loses its brace and leaves one "$".
  EXPECT_EQ(expand(text), std::string(200000, '$'));
  std::string comments;
  for (int i = 0; i < 200000; ++i) comments += "{#";
  EXPECT_EQ(expand(comments).size(), 200000u);
}

// Only slashes separate folders, so a name directly after the scheme's colon has an empty parent.
// A run of slashes is dropped together with the name ("a//b" gives "a"), while the root slash
// stays ("/a" gives "/").
TEST(ParentPath, GenericPathRule) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {
      {"tracking-pipelines:ModelTracker.kwt", ""},
      {"tracking-pipelines:/ModelTracker.kwt", "tracking-pipelines:"},
      {"tracking-pipelines:/dir/ModelTracker.kwt", "tracking-pipelines:/dir"},
      {"tracking-pipelines:/a/b.kwt", "tracking-pipelines:/a"},
      {"a/b/", "a/b"},
      {"a//b", "a"},
      {"//host/file", "//host/"},
      {"//host", ""},
      {"/a", "/"},
      {"/", ""},
      {"", ""},
      {"file:///x/y", "file:///x"},
  };
  for (const Case& c : cases) EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
}

TEST(RenderOptions, BitOperations) {
  RenderOptions options;
  EXPECT_FALSE(options.test(RenderOptions::EscapeXml));
  options.add(RenderOptions::EscapeXml);
  EXPECT_TRUE(options.test(RenderOptions::EscapeXml));
  EXPECT_TRUE((RenderOptions() | RenderOptions(RenderOptions::EscapeXml)).test(RenderOptions::EscapeXml));
  options.remove(RenderOptions::EscapeXml);
  EXPECT_EQ(options.bits(), 0);
  // add() has to return the object itself: if it returned a copy, clear() would act on that copy
  // and the bit would still be set in `options`.
  options.add(RenderOptions::EscapeXml).clear();
  EXPECT_EQ(options.bits(), 0);
}

}  // namespace

namespace {

// The shipped pipeline templates expand with the values their nodes provide.
TEST(ShippedTemplates, MultiMarkerSLAMExpands) {
  data_map data;
  data["TRACKINGONLY"] = "1";
  data["KEEPIMAGESINMEMORY"] = "0";
  for (const char* index : {"7", "9"}) {
    data_map marker;
    for (const char* field : {"MARKER_IDX", "RECONSTRUCTION_STATE", "USEFORINIT", "CODELINE_1", "CODELINE_2",
                              "CODELINE_3", "CODELINE_4", "R_FIX", "T_FIX", "CONSTR_OFFS", "CONSTR_DIR",
                              "CONSTR_TYPE", "MARKER_HALFSIZE"})
      marker[field] = "v";
    // Replaces the filler "v" by a distinct index, so that the two markers can be told apart in
    // the output.
    marker["MARKER_IDX"] = index;
    data["MULTIMARKER_LIST"].push_back(data_ptr(std::move(marker)));
  }
  const std::string out = parseFile("tracking-pipelines:MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt", data,
                                    MacroExpander(), RenderOptions(RenderOptions::EscapeXml));
  // Leftover opening markers would mean that part of the template was not processed.
  EXPECT_EQ(out.find("{{"), std::string::npos);
  EXPECT_EQ(out.find("{%"), std::string::npos);
  EXPECT_NE(out.find("<TrackedObject key='Marker_7'>"), std::string::npos);
  EXPECT_NE(out.find("<TrackedObject key='Marker_9'>"), std::string::npos);
  EXPECT_NE(out.find("enabled='0' name='MarkerReconAP'"), std::string::npos);
  // The scheme stays part of the folder when no slash follows the colon.
  EXPECT_EQ(data["__PATHNAME"]->getString(), "tracking-pipelines:MultiMarkerSLAM_v1");
}

}  // namespace
