/*
 * Reads and authors shading networks as plain attributes, relationships and connections on prims.
 * Inputs and outputs are attributes named under 'inputs:' and 'outputs:', and callers pass and
 * receive names without that prefix. Connecting writes a single source path; a material's surface
 * shader is found by following such paths, and the material of a prim by searching the prim and
 * its ancestors for binding relationships. Lookups that find nothing return an invalid object or
 * false.
 */
#include "usdkit/ShadeSchemas.h"

namespace usdkit {
namespace {

const UsdShadeTokensType kShadeTokens;

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

bool connect(const UsdAttribute& attr, const SdfPath& source) {
    return attr.SetConnections({source});
}

} // namespace

const UsdShadeTokensType* const UsdShadeTokens = &kShadeTokens;

UsdShadeInput UsdShadeConnectableAPI::GetInput(const TfToken& name) const {
    return UsdShadeInput(prim_.GetAttribute("inputs:" + name.GetString()));
}

UsdShadeOutput UsdShadeConnectableAPI::GetOutput(const TfToken& name) const {
    return UsdShadeOutput(prim_.GetAttribute("outputs:" + name.GetString()));
}

// Follows the first connection only. It must name an 'inputs:' or 'outputs:' property on a prim
// that exists, otherwise the result is false. The out parameters may be null and are written only
// on success, so a caller's values survive a failure.
bool UsdShadeInput::GetConnectedSource(UsdShadeConnectableAPI* source, TfToken* sourceName,
                                       UsdShadeAttributeType* sourceType) const {
    std::vector<SdfPath> connections = attr_.GetConnections();
    if (connections.empty()) return false;
    const SdfPath& c = connections.front();
    if (!c.IsPropertyPath()) return false;
    // A non-empty connection list implies a valid prim, and so a stage to look in.
    UsdStageWeakPtr stage = attr_.GetPrim().GetStage();
    UsdPrim prim = stage->GetPrimAtPath(c.GetPrimPath());
    if (!prim.IsValid()) return false;
    std::string name = c.GetName();
    UsdShadeAttributeType type = UsdShadeAttributeType::Invalid;
    if (startsWith(name, "outputs:")) {
        type = UsdShadeAttributeType::Output;
        // 'outputs:' is 8 characters long, so 'outputs:rgb' becomes 'rgb'; 'inputs:' below is 7.
        name = name.substr(8);
    } else if (startsWith(name, "inputs:")) {
        type = UsdShadeAttributeType::Input;
        name = name.substr(7);
    } else {
        return false;
    }
    if (source) *source = UsdShadeConnectableAPI(prim);
    if (sourceName) *sourceName = TfToken(name);
    if (sourceType) *sourceType = type;
    return true;
}

bool UsdShadeInput::ConnectToSource(const UsdShadeOutput& output) const {
    return connect(attr_, output.GetAttr().GetPath());
}

bool UsdShadeInput::ConnectToSource(const UsdShadeConnectableAPI& source, const TfToken& name,
                                    UsdShadeAttributeType type) const {
    // Any type other than Input, Invalid included, is taken as an output.
    std::string prefix = type == UsdShadeAttributeType::Input ? "inputs:" : "outputs:";
    return connect(attr_, source.GetPath().AppendProperty(prefix + name.GetString()));
}

bool UsdShadeOutput::ConnectToSource(const UsdShadeOutput& source) const {
    return connect(attr_, source.GetAttr().GetPath());
}

bool UsdShadeOutput::ConnectToSource(const UsdShadeConnectableAPI& source, const TfToken& name,
                                     UsdShadeAttributeType type) const {
    std::string prefix = type == UsdShadeAttributeType::Input ? "inputs:" : "outputs:";
    return connect(attr_, source.GetPath().AppendProperty(prefix + name.GetString()));
}

UsdAttribute UsdShadeShader::CreateIdAttr(const VtValue& value) const {
    UsdAttribute attr = prim_.CreateAttribute("info:id", SdfValueTypeName("token"), false, true);
    // An empty value declares the attribute and leaves any id already set untouched.
    if (!value.IsEmpty()) attr.setValue(value, UsdTimeCode::Default());
    return attr;
}

UsdShadeInput UsdShadeShader::GetInput(const TfToken& name) const {
    return UsdShadeInput(prim_.GetAttribute("inputs:" + name.GetString()));
}

UsdShadeInput UsdShadeShader::CreateInput(const TfToken& name, const SdfValueTypeName& type) const {
    return UsdShadeInput(prim_.CreateAttribute("inputs:" + name.GetString(), type));
}

UsdShadeOutput UsdShadeShader::GetOutput(const TfToken& name) const {
    return UsdShadeOutput(prim_.GetAttribute("outputs:" + name.GetString()));
}

UsdShadeOutput UsdShadeShader::CreateOutput(const TfToken& name, const SdfValueTypeName& type) const {
    return UsdShadeOutput(prim_.CreateAttribute("outputs:" + name.GetString(), type));
}

UsdShadeOutput UsdShadeMaterial::GetSurfaceOutput(const TfToken& renderContext) const {
    // 'mtlx' gives 'outputs:mtlx:surface', no context gives 'outputs:surface'. CreateSurfaceOutput
    // builds the same name and has to stay in step.
    std::string name = renderContext.IsEmpty() ? "outputs:surface" : "outputs:" + renderContext.GetString() + ":surface";
    return UsdShadeOutput(prim_.GetAttribute(name));
}

UsdShadeOutput UsdShadeMaterial::CreateSurfaceOutput(const TfToken& renderContext) const {
    std::string name = renderContext.IsEmpty() ? "outputs:surface" : "outputs:" + renderContext.GetString() + ":surface";
    return UsdShadeOutput(prim_.CreateAttribute(name, SdfValueTypeName("token")));
}

// Tries the contexts in the order given and returns the first shader reached, so list the
// preferred one first. Out parameters are written only when a shader is found; an empty list of
// contexts finds none.
UsdShadeShader UsdShadeMaterial::ComputeSurfaceSource(const std::vector<TfToken>& renderContexts, TfToken* sourceName,
                                                      UsdShadeAttributeType* sourceType) const {
    if (!*this) return UsdShadeShader();
    for (const auto& context : renderContexts) {
        UsdAttribute attr = GetSurfaceOutput(context).GetAttr();
        // Follow outputs of node graphs up to a bounded number of hops.
        for (int hop = 0; hop < 32 && attr.IsValid(); ++hop) {
            std::vector<SdfPath> connections = attr.GetConnections();
            // Leaving this loop gives up on the current context only; the next one is still tried.
            if (connections.empty() || !connections.front().IsPropertyPath()) break;
            const SdfPath& c = connections.front();
            UsdPrim prim = prim_.GetStage()->GetPrimAtPath(c.GetPrimPath());
            if (!prim.IsValid()) break;
            if (prim.IsA("Shader")) {
                std::string name = c.GetName();
                if (sourceName) *sourceName = TfToken(startsWith(name, "outputs:") ? name.substr(8) : name);
                if (sourceType) *sourceType = UsdShadeAttributeType::Output;
                return UsdShadeShader(prim);
            }
            // A prim that is not a shader passes the search on through its property of the same
            // name, as a node graph's output does. The hop limit ends a chain that loops back on
            // itself.
            attr = prim.GetAttribute(c.GetName());
        }
    }
    return UsdShadeShader();
}

UsdShadeMaterialBindingAPI UsdShadeMaterialBindingAPI::Apply(const UsdPrim& prim) {
    prim.ApplyAPI("MaterialBindingAPI");
    return UsdShadeMaterialBindingAPI(prim);
}

// The walk goes from the prim up to the root. The nearest binding wins unless one further up says
// strongerThanDescendants, and of several such the topmost wins: with '/A' bound that way to M1
// and '/A/B' to M2, '/A/B' gets M1. Only the relationship of the given purpose is read, without
// falling back to the general one.
UsdShadeMaterial UsdShadeMaterialBindingAPI::ComputeBoundMaterial(const TfToken& purpose, UsdRelationship* bindingRel) const {
    std::string relName = purpose.IsEmpty() ? "material:binding" : "material:binding:" + purpose.GetString();
    SdfPath bound;
    UsdRelationship boundRel;
    for (UsdPrim p = prim_; p.IsValid() && !p.IsPseudoRoot(); p = p.GetParent()) {
        UsdRelationship rel = p.GetRelationship(relName);
        if (!rel.IsValid()) continue;
        std::vector<SdfPath> targets;
        rel.GetTargets(&targets);
        // A relationship without targets does not count as a binding, so the search goes on
        // upwards.
        if (targets.empty()) continue;
        bool stronger = false;
        if (const VtValue* strength = rel.GetMetadata("bindMaterialAs"))
            stronger = strength->text == UsdShadeTokens->strongerThanDescendants.GetString();
        if (bound.IsEmpty() || stronger) {
            bound = targets.front();
            boundRel = rel;
        }
    }
    if (bound.IsEmpty()) return UsdShadeMaterial();
    UsdShadeMaterial material(prim_.GetStage()->GetPrimAtPath(bound));
    // If the winning target is not a material, the result is invalid; the weaker bindings passed
    // over are not tried.
    if (!material) return UsdShadeMaterial();
    if (bindingRel) *bindingRel = boundRel;
    return material;
}

bool UsdShadeMaterialBindingAPI::Bind(const UsdShadeMaterial& material, const TfToken& strength, const TfToken& purpose) const {
    if (!prim_.IsValid() || !material) return false;
    prim_.ApplyAPI("MaterialBindingAPI");
    std::string relName = purpose.IsEmpty() ? "material:binding" : "material:binding:" + purpose.GetString();
    UsdRelationship rel = prim_.CreateRelationship(relName);
    rel.SetTargets({material.GetPath()});
    // An empty strength writes nothing, so a strength set by an earlier Bind stays in force.
    if (!strength.IsEmpty()) {
        if (SdfSpec* spec = prim_.GetStage()->rootPropertySpec(prim_.index(), relName, SdfSpecType::Relationship))
            spec->set("bindMaterialAs", VtValue::makeText(VtValue::Kind::String, strength.GetString()));
    }
    return true;
}

// Defines the subset as a child of the bound prim and fills in which elements it covers. If Define
// fails, the invalid subset goes back before any attribute is written.
UsdGeomSubset UsdShadeMaterialBindingAPI::CreateMaterialBindSubset(const TfToken& subsetName, const VtArray<int>& indices,
                                                                   const TfToken& elementType) const {
    UsdGeomSubset subset = UsdGeomSubset::Define(prim_.GetStage(), prim_.GetPath().AppendChild(subsetName.GetString()));
    if (!subset) return subset;
    UsdPrim p = subset.GetPrim();
    p.CreateAttribute("elementType", SdfValueTypeName("token"), false, true).Set(elementType);
    p.CreateAttribute("familyName", SdfValueTypeName("token"), false, true).Set(UsdShadeTokens->materialBind);
    p.CreateAttribute("indices", SdfValueTypeName("int[]")).Set(indices);
    // The family's type on the geometry: faces lie in at most one subset.
    prim_.CreateAttribute("subsetFamily:materialBind:familyType", SdfValueTypeName("token"), false, true)
        .Set(TfToken("nonOverlapping"));
    return subset;
}

} // namespace usdkit
