/*
 * Drives the walk from the elements' side: each Accept calls VisitEnter, goes on to what lies
 * below only if that returned true, and ends with VisitLeave in either case. An assembly's
 * children and an instance's child need not exist beforehand, because the visitor creates them
 * during VisitEnter.
 */
#include "modelg/CATModelG_ProductStructureTree.h"

#include "modelg/CATModelG_ProductStructureVisitor.h"

namespace ferrox::internal {

CATModelG_Assembly::CATModelG_Assembly(const CATSchema_SpecObject* specObject,
                                       const CATBase_ProductModel* productModel,
                                       const CATSchema_SpecObject* contextObject)
    : specObject(specObject), productModel(productModel), contextObject(contextObject)
{
    if (productModel != nullptr) {
        name = productModel->path;
    }
}

std::shared_ptr<CATModelG_Assembly> CATModelG_Assembly::CreateEmpty(const Base_UTF16String& name)
{
    auto assembly = std::make_shared<CATModelG_Assembly>(nullptr, nullptr, nullptr);
    assembly->name = name;
    return assembly;
}

void CATModelG_Assembly::Accept(CATModelG_ProductStructureVisitor& visitor)
{
    if (visitor.VisitEnter(*this)) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            children[i]->Accept(visitor);
        }
    }
    visitor.VisitLeave(*this);
}

void CATModelG_Instance::Accept(CATModelG_ProductStructureVisitor& visitor)
{
    // The order of the two tests matters: child is set inside VisitEnter, so testing it first
    // would find null and skip the branch.
    if (visitor.VisitEnter(*this) && child != nullptr) {
        child->Accept(visitor);
    }
    visitor.VisitLeave(*this);
}

void CATModelG_Part::Accept(CATModelG_ProductStructureVisitor& visitor)
{
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
}

} // namespace ferrox::internal
