/*
 * Grows the product structure tree while it is being walked. VisitEnter lets the derived class
 * handle an element and then has the factory attach what lies below it, which Accept walks next if
 * the answer was true. The stack of entered assemblies links the two classes: the factory takes
 * the innermost one as the parent for locating files, and searches the whole stack for references
 * that lead back into the branch. Enter and leave therefore have to come in matching pairs.
 */
#include "modelg/CATModelG_ProductStructureVisitor.h"

#include <sys/stat.h>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "modelg/CATModelG_ProductAttributes.h"
#include "schema/CATModelG_Helper.h"
#include "schema/CATSchema_SpecExternalLink.h"

namespace ferrox::internal {

namespace {

// Gives null for a null object, an absent attribute and an attribute of another class alike, so
// callers have one case to test.
const CATSchema_SpecAttribute* LinkAttribute(const CATSchema_SpecObject* object, const std::string& name)
{
    return object != nullptr ? dynamic_cast<const CATSchema_SpecAttribute*>(object->FindAttributeByName(name))
                             : nullptr;
}

} // namespace

CATModelG_ProductStructureElementFactory::CATModelG_ProductStructureElementFactory(
    CATBase_ExternalReferencesRepository& repository)
    : myRepository(repository)
{
}

// The tree links elements by raw pointer. Each element is its own heap object, so those pointers
// stay valid when myElements grows, and they last as long as the factory.
template <class Element>
Element& CATModelG_ProductStructureElementFactory::Own(std::shared_ptr<Element> element)
{
    Element& owned = *element;
    myElements.push_back(std::move(element));
    return owned;
}

void CATModelG_ProductStructureElementFactory::CreateChildren(CATModelG_ProductStructureElement& element)
{
    if (auto* assembly = dynamic_cast<CATModelG_Assembly*>(&element)) {
        CreateAssemblyChildren(*assembly);
    }
}

void CATModelG_ProductStructureElementFactory::CreateChildren(CATModelG_ProductStructureElement& element,
                                                              const std::vector<CATModelG_Assembly*>& branch)
{
    auto* instance = dynamic_cast<CATModelG_Instance*>(&element);
    if (instance == nullptr) {
        return;
    }
    // The stack is kept by pointer, so the OnBranch checks see the caller's vector itself, and it
    // must outlive their use of it.
    myBranch = &branch;
    myParent = branch.empty() ? nullptr : branch.back();
    CreateInstanceChild(*instance);
}

// Appends to children without clearing them, so an assembly should be entered only once.
void CATModelG_ProductStructureElementFactory::CreateAssemblyChildren(CATModelG_Assembly& assembly)
{
    static const CATSchema_SpecLinkList theNoLinks;
    const CATSchema_SpecAttribute* own = LinkAttribute(assembly.specObject, "_Component");
    const CATSchema_SpecAttribute* context = LinkAttribute(assembly.contextObject, "_Component");
    const CATSchema_SpecLinkList& ownLinks = own != nullptr ? own->links : theNoLinks;
    const CATSchema_SpecLinkList& contextLinks = context != nullptr ? context->links : theNoLinks;
    // Component i of the object matches component i of the context only if both lists are equally
    // long. With 3 own links and 2 context links no pair is trusted, and all 3 instances get a
    // null context.
    const bool paired = ownLinks.size() == contextLinks.size();
    for (std::size_t i = 0; i < ownLinks.size(); ++i) {
        const CATSchema_SpecObject* object = CATModelG_Helper::GetSpecObjectFromLink(ownLinks[i].get());
        // A link without an object gives no instance, but the index still advances, so later
        // components keep their own context partner.
        if (object == nullptr) {
            continue;
        }
        const CATSchema_SpecObject* contextObject =
            paired ? CATModelG_Helper::GetSpecObjectFromLink(contextLinks[i].get()) : nullptr;
        assembly.children.push_back(&Own(std::make_shared<CATModelG_Instance>(object, contextObject)));
    }
}

void CATModelG_ProductStructureElementFactory::CreateInstanceChild(CATModelG_Instance& instance)
{
    // The reference of a component object is its first relation.
    const CATSchema_SpecLink* reference = instance.specObject != nullptr ? instance.specObject->relation1.get() : nullptr;
    if (reference == nullptr) {
        return;
    }
    if (const auto* external = dynamic_cast<const CATSchema_SpecExternalLink*>(reference)) {
        const CATSchema_SymbolProperty* symbol = external->symbolProperty;
        if (symbol == nullptr) {
            return;
        }
        if (symbol->documentKind == CATSchema_SymbolProperty::CATPart) {
            TryExternalPart(instance, symbol->filePath);
        } else if (symbol->documentKind == CATSchema_SymbolProperty::CATProduct) {
            TryExternalAssembly(instance, symbol->filePath);
        }
        // An external link is finished here even if its document kind is neither part nor product;
        // the instance then has no child.
        return;
    }
    const CATSchema_SpecObject* target = CATModelG_Helper::GetSpecObjectFromLink(reference);
    if (target == nullptr) {
        return;
    }
    const CATBase_ProductModel* productModel = myParent != nullptr ? myParent->productModel : nullptr;
    // Checked before the assembly is created: an object that contains itself would otherwise be
    // entered again and again until the depth limit threw.
    if (OnBranch(target)) {
        SkipSelfReference(instance, productModel != nullptr ? productModel->path : Base_UTF16String());
        return;
    }
    // An internal sub-product shares its parent's product model, so file references below it are
    // located from the same document. The instance's object becomes its context, whose
    // "_Component" links are later paired with the sub-product's own.
    auto& assembly = Own(std::make_shared<CATModelG_Assembly>(target, productModel, instance.specObject));
    // Replaces the file path that the constructor took from the product model.
    assembly.name = Base_UTF16String(target->typeName);
    instance.child = &assembly;
}

bool CATModelG_ProductStructureElementFactory::TryExternalLink(const CATSchema_SymbolPropertyFilePath& record,
                                                               Base_UTF16String& path)
{
    // An empty path means not found. It also stays in the output argument, and TryExternalAssembly
    // uses it as the name of the empty assembly.
    path = myRepository.Locate(record, myParent != nullptr ? myParent->productModel : nullptr);
    if (path.Length() == 0) {
        myRepository.RecordMissingReference(Base_UTF16String(record.path));
        return false;
    }
    return true;
}

void CATModelG_ProductStructureElementFactory::TryExternalAssembly(CATModelG_Instance& instance,
                                                                   const CATSchema_SymbolPropertyFilePath& record)
{
    Base_UTF16String path;
    if (TryExternalLink(record, path)) {
        // Tested before GetModel, so a reference back into the branch is dropped without asking
        // the repository for the model.
        if (OnBranch(path)) {
            SkipSelfReference(instance, path);
            return;
        }
        const std::shared_ptr<CATBase_BaseModel> model = myRepository.GetModel(path);
        if (const auto* product = dynamic_cast<const CATBase_ProductModel*>(model.get())) {
            // The assembly keeps a raw pointer to the product while the local shared pointer ends
            // here, so the model must remain owned elsewhere for as long as the assembly is used.
            instance.child = &Own(std::make_shared<CATModelG_Assembly>(product->Root(), product, nullptr));
            return;
        }
    }
    // Missing (the empty name), or no product (named with its path).
    instance.child = &Own(CATModelG_Assembly::CreateEmpty(path));
}

void CATModelG_ProductStructureElementFactory::TryExternalPart(CATModelG_Instance& instance,
                                                               const CATSchema_SymbolPropertyFilePath& record)
{
    auto part = std::make_shared<CATModelG_Part>();
    Base_UTF16String path;
    if (TryExternalLink(record, path)) {
        part->name = path;
        // The cast gives null for a file that is no part; the element still exists and keeps the
        // path as its name.
        part->partModel = std::dynamic_pointer_cast<CATBase_PartModel>(myRepository.GetModel(path));
    }
    instance.child = &Own(std::move(part));
}

// Compares addresses, so only the very same object counts as a repeat, not another one of the same
// type. Callers pass a non-null target, as empty assemblies on the branch have a null specObject.
bool CATModelG_ProductStructureElementFactory::OnBranch(const CATSchema_SpecObject* object) const
{
    if (myBranch == nullptr) {
        return false;
    }
    for (const CATModelG_Assembly* assembly : *myBranch) {
        if (assembly->specObject == object) {
            return true;
        }
    }
    return false;
}

CATModelG_ProductStructureElementFactory::FileIdentity
CATModelG_ProductStructureElementFactory::IdentityOf(const Base_UTF16String& path)
{
    // Failed lookups are cached too, as an empty identity, so each path is examined once and keeps
    // its first answer for the factory's lifetime.
    if (const auto known = myIdentities.find(path); known != myIdentities.end()) {
        return known->second;
    }
    FileIdentity identity;
    struct stat status {};
    // stat follows symbolic links, so two different paths that lead to one file get the same
    // device and inode pair.
    if (path.Length() != 0 && ::stat(Base_FileSystemHelper::ToBoostPath(path).c_str(), &status) == 0) {
        identity = std::make_pair(static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino));
    }
    myIdentities.emplace(path, identity);
    return identity;
}

