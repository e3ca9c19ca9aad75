/*
 * Checks how RTF annotation text is cut into tokens and turned into formatted runs. Most tests
 * send a literal text through Build, which makes a new builder per call, and compare the result
 * with runs from MakeRun. The scanner is tested apart from the builder: its tokens must equal
 * those a regular expression finds in the same text. Other tests cover numbers that do not
 * convert, very deep or long input, and the parser helper built on the runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/xpressive/xpressive.hpp>

#include "base/CATRM_InvalidSource.h"
#include "pmi/CATRM_PMIParserHelper.h"
#include "pmi/CATRM_RTFStringContainersBuilder.h"
#include "pmi/CATRM_RTFTokenScanner.h"

namespace ferrox::internal {
namespace {

using Align = CATPMISchema_RTFTextAlignment;

// The defaults describe a plain run, so a case spells out only what its text sets. Sizes are given
// as converted: \fs3500 is expected as 3.5, a thousandth of the number written, while \expnd25
// stays 25.
CATPMISchema_RTFStringContainer MakeRun(std::string text, double size, Align align, bool par = false,
                                    bool border = false, std::string symbol = {}, double expansion = 0.0)
{
    CATPMISchema_RTFStringContainer run;
    run.Text = std::move(text);
    run.SymbolName = std::move(symbol);
    run.FontSize = size;
    run.Expansion = expansion;
    run.Alignment = align;
    run.IsParagraphEnd = par;
    run.HasBorder = border;
    return run;
}

std::vector<CATPMISchema_RTFStringContainer> Build(const std::string& text)
{
    CATRM_RTFStringContainersBuilder builder;
    return builder.Build(text);
}

// The tokens of the token pattern of the format's description, found by the
// regular-expression engine: the oracle of the hand-written scanner.
std::vector<std::string> PatternTokens(const std::string& text)
{
    using namespace boost::xpressive;
    // A token is a single brace, a backslash with word characters, or text that starts with a
    // space. Text runs on over the pairs \\, \{ and \} but stops before a bare } or a control
    // word. Characters that fit none are skipped: \fs-5 x gives \fs, then the text x. The pattern
    // is static so that it is compiled once for thousands of calls.
    static const sregex pattern = sregex::compile("{|}|(\\\\\\w+)|( ([^\\\\}]*(\\\\\\\\)?(\\\\({))?(\\\\(}))?)+)");
    std::vector<std::string> tokens;
    for (sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        if (it->length() > 0) {
            tokens.push_back(it->str());
        }
    }
    return tokens;
}

std::vector<std::string> ScannerTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    CATRM_RTFTokenScanner scanner(text);
    while (const auto token = scanner.Next()) {
        tokens.emplace_back(*token);
    }
    return tokens;
}

// The space after \fldrslt starts a text token, and that token takes in the unescaped { behind it,
// since the pattern bars only } and the backslash from text. The brace tokens therefore close once
// more than they open, yet the run A must still come out.
const std::string FieldGroupText = "{{\\fonttbl{\\f0 Arial;}{\\f1 Monospac821 BT;}}{\\colortbl;\\red0\\green0\\blue0;}"
                                   "{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs3500\\f1\\cf1\\expnd0 A}}}}";

TEST(CATRM_RTFStringContainersBuilder, Runs)
{
    // A text that does not open with a brace gives no runs. Text loses its leading space, and a
    // later text in the same group replaces the earlier one, so \qj first\fs1000 second leaves
    // only second, at size 1.0.
    const struct
    {
        const char* name;
        std::string text;
        std::vector<CATPMISchema_RTFStringContainer> runs;
    } cases[] = {
        {"empty", "", {}},
        {"first token not a brace", "\\qc{\\qc Hello}", {}},
        {"tables then a centred run",
         "{{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\qc\\fs3500 Hello}}",
         {MakeRun("Hello", 3.5, Align::Center)}},
        {"two runs",
         "{{\\ql\\fs2500\\chbrdr\\par First line}{\\qr\\fs2500 Second}}",
         {MakeRun("First line", 2.5, Align::Left, true, true), MakeRun("Second", 2.5, Align::Right)}},
        {"symbol", "{{\\qc\\symb <Diameter>}}", {MakeRun("", 0.0, Align::Center, false, false, "Diameter")}},
        {"second text wins", "{{\\qj first\\fs1000 second}}", {MakeRun("second", 1.0, Align::Justified)}},
        {"escape pairs kept", "{{\\ql a\\{b\\}}}", {MakeRun("a\\{b\\}", 0.0, Align::Left)}},
        {"paragraph end drops a carriage return", "{{\\ql\\par line\r}}", {MakeRun("line", 0.0, Align::Left, true)}},
        {"expansion", "{{\\qc\\expnd25 X}}", {MakeRun("X", 0.0, Align::Center, false, false, {}, 25.0)}},
        // Real annotation texts: tables, then a run; four runs ended by \par.
        {"real run", "{{\\fonttbl{\\f1 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\ql\\fs3500\\f1\\cf1\\expnd0 A}}",
         {MakeRun("A", 3.5, Align::Left)}},
        {"four paragraphs",
         "{{\\ql\\fs2000\\par one}{\\ql\\fs2000\\par two}{\\ql\\fs2000\\par three}{\\ql\\fs2000 four}}",
         {MakeRun("one", 2.0, Align::Left, true), MakeRun("two", 2.0, Align::Left, true),
          MakeRun("three", 2.0, Align::Left, true), MakeRun("four", 2.0, Align::Left)}},
        // Field groups keep their results' text.
        {"field group", FieldGroupText, {MakeRun("A", 3.5, Align::Left)}},
        {"field group with a nested run",
         "{{\\field{\\fldrslt{\\qc\\fs2500 B}}}{\\qr C}}",
         {MakeRun("B", 2.5, Align::Center), MakeRun("C", 0.0, Align::Right)}},
        // Unbalanced braces: the runs made so far, an unfinished run kept.
        {"unbalanced", "{{\\qc one}{\\qr two", {MakeRun("one", 0.0, Align::Center), MakeRun("two", 0.0, Align::Right)}},
        {"a group opened by text ends the groups", "{{ text}{\\qc lost}}", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Build(c.text), c.runs) << c.name;
    }
}

// The message quotes the part of the control word from its first digit on. In \fs-5 the word ends
// before the minus sign, so that part is empty; 1e999 is taken whole, since letters and digits
// both belong to the word, but is too large for a double.
TEST(CATRM_RTFStringContainersBuilder, BadNumbersFailWithTheirText)
{
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {"{{\\qc\\fs-5 x}}", "RTF number '' does not convert"},
        {"{{\\qc\\fs1e999 x}}", "RTF number '1e999' does not convert"},
        {"{{\\qc\\fs x}}", "RTF number '' does not convert"},
        {"{{\\qc\\expnd x}}", "RTF number '' does not convert"},
    };
    for (const auto& c : cases) {
        try {
            Build(c.text);
            // Reached only when Build did not throw; without it an accepted number would pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(CATRM_RTFStringContainersBuilder, DeepAndLongTextsAreBounded)
{
    // Plain braces nest without recursion; field groups stop at 64 levels.
    EXPECT_TRUE(Build(std::string(100000, '{')).empty());
    std::string fields;
    for (int i = 0; i < 100000; ++i) {
        fields += "{\\field";
    }
    // The run finished before the field groups begin has to survive, although none of those groups
    // is ever closed.
    EXPECT_TRUE(Build("{{\\qc first}" + fields).size() == 1);
    const std::string longText(1 << 20, 'x');
    const auto runs = Build("{{\\ql " + longText + "}}");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Text, longText);
}

TEST(CATRM_RTFStringContainersBuilder, ParseRTFStringKeepsTheRuns)
{
    // The first group's text is only its leading space, so its run is empty but still kept. It
    // supplies the font size, 1800 giving 1.8, while the B of the second run makes the whole
    // non-empty.
    const auto text = CATRM_PMIParserHelper::ParseRTFString("{{\\qc\\fs1800 }{\\ql\\fs2500 B}}");
    ASSERT_EQ(text.Runs.size(), 2u);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_DOUBLE_EQ(text.FontSize(), 1.8);
    EXPECT_TRUE(CATRM_PMIParserHelper::ParseRTFString("{{\\qc\\fs1800 }}").IsEmpty());
    EXPECT_EQ(CATRM_PMIParserHelper::ParseRTFString("").FontSize(), 0.0);
}

TEST(CATRM_RTFTokenScanner, EqualsThePattern)
{
    std::vector<std::string> texts = {
        FieldGroupText, "{{\\qc\\symb <Diameter>}}", "{{\\ql a\\{b\\}\\\\c\\}\\{ d}}", " a\\ b\\\\\\{{}}",
        "\\\\w \\_x \\9 {\\é}", " \\", "x \\}\\", "{ <a> \\fs12.5x}",
    };
    // Every string of up to 5 characters over a small alphabet.
    const std::string alphabet = " a1\\{}<>";
    std::vector<std::string> level = {""};
    // Each round appends each of the 8 characters to the strings of the round before: 8, 64, 512,
    // 4096 and 32768 strings, 37448 in all.
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> next;
        next.reserve(level.size() * alphabet.size());
        for (const auto& prefix : level) {
            for (char c : alphabet) {
                next.push_back(prefix + c);
            }
        }
        level = std::move(next);
        texts.insert(texts.end(), level.begin(), level.end());
    }
    int differences = 0;
    for (const auto& text : texts) {
        // Only the first four differences are printed, but the count goes on, so the final check
        // shows the full number.
        if (ScannerTokens(text) != PatternTokens(text) && ++differences < 5) {
            ADD_FAILURE() << "tokens differ on '" << text << "'";
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(CATRM_RTFStringContainersBuilder, SplitTagAndValue)
{
    using Builder = CATRM_RTFStringContainersBuilder;
    // The tag keeps its backslash and ends before the first digit; a word without digits has an
    // empty value.
    EXPECT_EQ(Builder::SplitTagAndValue("\\fs3500"), std::make_pair(std::string_view("\\fs"), std::string_view("3500")));
    EXPECT_EQ(Builder::SplitTagAndValue("\\par"), std::make_pair(std::string_view("\\par"), std::string_view()));
    EXPECT_EQ(Builder::SplitTagAndValue("\\f0"), std::make_pair(std::string_view("\\f"), std::string_view("0")));
    // An alignment word has to match as a whole: \qc with a letter behind it is no alignment.
    EXPECT_EQ(Builder::ParseTextAlign("\\qcx"), CATPMISchema_RTFTextAlignment::None);
}

} // namespace
} // namespace ferrox::internal
