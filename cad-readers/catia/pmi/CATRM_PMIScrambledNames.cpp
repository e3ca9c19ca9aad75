/*
 * Keeps one pointer per thread to the names in effect. A scope saves the pointer it finds and
 * restores it on destruction, so scopes must end innermost first, on their own thread.
 */
#include "pmi/CATRM_PMIScrambledNames.h"

#include <utility>

namespace ferrox::internal {

namespace {

const CATRM_PMIScrambledNames theUnset;
thread_local const CATRM_PMIScrambledNames* theCurrent = &theUnset;

} // namespace

const CATRM_PMIScrambledNames& CATRM_PMIScrambledNames::Current()
{
    return *theCurrent;
}

CATRM_PMIScrambledNamesScope::CATRM_PMIScrambledNamesScope(CATRM_PMIScrambledNames names)
    : myNames(std::move(names)), myOuter(theCurrent)
{
    theCurrent = &myNames;
}

CATRM_PMIScrambledNamesScope::~CATRM_PMIScrambledNamesScope()
{
    theCurrent = myOuter;
}

} // namespace ferrox::internal
