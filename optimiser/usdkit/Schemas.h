#pragma once
// Typed views over prims. A schema object holds a prim and is valid when the
// prim is valid and of the schema's type (or derives from it); Define authors
// a prim of the type on the root layer, Get looks one up by path.
#include "usdkit/Stage.h"

namespace usdkit {

// Whether prim type primType is schemaType or derives from it.
bool schemaIsA(const std::string& primType, const std::string& schemaType);

class UsdSchemaBase {
public:
    UsdSchemaBase() = default;
    explicit UsdSchemaBase(const UsdPrim& prim) : prim_(prim) {}
    const UsdPrim& GetPrim() const { return prim_; }
    SdfPath GetPath() const { return prim_.GetPath(); }

protected:
    UsdPrim prim_;
};

// Schemas of one type name: Get, Define and validity.
template <typename Derived>
class UsdTypedSchema : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    explicit operator bool() const { return prim_.IsValid() && prim_.IsA(Derived::schemaTypeName()); }
    static Derived Get(const UsdStageWeakPtr& stage, const SdfPath& path) {
        return stage ? Derived(stage->GetPrimAtPath(path)) : Derived();
    }
    static Derived Define(const UsdStageWeakPtr& stage, const SdfPath& path) {
        if (!stage || !Derived::concrete()) return Derived();
        return Derived(stage->DefinePrim(path, Derived::schemaTypeName()));
    }
    static Derived Define(const UsdStageRefPtr& stage, const SdfPath& path) { return Define(stage.get(), path); }
};

} // namespace usdkit
