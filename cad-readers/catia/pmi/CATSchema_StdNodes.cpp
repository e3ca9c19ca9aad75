/*
 * Leads a visitor through a node tree, depth first. For a derived node the visitor gets the enter
 * of its own class, then that of the base class, the children, and both leaves in reverse order. A
 * refused own enter skips the base calls along with the children, yet its own leave still comes.
 */
#include "pmi/CATSchema_StdNodes.h"

namespace ferrox::internal {

void CATSchema_StdBaseNode::AcceptBase(CATRM_StdNodeVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        for (const auto& child : children) {
            child->Accept(visitor);
        }
    }
    visitor.VisitLeave(*this);
}

void CATSchema_StdBaseNode::Accept(CATRM_StdNodeVisitor& visitor) const
{
    AcceptBase(visitor);
}


void CATSchema_StdEnumDefNode::Accept(CATRM_StdNodeVisitor& visitor) const
{
    // Accept is repeated in each class because the static type of *this picks the VisitEnter
    // overload.
    if (visitor.VisitEnter(*this)) {
        AcceptBase(visitor);
    }
    visitor.VisitLeave(*this);
}

void CATSchema_StdTypeDefNode::Accept(CATRM_StdNodeVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        AcceptBase(visitor);
    }
    visitor.VisitLeave(*this);
}

void CATSchema_StdTypeValNode::Accept(CATRM_StdNodeVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        AcceptBase(visitor);
    }
    visitor.VisitLeave(*this);
}

void CATSchema_StdValueNode::Accept(CATRM_StdNodeVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        AcceptBase(visitor);
    }
    visitor.VisitLeave(*this);
}

} // namespace ferrox::internal
