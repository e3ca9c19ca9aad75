#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_UTF16String.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_ModelBuilder.h"
#include "modelg/CATBase_ExternalReferencesRepository.h"
#include "modelg/CATModelG_ProductStructureVisitor.h"
#include "modelg/CATModelG_SubTreeAppearanceChecker.h"

namespace ferrox::internal {

// Turns the elements of a product structure tree into kit objects and links
// them through the kit's model builder as the walk enters and leaves them:
// assemblies named after their file (or an internal sub-product's type),
// with the property table of their product file; instances with their name
// ("_InstanceName"), colour ("VPAsm") and placement ("_Position" of the
// first "_BagRepsList" object, the context object's first); parts with the
// providers of their representations.
class CATModelG_ProductStructureConverter : public ModelG_ModelBuilder
{
public:
    CATModelG_ProductStructureConverter(ModelData_Model& model,
                                        boost::intrusive_ptr<Base_ReaderParametersImpl> parameters,
                                        CATBase_ExternalReferencesRepository& repository);

    // A new kit object for the element (empty for an unknown kind).
    Target Map(const CATModelG_ProductStructureElement& element);
    Target ConvertAssembly(const CATModelG_Assembly& assembly);
    Target ConvertInstance(const CATModelG_Instance& instance);
    Target ConvertPart(const CATModelG_Part& part);

    void VisitEnter(const CATModelG_ProductStructureElement& element, const Target& target, bool isNew);
    void VisitLeave(const CATModelG_ProductStructureElement& element, const Target& target);

    // Whether an element entered and not left has an appearance (its
    // colour then stands for the whole branch below).
    bool HasBranchAppearance() const noexcept { return myBranchAppearance.HasBranchAppearance(); }

    // The scale from the files' millimetres into the length unit of the
    // parameters (1 without parameters or for a unit that is no length).
    static double UnitScale(const Base_ReaderParametersImpl* parameters) noexcept;

    // The kit part of a parsed part: its representations and tables, filled
    // by their providers when the kit asks for them.
    // Its B-rep colours go into the target model's appearances and are left
    // out when the part's branch carries an appearance. Its coordinates come
    // in the parameters' length unit.
    static ModelData_Part DoConvertPart(const std::shared_ptr<CATBase_PartModel>& partModel,
                                        const Base_ReaderParametersImpl* parameters, const Base_UTF16String& name,
                                        ModelData_Model::Impl* target, bool branchHasAppearance);

private:
    ModelData_Model::Impl* myTarget;
    ModelData_AppearanceRepository* myAppearances;
    boost::intrusive_ptr<Base_ReaderParametersImpl> myParameters;
    CATBase_ExternalReferencesRepository& myRepository;
    CATModelG_SubTreeAppearanceChecker myBranchAppearance;
    double myScale;
};

// The key under which a converted element is cached: an instance by its
// identity; a part by its resolved path and whether its branch is coloured
// (its face colours show only under an uncoloured branch); an external or
// missing product by its path; an internal sub-product by its object and
// the object of the instance through which it is reached. Names are
// compared as text.
struct CATModelG_ElementKey
{
    enum Kind : int { Instance, Part, Assembly, InternalAssembly };
    Kind kind = Instance;
    const void* first = nullptr;
    const void* second = nullptr;
    Base_UTF16String name;
    bool branchAppearance = false;

    bool operator==(const CATModelG_ElementKey& other) const noexcept
    {
        return kind == other.kind && first == other.first && second == other.second &&
               branchAppearance == other.branchAppearance && name == other.name;
    }
};

struct CATModelG_ElementKeyHash
{
    std::size_t operator()(const CATModelG_ElementKey& key) const noexcept;
};

class CATModelG_EntityToKeyConverter
{
public:
    CATModelG_ElementKey operator()(const CATModelG_ProductStructureElement& element, bool branchAppearance) const;
};

// The walk that converts: each element is converted once and cached, so an
// element met again is linked again as the shared kit object it is, and not
// descended into.
class CATModelG_ProductStructureVisitorWithConverter : public CATModelG_ProductStructureVisitor
{
public:
    CATModelG_ProductStructureVisitorWithConverter(bool importHiddenObjects,
                                                   CATBase_ExternalReferencesRepository& repository,
                                                   CATModelG_ProductStructureConverter& converter);

protected:
    bool DoVisitEnter(CATModelG_ProductStructureElement& element) override;
    void DoVisitLeave(CATModelG_ProductStructureElement& element) override;

private:
    using Target = CATModelG_ProductStructureConverter::Target;
    using Cache = std::pmr::unordered_map<CATModelG_ElementKey, Target, CATModelG_ElementKeyHash>;

    // The cache's nodes come from blocks freed in one go with the visitor.
    std::pmr::monotonic_buffer_resource myBlocks{24600};
    Cache myCache{&myBlocks};
    std::vector<CATModelG_ElementKey> myEntered;
    CATModelG_ProductStructureConverter& myConverter;
};

} // namespace ferrox::internal
