#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

class CATBase_EntityVisitor;

// An object of a part's geometry stream: counted, registered in the part model
// under its object id, and linked to the objects its record names (non-owning;
// the model keeps them alive). A link to an object the model does not hold is
// an empty entry.
class CATSchema_Entity : public ferrox::Base_HandledObject
{
public:
    CATSchema_Entity() = default;

    std::uint64_t Id() const { return myId; }
    void SetId(std::uint64_t id) { myId = id; }

    std::vector<CATSchema_Entity*>& LinkedEntities() { return myLinked; }
    const std::vector<CATSchema_Entity*>& LinkedEntities() const { return myLinked; }

    // The class name, for diagnostics and counts.
    virtual const char* ClassName() const = 0;

    // Enter for the own class; when it answers true, the linked entities in
    // order; then leave, in every case.
    virtual void Accept(CATBase_EntityVisitor& visitor) const = 0;
    void AcceptByLinkedObjects(CATBase_EntityVisitor& visitor) const;

    // Set when the record could not be decoded; the entity's fields are then
    // partly filled and the generator refuses it.
    bool Undecoded() const { return myUndecoded; }
    void SetUndecoded() { myUndecoded = true; }

private:
    std::uint64_t myId = 0;
    bool myUndecoded = false;
    std::vector<CATSchema_Entity*> myLinked;
};

using CATSchema_EntityHandle = boost::intrusive_ptr<CATSchema_Entity>;

} // namespace ferrox::internal
