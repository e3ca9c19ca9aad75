#pragma once

#include <memory>
#include <vector>

#include "kit/Base/Base_UTF16String.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

class CATModelG_ProductStructureVisitor;

// An element of the product structure tree that a product transfer walks:
// an assembly (a product document's root, an internal sub-product or an
// external product file), an instance (one component) or a part (an external
// part file). Elements are created while the tree is walked.
class CATModelG_ProductStructureElement
{
public:
    virtual ~CATModelG_ProductStructureElement() = default;
    virtual void Accept(CATModelG_ProductStructureVisitor& visitor) = 0;

    Base_UTF16String name;
};

// A product. The constructor names it with the product model's file path;
// an internal sub-product is renamed by its creator.
class CATModelG_Assembly : public CATModelG_ProductStructureElement
{
public:
    CATModelG_Assembly(const CATSchema_SpecObject* specObject, const CATBase_ProductModel* productModel,
                       const CATSchema_SpecObject* contextObject);

    void Accept(CATModelG_ProductStructureVisitor& visitor) override;

    // An assembly of that name without object, model or context: a product
    // that is missing or is no product.
    static std::shared_ptr<CATModelG_Assembly> CreateEmpty(const Base_UTF16String& name);

    // Its instances in component order; owned by the element factory.
    std::vector<CATModelG_ProductStructureElement*> children;
    const CATSchema_SpecObject* specObject = nullptr;
    const CATBase_ProductModel* productModel = nullptr;
    // For an internal sub-product: the object of the instance through which
    // it was reached.
    const CATSchema_SpecObject* contextObject = nullptr;
};

// One component of an assembly. Its name stays empty: the kit instance is
// named from the component's object.
class CATModelG_Instance : public CATModelG_ProductStructureElement
{
public:
    CATModelG_Instance(const CATSchema_SpecObject* specObject, const CATSchema_SpecObject* contextObject)
        : specObject(specObject), contextObject(contextObject)
    {
    }

    void Accept(CATModelG_ProductStructureVisitor& visitor) override;

    // What it instantiates, owned by the element factory; null for none.
    CATModelG_ProductStructureElement* child = nullptr;
    const CATSchema_SpecObject* specObject = nullptr;
    // The matching component object of the enclosing assembly's context.
    const CATSchema_SpecObject* contextObject = nullptr;
};

// An external part file, named with its resolved path (empty when missing).
class CATModelG_Part : public CATModelG_ProductStructureElement
{
public:
    void Accept(CATModelG_ProductStructureVisitor& visitor) override;

    // Null when the file is missing or is no part.
    std::shared_ptr<CATBase_PartModel> partModel;
};

} // namespace ferrox::internal
