#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/property_tree/ptree.hpp>

#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

// A part's PMI: its views, captures, drafting standards by name with the
// active one, and its PMI entities by tag.
class CATRM_PMIStorage
{
public:
    CATRM_PMIStorage()
    {
        standards.max_load_factor(1.0f);
        entitiesByTag.max_load_factor(1.0f);
    }

    std::vector<boost::intrusive_ptr<CATPMISchema_View>> views;
    std::vector<boost::intrusive_ptr<CATPMISchema_Capture>> captures;
    std::unordered_map<std::string, boost::property_tree::ptree> standards;
    std::string activeStandard;
    std::unordered_map<std::int32_t, boost::intrusive_ptr<CATPMISchema_Entity>> entitiesByTag;
};

} // namespace ferrox::internal