bool CATModelG_ProductStructureElementFactory::OnBranch(const Base_UTF16String& path)
{
    if (myBranch == nullptr) {
        return false;
    }
    const FileIdentity identity = IdentityOf(path);
    // Two empty optionals compare equal, so without this exit a path that cannot be examined would
    // match any branch document that cannot be either.
    if (!identity) {
        return false;
    }
    for (const CATModelG_Assembly* assembly : *myBranch) {
        // The documents on the branch: the product models of its assemblies.
        if (assembly->productModel != nullptr && IdentityOf(assembly->productModel->path) == identity) {
            return true;
        }
    }
    return false;
}

void CATModelG_ProductStructureElementFactory::SkipSelfReference(const CATModelG_Instance& instance,
                                                                 const Base_UTF16String& path) const
{
    const std::string name =
        instance.specObject != nullptr ? CATModelG_ProductAttributes::InstanceName(*instance.specObject, false) : "";
    CATBase_Warn("Skipped the reference of instance '" + name + "' to '" + path.ToUTF8().String() +
                 "': it contains itself.");
}

CATModelG_ProductStructureVisitor::CATModelG_ProductStructureVisitor(bool importHiddenObjects,
                                                                     CATBase_ExternalReferencesRepository& repository)
    : myFactory(repository), myImportHiddenObjects(importHiddenObjects)
{
}

