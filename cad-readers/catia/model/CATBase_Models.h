#pragma once

#include <array>
#include <memory>
#include <vector>

#include "cgr/CATCGRSchema_Entity.h"
#include "kit/Base/Base_FileModelV2.h"
#include "model/CATBase_BrpGraph.h"
#include "kit/Base/Base_UTF16String.h"
#include "model/CATRM_ModelPropertyStorage.h"
#include "model/CATRM_PMIStorage.h"
#include "schema/CATSchema_Entities.h"
#include "schema/CATSchema_SpecObject.h"
#include "storage/CATSchema_MarshalledObjects.h"

namespace ferrox::internal {

// The parsed models of CATIA V5 files, owned by their caller.
class CATBase_BaseModel
{
public:
    virtual ~CATBase_BaseModel() = default;
};

// What parts and products share: the path, their specification objects, the
// PMI storage and the document property with the files the document names.
class CATBase_Model : public CATBase_BaseModel
{
public:
    explicit CATBase_Model(std::unique_ptr<CATSchema_MarshalledObject> documentProperty)
        : myDocumentProperty(std::move(documentProperty))
    {
    }

    ferrox::Base_UTF16String path;
    CATSchema_SpecObjectList partSpecObjects;
    CATSchema_SpecObjectList drawingSpecObjects;
    CATRM_PMIStorage pmiStorage;
    CATRM_ModelPropertyStorage modelProperties;

    // Null when the document-property stream held no object this reader knows.
    const CATSchema_DocumentProperty* DocumentProperty() const
    {
        return dynamic_cast<const CATSchema_DocumentProperty*>(myDocumentProperty.get());
    }
    const CATSchema_MarshalledObject* DocumentPropertyObject() const { return myDocumentProperty.get(); }

    // The root object of a product document: the first specification object,
    // in stored order, with a property named exactly "IsRoot" (only its
    // presence counts); null when no object has one.
    const CATSchema_SpecObject* Root() const;

private:
    std::unique_ptr<CATSchema_MarshalledObject> myDocumentProperty;
};

// A part: the geometry stream's entities by object id, the stream header's
// six values, the visible bodies, the tessellation root and the product's
// specification objects.
class CATBase_PartModel : public CATBase_Model, public ferrox::Base_FileModelV2<CATSchema_Entity, unsigned long>
{
public:
    using CATBase_Model::CATBase_Model;

    std::array<double, 6> headerValues{};
    CATBase_BrpGraph brpGraph;
    std::vector<CATSchema_Body*> visibleBodies;
    CATCGRSchema_EntityHandle tessellationRoot;
    CATSchema_SpecObjectList productSpecObjects;
};

// A tessellated ".cgr" file: its path and the root of its records.
class CATBase_CGRModel : public CATBase_BaseModel
{
public:
    ferrox::Base_UTF16String path;
    CATCGRSchema_EntityHandle root;
};

// A product keeps its specification objects in the part-objects list.
class CATBase_ProductModel : public CATBase_Model
{
public:
    using CATBase_Model::CATBase_Model;
};

} // namespace ferrox::internal
