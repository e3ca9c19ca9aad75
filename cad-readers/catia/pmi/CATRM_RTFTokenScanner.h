#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ferrox::internal {

// Splits an annotation's RTF text into the tokens the run builder reads, from
// left to right, skipping what belongs to no token:
//   "{" and "}" alone;
//   a control word: a backslash and one or more word characters (ASCII
//   letters, digits, underscore);
//   a text token: a blank, then every character up to a backslash or "}",
//   where the pairs "\\", "\{" and "\}" belong to the text as written.
// A hand-written scan: linear in the text, with no backtracking and no stack
// that grows with it.
class CATRM_RTFTokenScanner
{
public:
    explicit CATRM_RTFTokenScanner(std::string_view text) : myText(text) {}

    // The next token, or none once the text is used up.
    std::optional<std::string_view> Next();

    static bool IsWordCharacter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

private:
    std::string_view myText;
    std::size_t myPos = 0;
};

} // namespace ferrox::internal
