#include "pmi/CATRM_RTFStringContainersBuilder.h"

#include <cerrno>
#include <cstdlib>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

namespace {

bool IsAlignmentWord(std::string_view word)
{
    return word == "\\ql" || word == "\\qr" || word == "\\qj" || word == "\\qc";
}

// The value text as a decimal number; the conversion stops at the first
// character that cannot belong to the number. No digits, or a number beyond
// a double's range, fails.
double ReadNumber(std::string_view value)
{
    const std::string text(value);
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE) {
        RaiseInvalidSource("RTF number '" + text + "' does not convert");
    }
    return number;
}

} // namespace

std::vector<CATPMISchema_RTFStringContainer> CATRM_RTFStringContainersBuilder::Build(std::string_view text)
{
    myRuns.clear();
    myDone = false;
    myTokens.emplace(text);
    const auto first = GetNextMatch();
    if (first && *first == "{") {
        ParseSubstructs();
    }
    myTokens.reset();
    return std::move(myRuns);
}

std::optional<std::string_view> CATRM_RTFStringContainersBuilder::GetNextMatch()
{
    if (myDone || !myTokens) {
        return std::nullopt;
    }
    auto token = myTokens->Next();
    if (!token) {
        myDone = true;
    }
    return token;
}

std::pair<std::string_view, std::string_view> CATRM_RTFStringContainersBuilder::SplitTagAndValue(std::string_view word)
{
    std::size_t start = 0;
    while (start < word.size() && word[start] >= '0' && word[start] <= '9') {
        ++start;
    }
    std::size_t end = start;
    while (end < word.size() && !(word[end] >= '0' && word[end] <= '9')) {
        ++end;
    }
    if (start == end) {
        return {std::string_view(), std::string_view()};
    }
    return {word.substr(start, end - start), word.substr(end)};
}

CATPMISchema_RTFTextAlignment CATRM_RTFStringContainersBuilder::ParseTextAlign(std::string_view word)
{
    if (word == "\\ql") {
        return CATPMISchema_RTFTextAlignment::Left;
    }
    if (word == "\\qr") {
        return CATPMISchema_RTFTextAlignment::Right;
    }
    if (word == "\\qj") {
        return CATPMISchema_RTFTextAlignment::Justified;
    }
    if (word == "\\qc") {
        return CATPMISchema_RTFTextAlignment::Center;
    }
    return CATPMISchema_RTFTextAlignment::None;
}

void CATRM_RTFStringContainersBuilder::ParseSubstructs()
{
    while (!Stopped()) {
        const auto token = GetNextMatch();
        if (!token || *token != "{") {
            return;
        }
        ParseSubstruct(1);
    }
}

// The group's opening brace is consumed; depth counts the enclosing groups.
void CATRM_RTFStringContainersBuilder::ParseSubstruct(int depth)
{
    const auto token = GetNextMatch();
    if (!token || *token == "}") {
        return;
    }
    if (IsAlignmentWord(*token)) {
        myRuns.push_back(ParseRTFStringData(*token));
    } else if (*token == "\\colortbl") {
        SkipColorTable();
    } else if (*token == "\\fonttbl") {
        SkipFontTable();
    } else if (token->front() == '\\') {
        ParseFieldGroup(depth);
    }
    // A group that opens with a text or a brace leaves its tokens to the caller.
}

// A group opened by another control word, read up to its closing brace:
// nested groups are read as groups, an alignment word starts a run, other
// tokens are passed over. Field results keep their datum labels and view
// titles this way.
void CATRM_RTFStringContainersBuilder::ParseFieldGroup(int depth)
{
    while (!Stopped()) {
        const auto token = GetNextMatch();
        if (!token || *token == "}") {
            return;
        }
        if (*token == "{") {
            if (depth + 1 > MaxGroupDepth) {
                myDone = true;
                return;
            }
            ParseSubstruct(depth + 1);
        } else if (IsAlignmentWord(*token)) {
            myRuns.push_back(ParseRTFStringData(*token));
        }
    }
}

CATPMISchema_RTFStringContainer CATRM_RTFStringContainersBuilder::ParseRTFStringData(std::string_view word)
{
    CATPMISchema_RTFStringContainer run;
    run.Alignment = ParseTextAlign(word);
    // A run whose text ends without its closing brace keeps what it read.
    while (const auto token = GetNextMatch()) {
        if (token->front() == '}') {
            break;
        }
        if (token->front() != '\\') {
            run.Text.assign(token->substr(1));
            continue;
        }
        const auto [tag, value] = SplitTagAndValue(*token);
        if (tag.size() < 3 || tag.size() > 7) {
            continue;
        }
        if (tag == "\\fs") {
            run.FontSize = ReadNumber(value) / 1000.0;
        } else if (tag == "\\par") {
            run.IsParagraphEnd = true;
        } else if (tag == "\\symb") {
            run.SymbolName = ExtractSymbolName();
        } else if (tag == "\\expnd") {
            run.Expansion = ReadNumber(value);
        } else if (tag == "\\chbrdr") {
            run.HasBorder = true;
        }
    }
    if (run.IsParagraphEnd && !run.Text.empty() && run.Text.back() == '\r') {
        run.Text.pop_back();
    }
    return run;
}

// The word characters between the last "<" of the next token and a ">" right
// after them; the token is consumed whatever it holds.
std::string CATRM_RTFStringContainersBuilder::ExtractSymbolName()
{
    const auto token = GetNextMatch();
    if (!token) {
        return {};
    }
    const std::string_view text = *token;
    for (std::size_t open = text.rfind('<'); open != std::string_view::npos;
         open = open == 0 ? std::string_view::npos : text.rfind('<', open - 1)) {
        std::size_t end = open + 1;
        while (end < text.size() && CATRM_RTFTokenScanner::IsWordCharacter(text[end])) {
            ++end;
        }
        if (end > open + 1 && end < text.size() && text[end] == '>') {
            return std::string(text.substr(open + 1, end - open - 1));
        }
    }
    return {};
}

void CATRM_RTFStringContainersBuilder::SkipFontTable()
{
    int depth = 1;
    while (const auto token = GetNextMatch()) {
        if (token->front() == '{') {
            ++depth;
        } else if (token->front() == '}') {
            if (--depth == 0) {
                return;
            }
        }
    }
}

void CATRM_RTFStringContainersBuilder::SkipColorTable()
{
    while (const auto token = GetNextMatch()) {
        if (token->front() == '}') {
            return;
        }
    }
}

} // namespace ferrox::internal
