/*
 * Turns product structure elements into scene targets of the kit and reuses a target when an
 * element with the same key is met again. The visitor builds the key, looks it up in its cache,
 * calls Map on a miss and passes the target to the converter's VisitEnter, which pushes its
 * appearance and forwards to the model builder. Leaving undoes those steps, so enters and leaves
 * must pair up. Whether the branch above has an appearance changes how a part is converted, so
 * that flag goes into both the part's key and its conversion. Lengths are scaled from millimetres
 * by a factor taken from the reader parameters.
 */
#include "modelg/CATModelG_ProductStructureConverter.h"

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#include <Standard_Failure.hxx>
#include <gp_Trsf.hxx>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "kit/Algo/Algo_Transform.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_UTF16StringHash.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"
#include "modelg/CATModelG_PMITable.h"
#include "modelg/CATModelG_PartConverter.h"
#include "modelg/CATModelG_ProductAttributes.h"
#include "modelg/CATModelG_PropertyTableProvider.h"
#include "schema/CATModelG_Helper.h"
#include "schema/CATSchema_VisualProperty.h"

namespace ferrox::internal {

namespace {

namespace Attributes = CATModelG_ProductAttributes;

// Compared with the determinant of the 3x3 part, which grows with the cube of a uniform scale: a
// scale of 0.001 gives 1e-9 and passes, 0.00001 gives 1e-15 and is refused.
constexpr double theSingularDeterminant = 1e-12;

void WarnPlacement(const std::string& instanceName, const std::string& reason)
{
    CATBase_Warn("Placement of instance '" + instanceName + "' is not used: " + reason + ".");
}

// The placement stored on the first "_BagRepsList" object of `object`:
// nothing when there is none, when it is the identity or when it cannot be
// a placement (too few values, a value that is not finite, a singular
// rotation part; each with a warning). A "_Position" of another type than a
// list of reals ends the transfer.
std::optional<gp_Trsf> PlacementOf(const CATSchema_SpecObject& object, const std::string& instanceName)
{
    const auto* bags = dynamic_cast<const CATSchema_SpecAttribute*>(object.FindAttributeByName("_BagRepsList"));
    if (bags == nullptr || bags->links.empty()) {
        return std::nullopt;
    }
    // Only the first link is looked at; further ones have no effect on the placement.
    const CATSchema_SpecObject* placement = CATModelG_Helper::GetSpecObjectFromLink(bags->links.front().get());
    if (placement == nullptr) {
        return std::nullopt;
    }
    const boost::any* value = Attributes::AttributeValue(*placement, "_Position");
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* values = boost::any_cast<std::vector<double>>(value);
    if (values == nullptr) {
        throw CATBase_Exception(Attributes::MismatchText(*placement, "_Position", *value, "list of 12 reals"));
    }
    // Values after the twelfth are ignored, so a longer list is still accepted.
    if (values->size() < 12) {
        WarnPlacement(instanceName, "'_Position' holds " + std::to_string(values->size()) + " values, not 12");
        return std::nullopt;
    }
    const std::vector<double>& v = *values;
    // Checked before the determinant, so that the warning names the real cause and no infinite
    // translation gets through, which the determinant would not show.
    for (std::size_t i = 0; i < 12; ++i) {
        if (!std::isfinite(v[i])) {
            WarnPlacement(instanceName, "'_Position' holds a value that is not finite");
            return std::nullopt;
        }
    }
    // Stored by columns: values 1-3 are the first column, 10-12 the
    // translation.
    const double determinant = v[0] * (v[4] * v[8] - v[7] * v[5]) - v[3] * (v[1] * v[8] - v[7] * v[2]) +
                               v[6] * (v[1] * v[5] - v[4] * v[2]);
    // The negated comparison also refuses a NaN, which very large finite values can still produce
    // when their products overflow and are subtracted.
    if (!(std::abs(determinant) >= theSingularDeterminant)) {
        std::ostringstream reason;
        reason << "its rotation part is singular (determinant " << determinant << ")";
        WarnPlacement(instanceName, reason.str());
        return std::nullopt;
    }
    gp_Trsf transformation;
    try {
        // SetValues takes rows while the list holds columns, hence the stride of three. The list
        // 1,0,0, 0,1,0, 0,0,1, 10,20,30 gives the first row 1,0,0,10 and so a move by (10, 20,
        // 30). OpenCASCADE reports a matrix it can't use by throwing, which is turned into a
        // warning here so that one bad placement doesn't end the transfer.
        transformation.SetValues(v[0], v[3], v[6], v[9], v[1], v[4], v[7], v[10], v[2], v[5], v[8], v[11]);
    } catch (const Standard_Failure& failure) {
        WarnPlacement(instanceName, std::string("OpenCASCADE refuses it (") + failure.GetMessageString() + ")");
        return std::nullopt;
    }
    if (Algo_Transform::IsIdentity(ModelData_Transformation(transformation))) {
        return std::nullopt;
    }
    return transformation;
}

// The colour of "VPAsm": none without the property, for a value of another
// type, when its second optional value is present and 0, or without colour.
std::optional<ModelData_Color> ColourOf(const CATSchema_SpecObject& object)
{
    const auto* property = object.FindPropertyByName("VPAsm");
    if (property == nullptr) {
        return std::nullopt;
    }
    const auto* visual = boost::any_cast<CATSchema_VisualProperty>(&property->second);
    if (visual == nullptr) {
        return std::nullopt;
    }
    // Bits 16 to 23 tell whether the second value is present and bits 24 to 31 hold it. With
    // packed 0x00010000 it is present and 0, so there is no colour; with 0x01010000 it is 1, and
    // with 0 it is absent, and both let the colour through.
    const bool secondPresent = ((visual->packed >> 16) & 0xFFu) != 0;
    const std::uint32_t second = (visual->packed >> 24) & 0xFFu;
    if ((secondPresent && second == 0) || !visual->color) {
        return std::nullopt;
    }
    // Bytes are mapped from 0..255 to 0..1, so 51 becomes 0.2. The fourth component is fixed at 1
    // and not read from the property.
    ModelData_Color colour;
    colour.SetValue(0, static_cast<float>(visual->color->red) / 255.0f);
    colour.SetValue(1, static_cast<float>(visual->color->green) / 255.0f);
    colour.SetValue(2, static_cast<float>(visual->color->blue) / 255.0f);
    colour.SetValue(3, 1.0f);
    return colour;
}

// With ReadPMI a part whose PMI holds an annotation view gets a PMI table
// fed from it, in the part's length unit (scale); without, or without such
// a view, none.
void AddPMITable(const std::shared_ptr<CATBase_PartModel>& partModel, const Base_ReaderParametersImpl* parameters,
                 const Base_UTF16String& name, double scale, ModelData_Part& part)
{
    if (parameters != nullptr && parameters->readPMI) {
        CATModelG_AddPMITable(part, partModel, name, scale);
    }
}

} // namespace

// The scale is computed from myParameters because the argument has been moved from by then.
// Members are initialised in the order of their declaration, so myTarget must stay declared before
// myAppearances, and myParameters before myScale.
CATModelG_ProductStructureConverter::CATModelG_ProductStructureConverter(
    ModelData_Model& model, boost::intrusive_ptr<Base_ReaderParametersImpl> parameters,
    CATBase_ExternalReferencesRepository& repository)
    : ModelG_ModelBuilder(model), myTarget(&model.ModelImpl()), myAppearances(&myTarget->AppearanceRepository()),
      myParameters(std::move(parameters)), myRepository(repository), myScale(UnitScale(myParameters.get()))
{
}

// Gives the number that millimetres are multiplied by. A factor of 1000 gives 0.001, so 2500 mm
// become 2.5. Missing parameters and a factor that is zero, negative or not finite leave lengths
// in millimetres.
double CATModelG_ProductStructureConverter::UnitScale(const Base_ReaderParametersImpl* parameters) noexcept
{
    const double factor = parameters != nullptr ? parameters->lengthUnitFactor : 1.0;
    return std::isfinite(factor) && factor > 0.0 ? 1.0 / factor : 1.0;
}

// Creates the target for one element without descending into its children; the visitor does that.
// An element of no known kind gives a null target, which VisitEnter accepts.
CATModelG_ProductStructureConverter::Target
CATModelG_ProductStructureConverter::Map(const CATModelG_ProductStructureElement& element)
{
    if (const auto* assembly = dynamic_cast<const CATModelG_Assembly*>(&element)) {
        return ConvertAssembly(*assembly);
    }
    if (const auto* instance = dynamic_cast<const CATModelG_Instance*>(&element)) {
        return ConvertInstance(*instance);
    }
    if (const auto* part = dynamic_cast<const CATModelG_Part*>(&element)) {
        return ConvertPart(*part);
    }
    return {};
}

CATModelG_ProductStructureConverter::Target
CATModelG_ProductStructureConverter::ConvertAssembly(const CATModelG_Assembly& assembly)
{
    Target target = CreateAssembly(Base_Helper::BaseName(assembly.name));
    // The properties its product file stores about itself; a missing
    // product, which has no object, gets none.
    if (assembly.specObject != nullptr && assembly.productModel != nullptr &&
        assembly.productModel->modelProperties.HasProperties()) {
        ModelData_PropertyTable table = ModelData_PropertyTable::Create();
        table.AddProvider(boost::intrusive_ptr<ModelData_PropertyTable::Provider>(
            new CATModelG_PropertyTableProvider(assembly.productModel->modelProperties)));
        target->SceneGraphElement().AddProperties(table);
    }
    return target;
}

// An instance without a specification object still gets a target, with an empty name. The name is
// also passed on to the placement warnings.
CATModelG_ProductStructureConverter::Target
CATModelG_ProductStructureConverter::ConvertInstance(const CATModelG_Instance& instance)
{
    const std::string name =
        instance.specObject != nullptr ? Attributes::InstanceName(*instance.specObject, true) : std::string();
    Target target = CreateInstance(Base_UTF16String(name));
    if (instance.specObject != nullptr) {
        // The appearance must be set before the target reaches VisitEnter, which reads it back
        // from the scene element and pushes it for the branch below.
        if (const std::optional<ModelData_Color> colour = ColourOf(*instance.specObject)) {
            target->SceneGraphElement().SetAppearance(myAppearances->Insert(*colour));
        }
    }
    std::optional<gp_Trsf> placement;
    if (instance.contextObject != nullptr) {
        placement = PlacementOf(*instance.contextObject, name);
    }
    // The placement from the context object takes precedence; the instance's own object is asked
    // only when that gave none.
    if (!placement && instance.specObject != nullptr) {
        placement = PlacementOf(*instance.specObject, name);
    }
    // Only the translation carries a unit, so the rotation part stays as it is: with a scale of
    // 0.001, a move by 1000 becomes 1.
    if (placement) {
        // Stored in millimetres.
        placement->SetTranslationPart(placement->TranslationPart() * myScale);
        SetTransformation(target, ModelData_Transformation(*placement));
    }
    return target;
}

// Depends on the branch state at the time of the call, so it must run before the part itself is
// entered. A part without a model becomes an empty part that keeps its name and its place in the
// structure.
CATModelG_ProductStructureConverter::Target CATModelG_ProductStructureConverter::ConvertPart(const CATModelG_Part& part)
{
    const Base_UTF16String name = Base_Helper::BaseName(part.name);
    ModelData_Part kitPart = part.partModel
                                 ? DoConvertPart(part.partModel, myParameters.get(), name, myTarget, HasBranchAppearance())
                                 : ModelData_Part::Create(name);
    return Target(new ModelData_SingleElementTarget(kitPart));
}

// Geometry and PMI table get the same scale, so that annotations stay in the same unit as the
// shape they belong to.
ModelData_Part CATModelG_ProductStructureConverter::DoConvertPart(const std::shared_ptr<CATBase_PartModel>& partModel,
                                                                  const Base_ReaderParametersImpl* parameters,
                                                                  const Base_UTF16String& name,
                                                                  ModelData_Model::Impl* target,
                                                                  bool branchHasAppearance)
{
    const double scale = UnitScale(parameters);
    ModelData_Part part = CATModelG_PartConverter::Convert(partModel, name, target, branchHasAppearance, scale);
    AddPMITable(partModel, parameters, name, scale, part);
    return part;
}

// Runs for new and for reused targets alike, with isNew telling them apart. An instance registers
// its scene element as the parent for missing external references found beneath it; VisitLeave
// flushes those.
void CATModelG_ProductStructureConverter::VisitEnter(const CATModelG_ProductStructureElement& element,
                                                     const Target& target, bool isNew)
{
    const ModelData_SceneGraphElement sceneElement = target ? target->SceneGraphElement() : ModelData_SceneGraphElement();
    if (dynamic_cast<const CATModelG_Instance*>(&element) != nullptr) {
        myRepository.RegisterParentSGEForMissingExtRefs(sceneElement);
    }
    // Something is pushed even for a null target or one without appearance, because VisitLeave
    // pops unconditionally.
    myBranchAppearance.Push(target ? sceneElement.Appearance() : ModelData_Appearance());
    ModelG_ModelBuilder::VisitEnter(target, isNew);
}

void CATModelG_ProductStructureConverter::VisitLeave(const CATModelG_ProductStructureElement& element, const Target&)
{
    if (dynamic_cast<const CATModelG_Instance*>(&element) != nullptr) {
        myRepository.FlushRecordedMissingExtRefs();
    }
    myBranchAppearance.Pop();
    ModelG_ModelBuilder::VisitLeave();
}

// Mixes in each field that CATModelG_EntityToKeyConverter fills. The shifts make the result depend
// on the order of the calls, so swapping first and second normally gives another hash.
std::size_t CATModelG_ElementKeyHash::operator()(const CATModelG_ElementKey& key) const noexcept
{
    std::size_t hash = Base_UTF16StringHash()(key.name);
    const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(static_cast<std::size_t>(key.kind));
    mix(std::hash<const void*>()(key.first));
    mix(std::hash<const void*>()(key.second));
    mix(key.branchAppearance ? 1 : 0);
    return hash;
}

// Decides what is shared. Assemblies without a context object and parts are matched by name,
// internal assemblies by their two objects, and instances by their own address. Keys that hold
// addresses stay meaningful only while those objects live, so they must outlast the cache.
CATModelG_ElementKey CATModelG_EntityToKeyConverter::operator()(const CATModelG_ProductStructureElement& element,
                                                                bool branchAppearance) const
{
    CATModelG_ElementKey key;
    if (const auto* assembly = dynamic_cast<const CATModelG_Assembly*>(&element)) {
        if (assembly->contextObject != nullptr) {
            key.kind = CATModelG_ElementKey::InternalAssembly;
            key.first = assembly->specObject;
            key.second = assembly->contextObject;
        } else {
            key.kind = CATModelG_ElementKey::Assembly;
            key.name = assembly->name;
        }
    } else if (dynamic_cast<const CATModelG_Part*>(&element) != nullptr) {
        key.kind = CATModelG_ElementKey::Part;
        key.name = element.name;
        // A part named "Bolt" used under a branch with an appearance and under one without is
        // converted twice, once for each flag; further uses take one of these two results.
        key.branchAppearance = branchAppearance;
    } else {
        key.kind = CATModelG_ElementKey::Instance;
        key.first = &element;
    }
    return key;
}

CATModelG_ProductStructureVisitorWithConverter::CATModelG_ProductStructureVisitorWithConverter(
    bool importHiddenObjects, CATBase_ExternalReferencesRepository& repository,
    CATModelG_ProductStructureConverter& converter)
    : CATModelG_ProductStructureVisitor(importHiddenObjects, repository), myConverter(converter)
{
}

// The key is built before the converter's VisitEnter pushes this element's own appearance, so it
// reflects only the branch above. It is kept in myEntered because the state may differ when
// leaving. A reused target returns false to skip the children, yet its key and appearance have
// been pushed, so it needs a matching leave too.
bool CATModelG_ProductStructureVisitorWithConverter::DoVisitEnter(CATModelG_ProductStructureElement& element)
{
    CATModelG_ElementKey key = CATModelG_EntityToKeyConverter()(element, myConverter.HasBranchAppearance());
    myEntered.push_back(key);
    if (const auto cached = myCache.find(key); cached != myCache.end()) {
        myConverter.VisitEnter(element, cached->second, false);
        return false;
    }
    const Target target = myConverter.Map(element);
    // The key can be moved because myEntered already holds its own copy. A null target is cached
    // as well, so such an element isn't mapped again.
    myCache.emplace(std::move(key), target);
    myConverter.VisitEnter(element, target, true);
    return true;
}

// Takes the key from the top of myEntered instead of building it anew, which relies on elements
// being left in the reverse order of entering.
void CATModelG_ProductStructureVisitorWithConverter::DoVisitLeave(CATModelG_ProductStructureElement& element)
{
    Target target;
    if (!myEntered.empty()) {
        if (const auto cached = myCache.find(myEntered.back()); cached != myCache.end()) {
            target = cached->second;
        }
        myEntered.pop_back();
    }
    myConverter.VisitLeave(element, target);
}

} // namespace ferrox::internal
