#pragma once

namespace ferrox::internal {

class CATBase_Model;

// Turns a part's annotation objects into the PMI entities of its PMI storage.
class CATRM_PMIParser
{
public:
    // Creates an entity for every drawing object, then every part object,
    // whose type has a driver (views and captures also in their lists), lets
    // the drivers read them in that order, runs the deferred link
    // resolutions and takes the standard name of the first "DrwStandard".
    // Any failure ends the parse as CATRM_InvalidSource; the entities
    // registered before it stay.
    static void Parse(CATBase_Model& model);
};

} // namespace ferrox::internal
