#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/any.hpp>

#include "kit/Base/Base_ByteView.h"
#include "osm/CATRM_OSMStringReader.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_TypeCode.h"

namespace ferrox::internal {

class CATRM_OSMReadersContext;

// Reads the typed values of a specification container into boost::any (an
// empty holder is no value): attribute and literal values by their type
// code, property values by their kind byte. Held types: double, int,
// unsigned char, bool, the list vectors below, a shared string (whose
// pointer may be empty), a shared external link, a vector of values (kind
// 12, elements may be empty) and CATSchema_VisualProperty.
class CATRM_AnyValueReader
{
public:
    using DoubleList = std::vector<double>;
    using IntList = std::vector<int>;
    using ByteList = std::vector<unsigned char>;
    using StringList = std::vector<CATRM_OSMSharedString>;
    using ExternalLinkList = std::vector<std::shared_ptr<CATSchema_SpecExternalLink>>;
    using ValueList = std::vector<boost::any>;

    // How deep kind-12 lists may nest before the read is refused.
    static constexpr int MaxListDepth = 64;

    CATRM_AnyValueReader(ferrox::Base_ByteView* view, const CATRM_OSMReadersContext& context)
        : myView(view), myContext(context)
    {
    }

    boost::any ReadOSM(const CATSchema_TypeCode& code) const;
    // The property's name chooses the reflected class of a byte buffer
    // (kind 13); a property without a name passes none.
    boost::any ReadCORBA(unsigned char kind, std::optional<std::string_view> name) const;

private:
    boost::any ReadCORBA(unsigned char kind, std::optional<std::string_view> name, int depth) const;
    boost::any ReadOSMValue(unsigned char type, bool inList) const;
    template <class T>
    T ReadElement() const;
    template <class List>
    boost::any ReadList() const;
    void SkipTrailingBlock() const;
    int ReadCount() const;

    ferrox::Base_ByteView* myView;
    const CATRM_OSMReadersContext& myContext;
};

} // namespace ferrox::internal
