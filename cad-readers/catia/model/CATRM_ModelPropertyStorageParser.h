#pragma once

namespace ferrox::internal {

class CATBase_Model;

// Picks the property objects out of a model's specification objects into its
// property storage.
class CATRM_ModelPropertyStorageParser
{
public:
    // A property whose value is of another type than it takes is left out
    // with a warning; the rest is read.
    static void Parse(CATBase_Model& model);
};

} // namespace ferrox::internal
