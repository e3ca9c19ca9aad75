#pragma once
// UsdStage: the composed view of a root layer. Composition covers what one
// asset needs: the root layer and its sub-layers (strongest first), internal
// and external references and payloads, and the authored selections of
// variant sets. A reference or payload composes the target prim from the
// whole layer stack of the layer it names (that layer, then its sub-layers,
// strongest first); an internal one from the layer stack it was authored in.
// Opinions are taken strongest first; the list operations of references,
// children, targets, connections and API schemas compose. Inherits,
// specializes, relocates and value clips are read but not composed. An arc
// whose layer cannot be opened is skipped with a warning naming it.
// Composition is bounded by the input: at most kOpinionsPerByte opinions
// (and so composed prims) per byte of the layers read, at least
// kMinOpinionBudget and at most kMaxOpinionBudget; a stage that needs more
// is refused. Authoring (Define, Set, ...) writes to the root layer only.
#include "usdkit/Layer.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace usdkit {

// Opinions composition takes at most (each arc followed counts as one too):
// kOpinionsPerByte for every byte of the layers read, at least
// kMinOpinionBudget, never more than kMaxOpinionBudget.
inline constexpr std::size_t kOpinionsPerByte = 64;
inline constexpr std::size_t kMinOpinionBudget = std::size_t(1) << 16;
inline constexpr std::size_t kMaxOpinionBudget = std::size_t(1) << 22;

class UsdStage;
using UsdStageRefPtr = std::shared_ptr<UsdStage>;
using UsdStageWeakPtr = UsdStage*;
class UsdPrim;

class UsdTimeCode {
public:
    UsdTimeCode() = default;
    UsdTimeCode(double t) : value_(t), default_(false) {}
    static UsdTimeCode Default() { return UsdTimeCode(); }
    bool IsDefault() const { return default_; }
    double GetValue() const { return value_; }

private:
    double value_ = 0;
    bool default_ = true;
};

class SdfValueTypeName {
public:
    SdfValueTypeName() = default;
    explicit SdfValueTypeName(std::string text) : text_(std::move(text)) {}
    const std::string& GetAsToken() const { return text_; }
    // The type without its role ("texCoord2f[]" is "float2[]").
    std::string GetScalarTypeName() const;
    std::string GetBaseTypeName() const;
    bool IsArray() const { return text_.size() > 2 && text_.compare(text_.size() - 2, 2, "[]") == 0; }
    explicit operator bool() const { return !text_.empty(); }
    friend bool operator==(const SdfValueTypeName& a, const SdfValueTypeName& b) = default;

private:
    std::string text_;
};

struct SdfValueTypeNamesType {
    SdfValueTypeName Bool{"bool"}, Int{"int"}, Float{"float"}, Double{"double"}, Float2{"float2"}, Float3{"float3"},
        Float4{"float4"}, Double3{"double3"}, Quatf{"quatf"}, Color3f{"color3f"}, Token{"token"}, String{"string"},
        Asset{"asset"}, Matrix4d{"matrix4d"}, IntArray{"int[]"}, FloatArray{"float[]"}, Float2Array{"float2[]"},
        Float3Array{"float3[]"}, TokenArray{"token[]"}, Point3fArray{"point3f[]"}, Normal3fArray{"normal3f[]"},
        TexCoord2fArray{"texCoord2f[]"}, Color3fArray{"color3f[]"}, Vector3f{"vector3f"}, Float3ArrayQ{"float3[]"},
        QuatfArray{"quatf[]"}, Half3Array{"half3[]"}, Matrix4dArray{"matrix4d[]"}, Double3Vector{"double3"};
};
extern const SdfValueTypeNamesType* const SdfValueTypeNames;

