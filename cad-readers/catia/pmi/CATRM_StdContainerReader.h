#pragma once

#include <span>
#include <string>
#include <vector>

#include <boost/any.hpp>

namespace ferrox::internal {

class CATRM_PMIStorage;

// The drafting standards of a part's standards container ("CATStdCont").
class CATRM_StdContainerReader
{
public:
    // Builds one property tree of the container's value nodes and keeps each
    // root child whose key holds "drafting" in the storage's standards, under
    // the key's part after its first ":" (the whole key without one); a name
    // already there keeps its tree. A malformed container raises
    // CATRM_InvalidSource; the standards of an earlier read stay.
    static void Read(std::span<const unsigned char> data, CATRM_PMIStorage& storage);
};

// A value node's values as the tree's data text: joined by one blank,
// doubles and floats as %f, integers in decimal, strings as they are, an
// empty value as the empty text.
class CATRM_AnyToStringTranslator
{
public:
    static std::string Translate(const std::vector<boost::any>& values);
};

} // namespace ferrox::internal