CATModelG_ProductStructureVisitor::~CATModelG_ProductStructureVisitor() = default;

bool CATModelG_ProductStructureVisitor::IsHidden(const CATModelG_ProductStructureElement& element) const
{
    if (myImportHiddenObjects) {
        return false;
    }
    const auto* instance = dynamic_cast<const CATModelG_Instance*>(&element);
    if (instance == nullptr || instance->specObject == nullptr) {
        return false;
    }
    const std::optional<bool> shown = CATModelG_ProductAttributes::Visibility(*instance->specObject);
    // Only an explicit false hides an instance; one without a visibility value is shown.
    return shown.has_value() && !*shown;
}

bool CATModelG_ProductStructureVisitor::VisitEnter(CATModelG_ProductStructureElement& element)
{
    if (auto* assembly = dynamic_cast<CATModelG_Assembly*>(&element)) {
        // Only assemblies count towards the depth. With 256 on the stack, entering the 257th
        // throws before it is pushed.
        if (myAssemblies.size() >= theMaxDepth) {
            throw CATBase_Exception("Product structure is deeper than " + std::to_string(theMaxDepth) + " levels.");
        }
        // Pushed before any instance below is entered, since the factory reads the last entry as
        // that instance's parent.
        myAssemblies.push_back(assembly);
        const bool result = DoVisitEnter(element);
        // Children are created whatever DoVisitEnter answered; its result only decides whether
        // Accept walks them. Empty assemblies have no object to read components from.
        if (assembly->specObject != nullptr) {
            myFactory.CreateChildren(element);
        }
        return result;
    }
    if (dynamic_cast<CATModelG_Instance*>(&element) != nullptr) {
        if (IsHidden(element)) {
            return false;
        }
        const bool result = DoVisitEnter(element);
        myFactory.CreateChildren(element, myAssemblies);
        return result;
    }
    return DoVisitEnter(element);
}

void CATModelG_ProductStructureVisitor::VisitLeave(CATModelG_ProductStructureElement& element)
{
    // Accept calls VisitLeave even after a refused enter. Repeating the test keeps DoVisitLeave
    // from running for a hidden instance that DoVisitEnter never saw, whereas an element for which
    // DoVisitEnter itself returned false is still left.
    if (IsHidden(element)) {
        return;
    }
    DoVisitLeave(element);
    if (dynamic_cast<CATModelG_Assembly*>(&element) != nullptr && !myAssemblies.empty()) {
        myAssemblies.pop_back();
    }
}

} // namespace ferrox::internal