// The value type name a C++ type reads as ("float3[]" for VtArray<GfVec3f>).
template <typename T>
const char* valueTypeNameOf() { return ""; }
template <> inline const char* valueTypeNameOf<bool>() { return "bool"; }
template <> inline const char* valueTypeNameOf<int>() { return "int"; }
template <> inline const char* valueTypeNameOf<float>() { return "float"; }
template <> inline const char* valueTypeNameOf<double>() { return "double"; }
template <> inline const char* valueTypeNameOf<TfToken>() { return "token"; }
template <> inline const char* valueTypeNameOf<std::string>() { return "string"; }
template <> inline const char* valueTypeNameOf<SdfAssetPath>() { return "asset"; }
template <> inline const char* valueTypeNameOf<GfVec2f>() { return "float2"; }
template <> inline const char* valueTypeNameOf<GfVec3f>() { return "float3"; }
template <> inline const char* valueTypeNameOf<GfVec4f>() { return "float4"; }
template <> inline const char* valueTypeNameOf<GfVec2d>() { return "double2"; }
template <> inline const char* valueTypeNameOf<GfVec3d>() { return "double3"; }
template <> inline const char* valueTypeNameOf<GfQuatf>() { return "quatf"; }
template <> inline const char* valueTypeNameOf<GfQuatd>() { return "quatd"; }
template <> inline const char* valueTypeNameOf<GfMatrix4d>() { return "matrix4d"; }
template <> inline const char* valueTypeNameOf<VtArray<int>>() { return "int[]"; }
template <> inline const char* valueTypeNameOf<VtArray<float>>() { return "float[]"; }
template <> inline const char* valueTypeNameOf<VtArray<double>>() { return "double[]"; }
template <> inline const char* valueTypeNameOf<VtArray<TfToken>>() { return "token[]"; }
template <> inline const char* valueTypeNameOf<VtArray<std::string>>() { return "string[]"; }
template <> inline const char* valueTypeNameOf<VtArray<SdfAssetPath>>() { return "asset[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfVec2f>>() { return "float2[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfVec3f>>() { return "float3[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfVec4f>>() { return "float4[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfVec2d>>() { return "double2[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfVec3d>>() { return "double3[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfQuatf>>() { return "quatf[]"; }
template <> inline const char* valueTypeNameOf<VtArray<GfMatrix4d>>() { return "matrix4d[]"; }

class UsdAttribute {
public:
    UsdAttribute() = default;
    UsdAttribute(const UsdStage* stage, std::size_t prim, std::string name) : stage_(stage), prim_(prim), name_(std::move(name)) {}

    // Valid when some layer of the prim has a spec for it.
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    const std::string& GetName() const { return name_; }
    SdfPath GetPath() const;
    SdfValueTypeName GetTypeName() const;
    bool HasAuthoredValue() const;
    // The value at the time (interpolated between samples for floating-point
    // types, spherically for quaternions); default time reads the default,
    // or the first sample when there is none. False when there is no value or
    // its type is not T.
    template <typename T>
    bool Get(T* out, UsdTimeCode time = UsdTimeCode::Default()) const {
        VtValue scratch;
        const VtValue* v = resolveRef(time, scratch);
        if (!v) return false;
        if (!typeMatches(valueTypeNameOf<T>())) return false;
        return v->Get(*out);
    }
    // The components of an array value of Element appended to out as Out
    // values, as Get of a VtArray<Element> and a converting copy would give
    // them, in one pass. False, with out unchanged, where that Get fails.
    template <typename Element, typename Out>
    bool AppendComponents(std::vector<Out>& out, UsdTimeCode time = UsdTimeCode::Default()) const {
        VtValue scratch;
        const VtValue* v = resolveRef(time, scratch);
        if (!v) return false;
        if (!typeMatches(valueTypeNameOf<VtArray<Element>>())) return false;
        return v->appendComponents<Element>(out);
    }
    // The value without a type check.
    bool GetValue(VtValue& out, UsdTimeCode time = UsdTimeCode::Default()) const { return resolve(out, time); }
    // How many numbers the value holds (a point3f[] of n points holds 3n),
    // without copying them; 0 when it holds none.
    std::size_t GetNumberCount(UsdTimeCode time = UsdTimeCode::Default()) const;
    template <typename T>
    bool Set(const T& value, UsdTimeCode time = UsdTimeCode::Default()) const {
        return setValue(makeValue(value), time);
    }
    bool setValue(VtValue value, UsdTimeCode time) const;
    std::size_t GetNumTimeSamples() const;
    std::vector<double> GetTimeSamples() const;
    // Connected source attribute paths (composed, in stage namespace).
    std::vector<SdfPath> GetConnections() const;
    bool SetConnections(const std::vector<SdfPath>& sources) const;
    // A metadata field of the strongest spec that has it.
    const VtValue* GetMetadata(const std::string& key) const;
    bool SetMetadata(const std::string& key, VtValue value) const;
    UsdPrim GetPrim() const;
    // The path of the layer whose opinion gives the default value (the one
    // an asset path of that value is relative to); "" when there is none.
    std::string GetValueLayerPath() const;

private:
    bool resolve(VtValue& out, UsdTimeCode time) const;
    // The resolved value in place: the stored value, or scratch when it is
    // interpolated; null when there is none.
    const VtValue* resolveRef(UsdTimeCode time, VtValue& scratch) const;
    bool typeMatches(const char* wanted) const;
    const UsdStage* stage_ = nullptr;
    std::size_t prim_ = 0;
    std::string name_;
};

class UsdRelationship {
public:
    UsdRelationship() = default;
    UsdRelationship(const UsdStage* stage, std::size_t prim, std::string name) : stage_(stage), prim_(prim), name_(std::move(name)) {}
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    const std::string& GetName() const { return name_; }
    bool GetTargets(std::vector<SdfPath>* targets) const;
    bool SetTargets(const std::vector<SdfPath>& targets) const;
    const VtValue* GetMetadata(const std::string& key) const;

private:
    const UsdStage* stage_ = nullptr;
    std::size_t prim_ = 0;
    std::string name_;
};

class UsdReferences {
public:
    UsdReferences(const UsdStage* stage, std::size_t prim) : stage_(stage), prim_(prim) {}
    bool AddInternalReference(const SdfPath& primPath) const;
    bool AddReference(const std::string& assetPath, const SdfPath& primPath = SdfPath()) const;

private:
    const UsdStage* stage_;
    std::size_t prim_;
};

class UsdPrim {
public:
    UsdPrim() = default;
    UsdPrim(const UsdStage* stage, std::size_t index) : stage_(stage), index_(index) {}

    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    bool IsPseudoRoot() const;
    const SdfPath& GetPath() const;
    std::string GetName() const;
    TfToken GetTypeName() const;
    bool IsActive() const;
    bool IsDefined() const;
    bool IsAbstract() const;
    bool IsInstanceable() const;
    bool IsLoaded() const { return IsValid(); }
    // True when the prim's type is typeName or derives from it.
    bool IsA(const std::string& typeName) const;
    template <typename Schema>
    bool IsA() const { return IsA(Schema::schemaTypeName()); }
    bool HasAPI(const std::string& apiName) const;
    UsdPrim GetParent() const;
    // Children by the default predicate: active, loaded, defined, not
    // abstract; an instanceable prim shows none.
    std::vector<UsdPrim> GetChildren() const;
    std::vector<UsdPrim> GetAllChildren() const;
    UsdAttribute GetAttribute(const std::string& name) const;
    UsdRelationship GetRelationship(const std::string& name) const;
    bool HasAttribute(const std::string& name) const { return GetAttribute(name).IsValid(); }
    std::vector<std::string> GetPropertyNames() const;
    UsdAttribute CreateAttribute(const std::string& name, const SdfValueTypeName& typeName, bool custom = false,
                                 bool uniform = false) const;
    UsdRelationship CreateRelationship(const std::string& name, bool custom = false) const;
    UsdReferences GetReferences() const { return UsdReferences(stage_, index_); }
    bool SetActive(bool active) const;
    bool ApplyAPI(const std::string& apiName) const;
    bool SetMetadata(const std::string& key, VtValue value) const;
    UsdStageWeakPtr GetStage() const { return const_cast<UsdStage*>(stage_); }
    std::size_t index() const { return index_; }
    friend bool operator==(const UsdPrim& a, const UsdPrim& b) { return a.stage_ == b.stage_ && a.index_ == b.index_; }

private:
    const UsdStage* stage_ = nullptr;
    std::size_t index_ = SIZE_MAX;
};

class UsdStage {
public:
    enum InitialLoadSet { LoadAll, LoadNone };

    // Composes the stage of the root layer. Null, with the reason reported
    // as an error, when the composition needs more opinions than its bound.
    static UsdStageRefPtr Open(const SdfLayerRefPtr& rootLayer, InitialLoadSet load = LoadAll);
    static UsdStageRefPtr Open(const std::string& path, InitialLoadSet load = LoadAll);
    static UsdStageRefPtr CreateInMemory();

    UsdPrim GetPseudoRoot() const { return UsdPrim(this, 0); }
    UsdPrim GetPrimAtPath(const SdfPath& path) const;
    UsdPrim GetDefaultPrim() const;
    SdfLayerRefPtr GetRootLayer() const { return layers_.front(); }

    double GetStartTimeCode() const;
    double GetEndTimeCode() const;
    double GetFramesPerSecond() const;
    double GetTimeCodesPerSecond() const;
    void SetStartTimeCode(double t);
    void SetEndTimeCode(double t);
    void SetFramesPerSecond(double fps);
    void SetTimeCodesPerSecond(double tps);
    bool SetDefaultPrim(const UsdPrim& prim);
    // A metadata field of the root layer.
    const VtValue* GetLayerMetadata(const std::string& key) const;
    void SetLayerMetadata(const std::string& key, VtValue value);

    // Authoring on the root layer; missing ancestors are defined untyped.
    UsdPrim DefinePrim(const SdfPath& path, const std::string& typeName = "");
    UsdPrim OverridePrim(const SdfPath& path);

    // The composition's internals, for the prims, attributes and relationships.
    struct Source {
        SdfLayer* layer = nullptr;
        SdfPath path;       // spec path in the layer
        SdfPath sourceRoot; // paths under it map to stageRoot
        SdfPath stageRoot;
        // The layer stack the opinion comes from, for internal references.
        const std::vector<SdfLayer*>* stack = nullptr;
        SdfPath toStage(const SdfPath& p) const { return p.ReplacePrefix(sourceRoot, stageRoot); }
    };
    struct PrimData {
        SdfPath path;
        std::size_t parent = SIZE_MAX;
        std::vector<std::size_t> children;
        std::vector<Source> sources; // strongest first
    };
    const PrimData& prim(std::size_t i) const { return prims_[i]; }
    // Strongest-first field lookup over the prim's sources.
    const VtValue* primField(std::size_t prim, const std::string& key) const;
    const VtValue* propertyField(std::size_t prim, const std::string& name, const std::string& key, const Source** from = nullptr) const;
    SdfSpec* rootPropertySpec(std::size_t prim, const std::string& name, SdfSpecType type) const;
    SdfSpec* rootPrimSpec(std::size_t prim) const;

private:
    friend class UsdPrim;
    void compose();
    void composeChildren(std::size_t prim, int depth);
    // `stronger` holds the opinions of the prim that are stronger than base
    // (those of the prims whose arcs lead here, strongest first): a variant
    // selection is the strongest one among them and the expansion's own.
    std::vector<Source> expandArcs(std::vector<Source> base, const SdfPath& stagePath, int depth, std::set<std::string>& active,
                                   const std::vector<const std::vector<Source>*>& stronger = {});
    // The layer an asset path of `from` names, opened once per stage; null,
    // with the reason in error, when it cannot be opened.
    SdfLayer* openReferencedLayer(const SdfLayer& from, const std::string& assetPath, std::string& error);
    // The layer stack of a layer: the layer, then its sub-layers depth
    // first, each once; sub-layers that cannot be opened are skipped with a
    // warning.
    const std::vector<SdfLayer*>& layerStack(SdfLayer* root);
    // Takes one unit of the composition's bound, or throws BudgetExceeded.
    void spendBudget(const SdfPath& stagePath);
    std::size_t addPrimData(const SdfPath& path, std::size_t parent, std::vector<Source> sources);

    std::vector<SdfLayerRefPtr> layers_;                    // root and sub-layers, strongest first
    std::map<std::string, SdfLayerRefPtr> referencedLayers_; // by resolved path
    std::vector<PrimData> prims_;
    std::map<SdfPath, std::size_t> index_;
    bool warnedUncomposedArcs_ = false;
    std::map<const SdfLayer*, std::unique_ptr<std::vector<SdfLayer*>>> stacks_;
    std::set<std::string> unopenedLayers_; // warned once each
    std::size_t bytesRead_ = 0;            // of the layers composed so far
    std::size_t spent_ = 0;
};

// A list-operation field composed over sources, weakest first.
std::vector<VtValue> composeListOp(const std::vector<const VtValue*>& strongestFirst);

} // namespace usdkit
