/*
 * Declares the prim types for skeletal animation and a binding helper that ties geometry to them.
 * Skeletons and animations create their attributes with fixed names and value types, while the
 * helper writes joint influences as primvars and links a prim to its skeleton and animation
 * through relationships. The arrays only make sense together, as each is matched to a joint list
 * or to the points by position.
 */
#pragma once
// The skeleton schemas: skeleton roots, skeletons, skeletal animations and
// the binding of skinned geometry to them.
#include "usdkit/GeomSchemas.h"

namespace usdkit {

class UsdSkelRoot : public UsdTypedSchema<UsdSkelRoot> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "SkelRoot"; }
    static bool concrete() { return true; }
};

class UsdSkelSkeleton : public UsdTypedSchema<UsdSkelSkeleton> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Skeleton"; }
    static bool concrete() { return true; }
    UsdAttribute CreateJointsAttr() const { return prim_.CreateAttribute("joints", SdfValueTypeName("token[]"), false, true); }
    // Holds one matrix per entry of the joints attribute, in the same order, so both must be
    // changed together.
    UsdAttribute CreateBindTransformsAttr() const {
        return prim_.CreateAttribute("bindTransforms", SdfValueTypeName("matrix4d[]"), false, true);
    }
    UsdAttribute CreateRestTransformsAttr() const {
        return prim_.CreateAttribute("restTransforms", SdfValueTypeName("matrix4d[]"), false, true);
    }
};

// Translations, rotations and scales run parallel to this prim's own joints list, which need not
// have the order of the skeleton's list.
class UsdSkelAnimation : public UsdTypedSchema<UsdSkelAnimation> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "SkelAnimation"; }
    static bool concrete() { return true; }
    UsdAttribute CreateJointsAttr() const { return prim_.CreateAttribute("joints", SdfValueTypeName("token[]"), false, true); }
    UsdAttribute CreateTranslationsAttr() const { return prim_.CreateAttribute("translations", SdfValueTypeName("float3[]")); }
    UsdAttribute CreateRotationsAttr() const { return prim_.CreateAttribute("rotations", SdfValueTypeName("quatf[]")); }
    UsdAttribute CreateScalesAttr() const { return prim_.CreateAttribute("scales", SdfValueTypeName("half3[]")); }
};

// Usable on any prim without being applied.
class UsdSkelBindingAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    // For example, 100 points with "vertex" interpolation and an elementSize of 4 need 400
    // indices, four in a row for each point. With constant set, one group of influences serves the
    // whole mesh.
    UsdGeomPrimvar CreateJointIndicesPrimvar(bool constant, int elementSize = -1) const {
        return createPrimvar("skel:jointIndices", "int[]", constant, elementSize);
    }
    // Pairs with the joint indices entry by entry, so both need the same interpolation and
    // elementSize.
    UsdGeomPrimvar CreateJointWeightsPrimvar(bool constant, int elementSize = -1) const {
        return createPrimvar("skel:jointWeights", "float[]", constant, elementSize);
    }
    // Creates the relationship without a target; the caller adds the skeleton's path.
    UsdRelationship CreateSkeletonRel() const { return prim_.CreateRelationship("skel:skeleton"); }
    UsdRelationship CreateAnimationSourceRel() const { return prim_.CreateRelationship("skel:animationSource"); }

private:
    UsdGeomPrimvar createPrimvar(const char* name, const char* type, bool constant, int elementSize) const {
        UsdGeomPrimvar p = UsdGeomImageable(prim_).CreatePrimvar(TfToken(name), SdfValueTypeName(type),
                                                                 TfToken(constant ? "constant" : "vertex"));
        // Zero and the default of -1 write no metadata, leaving any elementSize already authored
        // as it was.
        if (elementSize > 0) p.GetAttr().SetMetadata("elementSize", VtValue::makeNumber(elementSize, true));
        return p;
    }
};

} // namespace usdkit
