/*
 * Declares thin value types over prims and attributes for building and reading shading networks.
 * Inputs and outputs each wrap one attribute; shaders and materials hand them out and convert to
 * the connectable type, so either can be named as the source of a connection. A network is built
 * by creating a shader's inputs and outputs, connecting a material's surface output to one of
 * them, and binding the material to geometry. Reading goes the other way, from the bound material
 * to its surface source.
 */
#pragma once
// The shading schemas: materials, shaders, their inputs and outputs, and
// material bindings.
#include "usdkit/GeomSchemas.h"

namespace usdkit {

// Each token is built once by its member initialiser, so code that compares tokens needs one
// shared instance instead of making them anew at each use.
struct UsdShadeTokensType {
    TfToken allPurpose{""};
    TfToken universalRenderContext{""};
    TfToken surface{"surface"};
    TfToken strongerThanDescendants{"strongerThanDescendants"};
    TfToken weakerThanDescendants{"weakerThanDescendants"};
    TfToken materialBind{"materialBind"};
};
// Neither the pointer nor the tokens can be changed through this name. It is defined in another
// source file, so static initialisers elsewhere cannot count on the tokens being constructed
// already.
extern const UsdShadeTokensType* const UsdShadeTokens;

enum class UsdShadeAttributeType { Invalid, Input, Output };

// Declared ahead because the class below returns both by value. An incomplete return type is
// enough for a declaration, but the bodies of GetInput and GetOutput cannot move into that class.
class UsdShadeOutput;
class UsdShadeInput;

class UsdShadeConnectableAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    // Looks at the prim's validity alone, not at its type, so a true result does not mean the prim
    // is a shader or material.
    explicit operator bool() const { return prim_.IsValid(); }
    UsdShadeInput GetInput(const TfToken& name) const;
    UsdShadeOutput GetOutput(const TfToken& name) const;
};

class UsdShadeInput {
public:
    UsdShadeInput() = default;
    // Takes the attribute as it is, with no check of its name or namespace.
    explicit UsdShadeInput(const UsdAttribute& attribute) : attr_(attribute) {}
    explicit operator bool() const { return attr_.IsValid(); }
    const UsdAttribute& GetAttr() const { return attr_; }
    template <typename T>
    bool Get(T* out, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(out, time); }
    // Can be const because the object is only a handle: const fixes which attribute it refers to,
    // not the value stored there.
    template <typename T>
    bool Set(const T& value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Set(value, time); }
    // The first connected source: its prim, output or input name and kind.
    bool GetConnectedSource(UsdShadeConnectableAPI* source, TfToken* sourceName, UsdShadeAttributeType* sourceType) const;
    bool ConnectToSource(const UsdShadeOutput& output) const;
    // Names the source by prim, name and kind, with an output as the default. To read from another
    // prim's input, pass Input explicitly.
    bool ConnectToSource(const UsdShadeConnectableAPI& source, const TfToken& name,
                         UsdShadeAttributeType type = UsdShadeAttributeType::Output) const;

private:
    UsdAttribute attr_;
};

// An output can itself have a source, which is how a material's surface output passes on the
// output of a shader.
class UsdShadeOutput {
public:
    UsdShadeOutput() = default;
    explicit UsdShadeOutput(const UsdAttribute& attribute) : attr_(attribute) {}
    explicit operator bool() const { return attr_.IsValid(); }
    const UsdAttribute& GetAttr() const { return attr_; }
    bool ConnectToSource(const UsdShadeOutput& source) const;
    bool ConnectToSource(const UsdShadeConnectableAPI& source, const TfToken& name,
                         UsdShadeAttributeType type = UsdShadeAttributeType::Output) const;

private:
    UsdAttribute attr_;
};

class UsdShadeShader : public UsdTypedSchema<UsdShadeShader> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Shader"; }
    static bool concrete() { return true; }
    UsdAttribute GetIdAttr() const { return prim_.GetAttribute("info:id"); }
    UsdAttribute CreateIdAttr(const VtValue& value = VtValue()) const;
    UsdShadeInput GetInput(const TfToken& name) const;
    UsdShadeInput CreateInput(const TfToken& name, const SdfValueTypeName& type) const;
    UsdShadeOutput GetOutput(const TfToken& name) const;
    UsdShadeOutput CreateOutput(const TfToken& name, const SdfValueTypeName& type) const;
    // Implicit on purpose of use: a shader can be passed straight to ConnectToSource with a name.
    // Only the prim handle is carried over.
    operator UsdShadeConnectableAPI() const { return UsdShadeConnectableAPI(prim_); }
};

class UsdShadeMaterial : public UsdTypedSchema<UsdShadeMaterial> {
public:
    using UsdTypedSchema::UsdTypedSchema;
    static const char* schemaTypeName() { return "Material"; }
    static bool concrete() { return true; }
    // The shader connected to "outputs:surface" (following node-graph outputs),
    // for the universal render context.
    UsdShadeShader ComputeSurfaceSource(const std::vector<TfToken>& renderContexts = {TfToken()},
                                        TfToken* sourceName = nullptr, UsdShadeAttributeType* sourceType = nullptr) const;
    UsdShadeOutput CreateSurfaceOutput(const TfToken& renderContext = TfToken()) const;
    UsdShadeOutput GetSurfaceOutput(const TfToken& renderContext = TfToken()) const;
    operator UsdShadeConnectableAPI() const { return UsdShadeConnectableAPI(prim_); }
};

// Usable on any prim without being applied.
class UsdShadeMaterialBindingAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    static UsdShadeMaterialBindingAPI Apply(const UsdPrim& prim);
    // The material bound to the prim or its nearest bound ancestor; an
    // ancestor's binding marked "strongerThanDescendants" wins.
    UsdShadeMaterial ComputeBoundMaterial(const TfToken& purpose = TfToken(),
                                          UsdRelationship* bindingRel = nullptr) const;
    // The strength tokens are the two ThanDescendants ones above. With the stronger one,
    // ComputeBoundMaterial prefers this binding to those below it.
    bool Bind(const UsdShadeMaterial& material, const TfToken& strength = TfToken(),
              const TfToken& purpose = TfToken()) const;
    // Takes no material, so the subset it returns must still be bound in a separate step. With the
    // default element type the indices count faces.
    UsdGeomSubset CreateMaterialBindSubset(const TfToken& subsetName, const VtArray<int>& indices,
                                                 const TfToken& elementType = TfToken("face")) const;
};

} // namespace usdkit
