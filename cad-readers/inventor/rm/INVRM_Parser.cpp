/*
 * Chooses the document parser from the path's extension alone, without looking at the file's
 * content, and passes the chosen parser's result or exception straight to the caller.
 */
#include "INVRM_Parser.h"

#include <locale>
#include <string>

#include "INVRM_AssemblyParser.h"
#include "INVRM_InvalidSource.h"
#include "INVRM_PartParser.h"
#include "kit/Base/Base_Helper.h"

namespace ferrox::internal {

namespace {

// Equal after case folding in the global locale, character by character.
bool EqualsIgnoringCase(const std::string& text, const char* expected) {
  const std::string other(expected);
  // Besides rejecting early, equal lengths keep the index into the second string in range in the
  // loop below.
  if (text.size() != other.size()) {
    return false;
  }
  // A default-constructed locale is a copy of the current global one, so the program's locale
  // setting decides the folding.
  const std::locale locale;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(text[i], locale) != std::tolower(other[i], locale)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<INVBase_BaseModel> INVRM_Parser::Parse(const Base_UTF16String& path, const Base_ProgressStatus& status,
                                                       const INVRM_AssemblyParser::ReferencesRead& referencesRead) {
  // The extension is compared without its dot, so "IPT" matches "ipt", and the error text adds the
  // dot itself.
  const std::string extension = Base_Helper::Extension(path).ToUTF8().String();
  if (EqualsIgnoringCase(extension, "ipt")) {
    return INVRM_PartParser::Parse(path, status);
  }
  if (EqualsIgnoringCase(extension, "iam")) {
    return INVRM_AssemblyParser::Parse(path, status, referencesRead);
  }
  throw INVRM_InvalidSource(
      Base_UTF16String("Unsupported file type '." + extension + "': Inventor documents are .ipt or .iam"));
}

}  // namespace ferrox::internal
