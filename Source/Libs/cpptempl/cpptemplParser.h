#pragma once

// Entry points of the template engine: expand template text held in memory
// (parse) or a template file read through the virtual file system (parseFile).
//
// Syntax: {$key} and {{ expression }} write values and computed numbers,
// {% statement %} holds for/if/elif/else/endif/endfor/set/include, {# ... #}
// is a comment and {@ ... @} a macro handed to the caller's MacroExpander.
// Any other "{" is text; an unclosed tag loses its "{" and stays text.

#include <cstdint>
#include <ostream>
#include <string>

#include "cpptempl/cpptemplData.h"
#include "cpptempl/cpptemplTokens.h"

namespace cpptempl {

/// Blocks (for, if) nested deeper than this in one template fail to parse.
constexpr int kMaxBlockDepth = 100;

/// Tokens the loop bodies of one expansion may render, those of included
/// templates counted in. Nested loops multiply their lengths, so a short
/// template could otherwise keep the expansion busy for hours.
constexpr std::uint64_t kMaxLoopRenders = 1000000;

/// Counts one token rendered in a loop body by the expansion running on this
/// thread; throws TemplateException once the expansion exceeds kMaxLoopRenders.
KW_EXPORT void countLoopRender();

/// Cuts template text into a flat token list; macro statements are expanded
/// here, in document order.
KW_EXPORT TokenList tokenize(const std::string& text, const MacroExpander& macroExpander);

/// Nests the tokens of for and if blocks under their statement tokens, from
/// `it` until the token of type `endCode` (consumed) or the end. Returns the
/// position after what was consumed. Blocks nested deeper than kMaxBlockDepth
/// throw TemplateException.
KW_EXPORT TokenList::const_iterator buildTokenTree(TokenList::const_iterator it, TokenList::const_iterator end,
                                                   TokenList& into, int endCode, int depth = 0);

/// Expands `text` into `stream`. `data` receives the loop and set variables.
/// On an error, what the tokens before the failing one wrote stays in the stream.
KW_EXPORT void parse(std::ostream& stream, const std::string& text, data_map& data, MacroExpander macroExpander,
                     RenderOptions options);
/// Expands `text` and returns the result.
KW_EXPORT std::string parse(const std::string& text, data_map& data, MacroExpander macroExpander,
                            RenderOptions options);

/// Reads the template at `uri` through the virtual file system, sets
/// "__FILENAME" (the URI text) and "__PATHNAME" (its parent path) in `data` and
/// expands it. Throws TemplateException "Failed to read \"uri\"" when it
/// cannot be read.
KW_EXPORT std::string parseFile(const std::string& uri, data_map& data, MacroExpander macroExpander,
                                RenderOptions options);

/// The parent of a path with '/' as the only separator, as the generic path
/// format defines it: "a/b/c" -> "a/b", "s:/x" -> "s:", "a" -> "", "//host/f" -> "//host/".
KW_EXPORT std::string parentPath(const std::string& path);

}  // namespace cpptempl
