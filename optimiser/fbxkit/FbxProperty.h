#pragma once
// Object properties: the "P" entries of an object's "Properties70" over the
// defaults of its class's property template ("Definitions"). Compound names
// ("3dsMax|Parameters|base_color") form a tree that FbxPropertyHandle walks.
// Values are read with FbxProperty::Get and an EFbxType; compatible stored
// types convert (float <-> double; integer, enum and bool to a number;
// double3 to double4 with alpha 1), other combinations make the property
// invalid for that read.
#include "fbxkit/FbxMath.h"

#include <memory>
#include <string>
#include <vector>

namespace fbxkit {

class FbxObject;
class FbxAnimLayer;
class FbxAnimCurveNode;
class FbxFileTexture;

enum EFbxType { eFbxBool = 9, eFbxFloat = 11, eFbxDouble = 12, eFbxDouble3 = 14, eFbxDouble4 = 15, eFbxString = 18 };

// One level of a property tree.
struct FbxPropertyData {
    enum Kind { None, Bool, Integer, Real, Real3, Real4, Text };
    std::string name;
    std::string typeName;
    Kind kind = None;
    double numbers[4] = {0, 0, 0, 0};
    std::string text;
    FbxPropertyData* parent = nullptr;
    std::vector<std::unique_ptr<FbxPropertyData>> children;
    // Objects connected to this property ("OP"), in connection order.
    std::vector<FbxObject*> sources;

    // The child of that name, made when missing.
    FbxPropertyData& child(const std::string& childName);
    // The "|"-separated path below this level, or null.
    FbxPropertyData* find(const std::string& path, bool caseSensitive) const;
    // The full "|"-separated name from the object's root.
    std::string fullName() const;
};

class FbxPropertyHandle {
public:
    FbxPropertyHandle() = default;
    explicit FbxPropertyHandle(FbxPropertyData* data) : data_(data) {}
    bool Valid() const { return data_ != nullptr; }
    // A child (or "|" path below this level), invalid when missing.
    FbxPropertyHandle Find(const char* name, bool caseSensitive) const;
    // Depth-first walk of the levels below this one.
    FbxPropertyHandle GetFirstDescendent() const;
    FbxPropertyHandle GetNextDescendent(const FbxPropertyHandle& current) const;
    std::string GetName() const { return data_ ? data_->name : std::string(); }
    FbxPropertyData* data() const { return data_; }

private:
    FbxPropertyData* data_ = nullptr;
};

// Source filters of GetSrcObjectCount / GetSrcObject.
struct FbxCriteria {
    bool (*accepts)(const FbxObject*) = nullptr;
    template <typename T>
    static FbxCriteria ObjectType() {
        return FbxCriteria{[](const FbxObject* o) { return dynamic_cast<const T*>(o) != nullptr; }};
    }
};

class FbxProperty {
public:
    FbxProperty() = default;
    FbxProperty(FbxObject* owner, FbxPropertyData* data) : owner_(owner), data_(data) {}
    FbxProperty(FbxObject* owner, const FbxPropertyHandle& handle) : owner_(owner), data_(handle.data()) {}

    bool IsValid() const { return data_ != nullptr; }
    std::string GetName() const { return data_ ? data_->name : std::string(); }
    FbxPropertyHandle handle() const { return FbxPropertyHandle(data_); }
    FbxObject* GetFbxObject() const { return owner_; }
    // A child property by name (or "|" path), invalid when missing.
    FbxProperty Find(const char* name, bool caseSensitive) const;

    // The value as the type asked for; false (out unchanged) when the
    // property is invalid or its stored type does not convert.
    bool Get(EFbxType type, void* out) const;
    bool Get(bool& out) const { return Get(eFbxBool, &out); }
    bool Get(float& out) const { return Get(eFbxFloat, &out); }
    bool Get(double& out) const { return Get(eFbxDouble, &out); }
    bool Get(FbxDouble3& out) const { return Get(eFbxDouble3, &out); }
    bool Get(FbxDouble4& out) const { return Get(eFbxDouble4, &out); }
    bool Get(std::string& out) const { return Get(eFbxString, &out); }
    // A colour (double4, or double3 with alpha 1) that is also IsValid.
    bool Get(FbxColor& out) const;

    // Objects connected to the property.
    int GetSrcObjectCount() const;
    int GetSrcObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index) const;
    template <typename T>
    int GetSrcObjectCount() const { return GetSrcObjectCount(FbxCriteria::ObjectType<T>()); }
    template <typename T>
    T* GetSrcObject(int index) const {
        return static_cast<T*>(GetSrcObject(FbxCriteria::ObjectType<T>(), index));
    }
    // The curve node of the layer connected to this property, or null; none
    // is created.
    FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer) const;

private:
    FbxObject* owner_ = nullptr;
    FbxPropertyData* data_ = nullptr;
};

} // namespace fbxkit
