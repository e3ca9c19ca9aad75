/*
 * Gives typed handles over stage prims and attributes, so callers read and author geometry without
 * spelling out attribute names. Each prim schema passes itself to UsdTypedSchema and supplies a
 * type name and a concrete flag; its methods go through the inherited prim_. Primvars and
 * transform operations each wrap a single attribute instead and forward reads and writes to it.
 * The handles hold no geometry of their own, so a const handle can still author values. The prim
 * schemas are not derived from one another; conversion operators rewrap the same prim where a
 * broader schema is wanted.
 */
#pragma once
// The geometry schemas: imageable and transformable prims, Xform, Scope,
// Mesh, GeomSubset, primvars and transform operations.
#include "usdkit/Schemas.h"

namespace usdkit {

// The value is the length of one scene unit in meters: 0.01 for a stage modelled in centimeters, 1
// for one in meters.
double UsdGeomGetStageMetersPerUnit(const UsdStageWeakPtr& stage);
bool UsdGeomSetStageMetersPerUnit(const UsdStageWeakPtr& stage, double metersPerUnit);
bool UsdGeomSetStageUpAxis(const UsdStageWeakPtr& stage, const TfToken& axis);

class UsdGeomPrimvar {
public:
    UsdGeomPrimvar() = default;
    explicit UsdGeomPrimvar(const UsdAttribute& attribute) : attr_(attribute) {}
    // Tests IsDefined rather than the bare validity of the attribute, which is all that
    // UsdGeomXformOp checks. Explicit, so a primvar can't slip into arithmetic or an integer
    // parameter.
    explicit operator bool() const { return IsDefined(); }
    bool IsDefined() const;
    const UsdAttribute& GetAttr() const { return attr_; }
    // The name without the "primvars:" namespace.
    std::string GetPrimvarName() const;
    SdfValueTypeName GetTypeName() const { return attr_.GetTypeName(); }
    TfToken GetInterpolation() const;
    bool SetInterpolation(const TfToken& interpolation) const;
    bool GetIndices(VtArray<int>* indices, UsdTimeCode time = UsdTimeCode::Default()) const;
    UsdAttribute GetIndicesAttr() const;
    UsdAttribute CreateIndicesAttr() const;
    // Hands back the attribute's own array, without expanding it through the indices. For an
    // indexed primvar the caller combines the two: values {a, b} with indices {0, 1, 1} stand for
    // a, b, b.
    template <typename T>
    bool Get(T* out, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(out, time); }
    template <typename T>
    bool Set(const T& value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Set(value, time); }
    // Element can't be deduced and has to be named in the call, as in
    // AppendComponents<GfVec3f>(floats); Out follows from the vector.
    template <typename Element, typename Out>
    bool AppendComponents(std::vector<Out>& out, UsdTimeCode time = UsdTimeCode::Default()) const {
        return attr_.AppendComponents<Element>(out, time);
    }

private:
    UsdAttribute attr_;
};

class UsdGeomImageable : public UsdTypedSchema<UsdGeomImageable> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Imageable"; }
    // Not concrete: Imageable is a base type in USD, which prims take on through a type such as
    // Mesh, and is not authored as a prim's own type.
    static bool concrete() { return false; }
    UsdGeomPrimvar CreatePrimvar(const TfToken& name, const SdfValueTypeName& typeName,
                                 const TfToken& interpolation = TfToken()) const;
    UsdGeomPrimvar GetPrimvar(const TfToken& name) const;
    std::vector<UsdGeomPrimvar> GetPrimvars() const;
};

class UsdGeomXformOp {
public:
    UsdGeomXformOp() = default;
    explicit UsdGeomXformOp(const UsdAttribute& attribute) : attr_(attribute) {}
    explicit operator bool() const { return attr_.IsValid(); }
    const UsdAttribute& GetAttr() const { return attr_; }
    const std::string& GetName() const { return attr_.GetName(); }
    template <typename T>
    bool Set(const T& value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Set(value, time); }
    template <typename Element, typename Out>
    bool AppendComponents(std::vector<Out>& out, UsdTimeCode time = UsdTimeCode::Default()) const {
        return attr_.AppendComponents<Element>(out, time);
    }

private:
    UsdAttribute attr_;
};

// The defaults of the Add methods differ: translate and transform use Double, orient and scale use
// Float. Float keeps about seven significant digits, so a translation of 1234567.89 would be
// stored as 1234567.875.
enum class UsdGeomXformOpPrecision { Double, Float };

