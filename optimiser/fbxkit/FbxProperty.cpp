/*
 * Builds, searches and reads trees of named properties in which each level owns its children and
 * points back at its parent. Path lookups yield handles and properties that only point into the
 * tree, with null standing for "not found", so the tree has to outlive them. The stored kind of a
 * level decides which reads succeed. Connected objects hang on the same level as the value and are
 * searched in connection order.
 */
#include "fbxkit/FbxProperty.h"
#include "fbxkit/FbxObjects.h"

#include <strings.h>

namespace fbxkit {
namespace {

bool sameName(const std::string& a, const std::string& b, bool caseSensitive) {
    // The sizes are compared first because strncasecmp looks at a.size() characters only: without
    // that check "Diffuse" would match "DiffuseColor".
    return caseSensitive ? a == b : (a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0);
}

} // namespace

FbxPropertyData& FbxPropertyData::child(const std::string& childName) {
    // The match is case-sensitive, so siblings made here may differ in case alone.
    for (auto& c : children)
        if (c->name == childName) return *c;
    auto made = std::make_unique<FbxPropertyData>();
    made->name = childName;
    made->parent = this;
    // The vector holds pointers, so a reference returned earlier stays valid when the vector
    // grows.
    children.push_back(std::move(made));
    return *children.back();
}

FbxPropertyData* FbxPropertyData::find(const std::string& path, bool caseSensitive) const {
    const std::size_t bar = path.find('|');
    const std::string head = path.substr(0, bar);
    for (const auto& c : children) {
        // The first sibling that matches the head decides the result: if the rest of the path
        // fails below it, later siblings are not tried.
        if (!sameName(c->name, head, caseSensitive)) continue;
        if (bar == std::string::npos) return c.get();
        return c->find(path.substr(bar + 1), caseSensitive);
    }
    return nullptr;
}

std::string FbxPropertyData::fullName() const {
    // The root has no parent and its name is left out: base_color under Parameters under 3dsMax
    // gives "3dsMax|Parameters|base_color".
    if (!parent || !parent->parent) return name;
    return parent->fullName() + "|" + name;
}

FbxPropertyHandle FbxPropertyHandle::Find(const char* name, bool caseSensitive) const {
    if (!data_ || !name) return {};
    return FbxPropertyHandle(data_->find(name, caseSensitive));
}

FbxPropertyHandle FbxPropertyHandle::GetFirstDescendent() const {
    if (!data_ || data_->children.empty()) return {};
    return FbxPropertyHandle(data_->children.front().get());
}

// Pre-order: first child, else the next sibling of the nearest level that has
// one, never leaving this handle's subtree.
FbxPropertyHandle FbxPropertyHandle::GetNextDescendent(const FbxPropertyHandle& current) const {
    FbxPropertyData* at = current.data();
    if (!data_ || !at) return {};
    if (!at->children.empty()) return FbxPropertyHandle(at->children.front().get());
    // Climbs until a level has a next sibling. With A(B, C) and D under the root, C is the last
    // child of A, so the climb reaches A and yields D; on a handle to A itself the climb stops
    // there and the walk ends.
    while (at && at != data_) {
        FbxPropertyData* parent = at->parent;
        if (!parent) return {};
        for (std::size_t i = 0; i + 1 < parent->children.size(); ++i)
            if (parent->children[i].get() == at) return FbxPropertyHandle(parent->children[i + 1].get());
        at = parent;
    }
    return {};
}

FbxProperty FbxProperty::Find(const char* name, bool caseSensitive) const {
    // A failed lookup further down still carries the owner, so IsValid is the test for success,
    // not GetFbxObject.
    if (!data_ || !name) return {};
    return FbxProperty(owner_, data_->find(name, caseSensitive));
}

bool FbxProperty::Get(EFbxType type, void* out) const {
    if (!data_ || !out) return false;
    const FbxPropertyData& d = *data_;
    const bool scalar = d.kind == FbxPropertyData::Bool || d.kind == FbxPropertyData::Integer ||
                        d.kind == FbxPropertyData::Real;
    switch (type) {
    case eFbxBool:
        if (!scalar) return false;
        *static_cast<bool*>(out) = d.numbers[0] != 0;
        return true;
    case eFbxFloat:
        if (!scalar) return false;
        *static_cast<float*>(out) = float(d.numbers[0]);
        return true;
    case eFbxDouble:
        if (!scalar) return false;
        *static_cast<double*>(out) = d.numbers[0];
        return true;
    case eFbxDouble3:
        if (d.kind != FbxPropertyData::Real3) return false;
        *static_cast<FbxDouble3*>(out) = FbxDouble3(d.numbers[0], d.numbers[1], d.numbers[2]);
        return true;
    case eFbxDouble4:
        // A stored Real3 has no fourth number, so 1.0 is supplied; numbers[3] would read 0.
        if (d.kind != FbxPropertyData::Real3 && d.kind != FbxPropertyData::Real4) return false;
        *static_cast<FbxDouble4*>(out) = FbxDouble4(d.numbers[0], d.numbers[1], d.numbers[2],
                                                     d.kind == FbxPropertyData::Real4 ? d.numbers[3] : 1.0);
        return true;
    case eFbxString:
        if (d.kind != FbxPropertyData::Text) return false;
        *static_cast<std::string*>(out) = d.text;
        return true;
    }
    return false;
}

bool FbxProperty::Get(FbxColor& out) const {
    // Reads into a local first, so a colour that fails IsValid leaves out untouched.
    FbxDouble4 v;
    if (!Get(v)) return false;
    const FbxColor c(v[0], v[1], v[2], v[3]);
    if (!c.IsValid()) return false;
    out = c;
    return true;
}

int FbxProperty::GetSrcObjectCount() const { return data_ ? int(data_->sources.size()) : 0; }

int FbxProperty::GetSrcObjectCount(const FbxCriteria& criteria) const {
    if (!data_) return 0;
    int n = 0;
    for (const FbxObject* o : data_->sources) n += criteria.accepts(o) ? 1 : 0;
    return n;
}

FbxObject* FbxProperty::GetSrcObject(const FbxCriteria& criteria, int index) const {
    if (!data_ || index < 0) return nullptr;
    // The index counts accepted objects only, since && skips the decrement for the others: index 1
    // passes over the first match and returns the second.
    for (FbxObject* o : data_->sources)
        if (criteria.accepts(o) && index-- == 0) return o;
    return nullptr;
}

FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer) const {
    if (!data_ || !layer) return nullptr;
    for (FbxObject* o : data_->sources) {
        auto* curveNode = dynamic_cast<FbxAnimCurveNode*>(o);
        // The first curve node of a layer wins; SetCurrentAnimationStack relies on this to ignore
        // further ones.
        if (curveNode && curveNode->layer == layer) return curveNode;
    }
    return nullptr;
}

} // namespace fbxkit
