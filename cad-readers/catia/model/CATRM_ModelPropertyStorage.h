#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "schema/CATPropSchema_Entities.h"

namespace ferrox::internal {

// A part's or product's properties: its product entity, its mechanical and
// its user-defined properties, in the order found.
class CATRM_ModelPropertyStorage
{
public:
    boost::intrusive_ptr<CATPropSchema_Product> product;
    std::vector<boost::intrusive_ptr<CATPropSchema_Mechanical>> mechanical;
    std::vector<boost::intrusive_ptr<CATPropSchema_Custom>> custom;

    bool HasProperties() const { return product != nullptr || !custom.empty() || !mechanical.empty(); }
    // The product, then every mechanical, then every custom entity.
    void Accept(CATBase_PropertyEntityVisitor& visitor) const;
};

} // namespace ferrox::internal
