/*
 * Scans forward from myPos, which persists between calls. Tokens are views into the scanned text,
 * so its characters must outlive them.
 */
#include "pmi/CATRM_RTFTokenScanner.h"

namespace ferrox::internal {

std::optional<std::string_view> CATRM_RTFTokenScanner::Next()
{
    const std::size_t size = myText.size();
    while (myPos < size) {
        const std::size_t start = myPos;
        const char c = myText[start];
        if (c == '{' || c == '}') {
            ++myPos;
            return myText.substr(start, 1);
        }
        if (c == '\\') {
            std::size_t end = start + 1;
            while (end < size && IsWordCharacter(myText[end])) {
                ++end;
            }
            if (end > start + 1) {
                myPos = end;
                return myText.substr(start, end - start);
            }
            ++myPos; // a backslash that starts no control word
            continue;
        }
        // Only a blank opens a text token; once inside, a plain "{" is text.
        if (c == ' ') {
            std::size_t end = start + 1;
            while (end < size) {
                const char d = myText[end];
                if (d == '}') {
                    break;
                }
                if (d == '\\') {
                    // Steps over both characters of the pair, so " a\}b}" gives the token " a\}b"
                    // and stops at the last brace.
                    if (end + 1 < size && (myText[end + 1] == '\\' || myText[end + 1] == '{' || myText[end + 1] == '}')) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // The stopping character is left for the next call.
            myPos = end;
            return myText.substr(start, end - start);
        }
        // Characters outside tokens are dropped: "{abc}" gives just "{" and "}".
        ++myPos;
    }
    return std::nullopt;
}

} // namespace ferrox::internal
