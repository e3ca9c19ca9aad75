#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "modelg/CATBase_ExternalReferencesRepository.h"
#include "modelg/CATModelG_ProductStructureTree.h"

namespace ferrox::internal {

// Creates the children of product structure elements when the walk enters
// them, and owns every element it created. The children of an instance come
// from its object's reference: another object of the document (an internal
// sub-product), or a part or product file located and parsed through the
// repository. A reference back into the branch being walked (the same
// product file, by device and inode, or the same object) gives no child and
// a warning, so the kit model stays acyclic.
class CATModelG_ProductStructureElementFactory
{
public:
    explicit CATModelG_ProductStructureElementFactory(CATBase_ExternalReferencesRepository& repository);

    // An assembly's instances; nothing for other elements.
    void CreateChildren(CATModelG_ProductStructureElement& element);
    // An instance's child; `branch` holds the assemblies entered and not left,
    // innermost last (its last one is the instance's parent).
    void CreateChildren(CATModelG_ProductStructureElement& element, const std::vector<CATModelG_Assembly*>& branch);

private:
    void CreateAssemblyChildren(CATModelG_Assembly& assembly);
    void CreateInstanceChild(CATModelG_Instance& instance);
    bool TryExternalLink(const CATSchema_SymbolPropertyFilePath& record, Base_UTF16String& path);
    void TryExternalAssembly(CATModelG_Instance& instance, const CATSchema_SymbolPropertyFilePath& record);
    void TryExternalPart(CATModelG_Instance& instance, const CATSchema_SymbolPropertyFilePath& record);
    bool OnBranch(const CATSchema_SpecObject* object) const;
    bool OnBranch(const Base_UTF16String& path);
    void SkipSelfReference(const CATModelG_Instance& instance, const Base_UTF16String& path) const;
    template <class Element>
    Element& Own(std::shared_ptr<Element> element);

    using FileIdentity = std::optional<std::pair<std::uintmax_t, std::uintmax_t>>;
    FileIdentity IdentityOf(const Base_UTF16String& path);

    std::vector<std::shared_ptr<CATModelG_ProductStructureElement>> myElements;
    CATBase_ExternalReferencesRepository& myRepository;
    CATModelG_Assembly* myParent = nullptr;
    const std::vector<CATModelG_Assembly*>* myBranch = nullptr;
    std::map<Base_UTF16String, FileIdentity> myIdentities;
};

// Walks a product structure tree: assemblies are pushed on a stack while
// their instances are walked, hidden instances ("VPGlobal" false) are left
// out with everything below them unless hidden objects are imported, and
// each element visited goes to DoVisitEnter / DoVisitLeave. Nesting deeper
// than 256 assemblies ends the walk with a CATBase_Exception.
class CATModelG_ProductStructureVisitor
{
public:
    static constexpr std::size_t theMaxDepth = 256;

    CATModelG_ProductStructureVisitor(bool importHiddenObjects, CATBase_ExternalReferencesRepository& repository);
    virtual ~CATModelG_ProductStructureVisitor();

    // Whether to walk the element's children.
    bool VisitEnter(CATModelG_ProductStructureElement& element);
    void VisitLeave(CATModelG_ProductStructureElement& element);

protected:
    virtual bool DoVisitEnter(CATModelG_ProductStructureElement& element) = 0;
    virtual void DoVisitLeave(CATModelG_ProductStructureElement& element) = 0;

private:
    bool IsHidden(const CATModelG_ProductStructureElement& element) const;

    std::vector<CATModelG_Assembly*> myAssemblies;
    CATModelG_ProductStructureElementFactory myFactory;
    bool myImportHiddenObjects = false;
};

} // namespace ferrox::internal
