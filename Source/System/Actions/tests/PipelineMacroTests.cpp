// std::regex (the oracle) trips a false GCC 12 warning inside libstdc++.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <stdexcept>
#include <string>

#include "Actions/KRVPipelineMacro.h"
#include "cpptempl/cpptemplParser.h"

using namespace KRV;

namespace {

// Turns a failure into text with the prefix "error: ", so one table can hold expected XML and
// expected messages and check both with the same substring search.
std::string expandOrError(const std::string& text) {
  try {
    return expandPipelineMacro(text);
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(PipelineMacro, ExactXml) {
  // The attribute form splits the left side at its last dot: the part before it becomes the key,
  // the part after it the attribute. The action name keeps the whole left side.
  EXPECT_EQ(expandPipelineMacro("DataBaseAttribute IntrinsicData.temporary = 1"),
            "<SetDatabaseAttributeAction category='Action' enabled='1' name='Set_IntrinsicData.temporary_to_1'>\n"
            "    <Keys>\n"
            "        <key val='IntrinsicData'/>\n"
            "    </Keys>\n"
            "    <ActionConfig Attribute='temporary' Continue='0' Value='1'/>\n"
            "</SetDatabaseAttributeAction>");
  // The copy form reads like an assignment, "type target = source", but the source key is written
  // first. The first word becomes the suffix of the element name.
  EXPECT_EQ(expandPipelineMacro(" IntrinsicDataPerspective IntrinsicDataDisplay = IntrinsicData "),
            "<DataBaseCopyActionT__IntrinsicDataPerspective category='Action' enabled='1' "
            "name='Copy_IntrinsicData_to_IntrinsicDataDisplay'>\n"
            "    <Keys>\n"
            "        <key val='IntrinsicData'/>\n"
            "        <key val='IntrinsicDataDisplay'/>\n"
            "    </Keys>\n"
            "</DataBaseCopyActionT__IntrinsicDataPerspective>");
}

TEST(PipelineMacro, FormsAndFailures) {
  // A left side without a dot, or with nothing before its only dot, does not fit the attribute
  // form. It falls through to the copy form, where DataBaseAttribute is taken as an ordinary type
  // name.
  struct Case {
    const char* text;
    const char* contains;
  } cases[] = {
      {"DataBaseAttribute Views.IntrinsicData.temporary = 0", "<key val='Views.IntrinsicData'/>"},
      {"DataBaseAttribute Views.IntrinsicData.temporary = 0", "Attribute='temporary'"},
      {"DataBaseAttribute IntrinsicData = 5", "<DataBaseCopyActionT__DataBaseAttribute "},
      {"\t\n DataBaseAttribute a.b=c-1.5 \r\n", "name='Set_a.b_to_c-1.5'"},
      {"ImageRGB a b = c", "error: No macro matched: ImageRGB a b = c"},
      {"", "error: No macro matched: "},
      {"ImageRGB a = ", "error: No macro matched: "},
      {"DataBaseAttribute .x = 1", "<DataBaseCopyActionT__DataBaseAttribute "},
  };
  for (const Case& c : cases) EXPECT_NE(expandOrError(c.text).find(c.contains), std::string::npos) << c.text;
}

// The documented patterns, used as an oracle on short texts.
std::string oracle(const std::string& text) {
  // The second group admits no dot, so the split falls on the last one: "a.b.c" gives "a.b" and
  // "c".
  static const std::regex attribute("^\\s*DataBaseAttribute\\s+([\\w.-]+)\\.([\\w-]+)\\s*=\\s*([\\w.-]+)\\s*$");
  static const std::regex copy("^\\s*(\\w+)\\s+([\\w.-]+)\\s*=\\s*([\\w.-]+)\\s*$");
  std::smatch m;
  // The attribute pattern has to be tried first, since the copy pattern matches its texts too.
  if (std::regex_match(text, m, attribute)) return "A|" + m[1].str() + "|" + m[2].str() + "|" + m[3].str();
  if (std::regex_match(text, m, copy)) return "C|" + m[1].str() + "|" + m[2].str() + "|" + m[3].str();
  return "none";
}

// Reduces the XML to the oracle's notation: "a b = c" has to become "C|a|b|c" on both sides, and a
// thrown error becomes "none".
std::string scanned(const std::string& text) {
  std::string xml;
  try {
    xml = expandPipelineMacro(text);
  } catch (const std::runtime_error&) {
    return "none";
  }
  auto between = [&](const std::string& open, const std::string& close, std::size_t from = 0) {
    const std::size_t a = xml.find(open, from) + open.size();
    return xml.substr(a, xml.find(close, a) - a);
  };
  // rfind with position 0 looks only at the start of the text, so this is a prefix test.
  if (xml.rfind("<SetDatabaseAttributeAction", 0) == 0)
    return "A|" + between("<key val='", "'") + "|" + between("Attribute='", "'") + "|" + between("Value='", "'");
  // The XML lists the source key first, but the notation wants the target first. Starting one
  // character after the first match makes the next search find the second key.
  const std::size_t secondKey = xml.find("<key val='") + 1;
  return "C|" + between("<DataBaseCopyActionT__", " ") + "|" + between("<key val='", "'", secondKey) + "|" +
         between("<key val='", "'");
}

TEST(PipelineMacro, AgreesWithThePatternsOnRandomShortTexts) {
  // The pieces are the keyword, separators and names, plus two that are no word characters, so
  // that valid texts and near misses both occur. The fixed seed repeats the same texts on each
  // run.
  const std::string pieces[] = {"DataBaseAttribute", " ", "\t", "a", "B_1", ".", "-", "=", "x.y", "\n", "é", "$"};
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Between 0 and 8 pieces, so the empty text is covered and std::regex, which recurses in
    // libstdc++, stays shallow.
    const int n = static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(scanned(text), oracle(text)) << "'" << text << "'";
  }
}

TEST(PipelineMacro, LongTextsDoNotExhaustTheStack) {
  const std::string key(200000, 'k');
  const std::string xml = expandPipelineMacro("DataBaseAttribute " + key + ".temporary = 1");
  EXPECT_NE(xml.find("<key val='" + key + "'/>"), std::string::npos);
  // A long run of blanks before a text that matches neither form has to end in the ordinary
  // exception.
  EXPECT_THROW(expandPipelineMacro(std::string(200000, ' ') + "x"), std::runtime_error);
}

}  // namespace

namespace {

using cpptempl::data_map;
using cpptempl::RenderOptions;
using cpptempl::TemplateException;

// The macro expander of the pipeline templates plugs into the template engine.
TEST(TemplateMacros, PipelineMacroExpanderPlugsIn) {
  data_map data;
  // The expander receives everything between the markers, including the blanks at both ends. Its
  // XML must arrive unchanged although EscapeXml is set.
  const std::string out = cpptempl::parse("<A>{@ DataBaseAttribute IntrinsicData.temporary = 1 @}</A>", data,
                                KRV::expandPipelineMacro, RenderOptions(RenderOptions::EscapeXml));
  EXPECT_EQ(out, "<A>" + KRV::expandPipelineMacro(" DataBaseAttribute IntrinsicData.temporary = 1 ") + "</A>");
  try {
    cpptempl::parse("{@ nonsense @}", data, KRV::expandPipelineMacro, RenderOptions());
    FAIL();
  } catch (const TemplateException& e) {
    // The engine wraps the expander's error in its own exception type. The two blanks before
    // "nonsense" are the one ending the message's prefix and the one after the opening marker.
    EXPECT_STREQ(e.what(), "Invalid syntax in macro statement: No macro matched:  nonsense ");
  }
}

}  // namespace