class UsdGeomXformable : public UsdTypedSchema<UsdGeomXformable> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Xformable"; }
    static bool concrete() { return false; }
    // The local matrix of xformOpOrder at the time; false when an op in the
    // order is missing or has no value of its type.
    bool GetLocalTransformation(GfMatrix4d* transform, bool* resetsXformStack,
                                UsdTimeCode time = UsdTimeCode::Default()) const;
    bool TransformMightBeTimeVarying() const;
    // The suffix keeps apart two operations of one kind on the same prim, as in the USD names
    // xformOp:translate and xformOp:translate:pivot.
    UsdGeomXformOp AddTranslateOp(UsdGeomXformOpPrecision precision = UsdGeomXformOpPrecision::Double,
                                  const std::string& suffix = "") const;
    UsdGeomXformOp AddOrientOp(UsdGeomXformOpPrecision precision = UsdGeomXformOpPrecision::Float,
                               const std::string& suffix = "") const;
    UsdGeomXformOp AddScaleOp(UsdGeomXformOpPrecision precision = UsdGeomXformOpPrecision::Float,
                              const std::string& suffix = "") const;
    UsdGeomXformOp AddTransformOp(UsdGeomXformOpPrecision precision = UsdGeomXformOpPrecision::Double,
                                  const std::string& suffix = "") const;

private:
    UsdGeomXformOp addOp(const std::string& kind, const SdfValueTypeName& type, const std::string& suffix) const;
};

class UsdGeomXform : public UsdTypedSchema<UsdGeomXform> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Xform"; }
    static bool concrete() { return true; }
    // Implicit, so an Xform can be passed straight to code that takes a UsdGeomXformable. Both
    // handles then refer to the same prim, and an operation added through one belongs to the other
    // as well.
    operator UsdGeomXformable() const { return UsdGeomXformable(prim_); }
};

// Groups prims without a transform of its own, hence no conversion to UsdGeomXformable here.
class UsdGeomScope : public UsdTypedSchema<UsdGeomScope> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Scope"; }
    static bool concrete() { return true; }
};

// Faces are stored flat: faceVertexCounts {4, 3} means that the first four entries of
// faceVertexIndices form face 0 and the next three face 1. The counts must therefore add up to the
// length of the index list, and both have to be rewritten together when faces change.
class UsdGeomMesh : public UsdTypedSchema<UsdGeomMesh> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Mesh"; }
    static bool concrete() { return true; }
    UsdAttribute GetPointsAttr() const { return prim_.GetAttribute("points"); }
    UsdAttribute GetFaceVertexCountsAttr() const { return prim_.GetAttribute("faceVertexCounts"); }
    UsdAttribute GetFaceVertexIndicesAttr() const { return prim_.GetAttribute("faceVertexIndices"); }
    UsdAttribute GetNormalsAttr() const { return prim_.GetAttribute("normals"); }
    UsdAttribute GetSubdivisionSchemeAttr() const { return prim_.GetAttribute("subdivisionScheme"); }
    UsdAttribute GetDoubleSidedAttr() const { return prim_.GetAttribute("doubleSided"); }
    UsdAttribute GetExtentAttr() const { return prim_.GetAttribute("extent"); }
    UsdAttribute CreatePointsAttr() const { return prim_.CreateAttribute("points", SdfValueTypeName("point3f[]")); }
    UsdAttribute CreateFaceVertexCountsAttr() const { return prim_.CreateAttribute("faceVertexCounts", SdfValueTypeName("int[]")); }
    UsdAttribute CreateFaceVertexIndicesAttr() const { return prim_.CreateAttribute("faceVertexIndices", SdfValueTypeName("int[]")); }
    UsdAttribute CreateNormalsAttr() const { return prim_.CreateAttribute("normals", SdfValueTypeName("normal3f[]")); }
    // In USD subdivisionScheme and doubleSided are uniform, with one value for all times. Their
    // creators pass the two extra flags, while the attributes that may be animated rely on the
    // defaults.
    UsdAttribute CreateSubdivisionSchemeAttr() const {
        return prim_.CreateAttribute("subdivisionScheme", SdfValueTypeName("token"), false, true);
    }
    UsdAttribute CreateDoubleSidedAttr() const { return prim_.CreateAttribute("doubleSided", SdfValueTypeName("bool"), false, true); }
    // Holds two entries, the minimum and maximum corner of the bounds. Creating it computes
    // nothing, so whoever changes the points must write a matching extent.
    UsdAttribute CreateExtentAttr() const { return prim_.CreateAttribute("extent", SdfValueTypeName("float3[]")); }
    operator UsdGeomImageable() const { return UsdGeomImageable(prim_); }
    operator UsdGeomXformable() const { return UsdGeomXformable(prim_); }
};

// Names part of a mesh by element index: with elementType "face", indices {0, 2} select the first
// and third face.
class UsdGeomSubset : public UsdTypedSchema<UsdGeomSubset> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "GeomSubset"; }
    static bool concrete() { return true; }
    UsdAttribute GetIndicesAttr() const { return prim_.GetAttribute("indices"); }
    UsdAttribute GetElementTypeAttr() const { return prim_.GetAttribute("elementType"); }
    UsdAttribute GetFamilyNameAttr() const { return prim_.GetAttribute("familyName"); }
    // Every GeomSubset child of the prim, in child order.
    static std::vector<UsdGeomSubset> GetAllGeomSubsets(const UsdGeomImageable& geom);
};

} // namespace usdkit
