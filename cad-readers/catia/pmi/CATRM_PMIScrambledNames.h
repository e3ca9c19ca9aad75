#pragma once

#include <optional>
#include <string>

namespace ferrox::internal {

// The attribute and property names that the files store in a form this
// reader cannot read back: the drawing entity's state attribute, the text's
// state attribute and the text's two part-side bool properties. They are
// configuration; an unset name skips its step (an empty name is never looked
// up, since an empty key would match the first attribute without a name).
struct CATRM_PMIScrambledNames
{
    std::optional<std::string> drawingState;
    std::optional<std::string> textState;
    std::optional<std::string> textFlag1;
    std::optional<std::string> textFlag2;

    // The names in effect on the calling thread: the innermost scope's, else
    // all unset.
    static const CATRM_PMIScrambledNames& Current();
};

// While alive, CATRM_PMIScrambledNames::Current on the calling thread gives
// these names. Scopes nest.
class CATRM_PMIScrambledNamesScope
{
public:
    explicit CATRM_PMIScrambledNamesScope(CATRM_PMIScrambledNames names);
    ~CATRM_PMIScrambledNamesScope();
    CATRM_PMIScrambledNamesScope(const CATRM_PMIScrambledNamesScope&) = delete;
    CATRM_PMIScrambledNamesScope& operator=(const CATRM_PMIScrambledNamesScope&) = delete;

private:
    CATRM_PMIScrambledNames myNames;
    const CATRM_PMIScrambledNames* myOuter;
};

} // namespace ferrox::internal
