#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

#include "pmi/CATRM_BasePMILinkResolver.h"
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATBase_Model;

// The state of one PMI parse: the links the drivers defer, and the pairing of
// a drawing-side annotation with its part-side twin by tag.
class CATRM_PMIParserContext
{
public:
    explicit CATRM_PMIParserContext(CATBase_Model& model);

    // Fills the pairing from the part objects of the known part-side types.
    void Init();
    void PrepareDrwPrtMaps();
    // Pairs the part objects of one type through the first link of their
    // "ViewBloc" (views) or "AnnotBloc" attribute; the first pair of a tag wins.
    void AddToDrwPrtMaps(const std::string& typeName);

    const CATSchema_SpecObject* FindPrtFromDrw(const CATSchema_SpecObject& drawingObject) const;
    const CATSchema_SpecObject* FindDrwFromPrt(const CATSchema_SpecObject& partObject) const;

    // Drivers hand their deferred links over; they run in this order.
    void AddResolver(std::unique_ptr<CATRM_BasePMILinkResolver> resolver)
    {
        resolvers.push_back(std::move(resolver));
    }

    std::vector<std::unique_ptr<CATRM_BasePMILinkResolver>> resolvers;
    const CATSchema_SpecObjectList& partObjects;
    const CATSchema_SpecObjectList& drawingObjects;
    // Drawing tag on the left, part tag on the right.
    boost::bimap<boost::bimaps::set_of<std::int32_t>, boost::bimaps::set_of<std::int32_t>> drwPrtTags;
};

} // namespace ferrox::internal
