/*
 * Implements the handles through which callers read and author prims, attributes, relationships
 * and references on a stage. A handle refers to its data by a stage pointer, a prim index and, for
 * a property, a name; the data itself stays in the stage and its layers. Reads go through the
 * prim's list of sources in order, or through the stage's field lookups; writes go to the spec
 * returned by rootPrimSpec or rootPropertySpec and fail when that is null. List-valued fields such
 * as targets and applied schemas are gathered from the sources and merged by composeListOp.
 */
#include "usdkit/Schemas.h"
#include "usdkit/Stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace usdkit {
namespace {

std::string textOf(const VtValue* v) {
    if (v && (v->kind == VtValue::Kind::Token || v->kind == VtValue::Kind::String)) return v->text;
    return "";
}

} // namespace

// --- UsdPrim ---------------------------------------------------------------

bool UsdPrim::IsValid() const { return stage_ && index_ < stage_->prims_.size(); }
// Index 0 is the pseudo-root throughout this code; it has no parent, counts as defined and is not
// abstract.
bool UsdPrim::IsPseudoRoot() const { return IsValid() && index_ == 0; }

// An invalid prim gets a reference to a shared empty path. For a valid one the reference points
// into the stage's prim table, so copy the path before doing anything that may rebuild that table.
const SdfPath& UsdPrim::GetPath() const {
    static const SdfPath empty;
    return IsValid() ? stage_->prims_[index_].path : empty;
}

std::string UsdPrim::GetName() const { return GetPath().GetName(); }

TfToken UsdPrim::GetTypeName() const {
    if (!IsValid()) return TfToken();
    return TfToken(textOf(stage_->primField(index_, SdfFieldKeys::TypeName)));
}

bool UsdPrim::IsActive() const {
    if (!IsValid()) return false;
    const VtValue* v = stage_->primField(index_, SdfFieldKeys::Active);
    bool b = true;
    if (v && v->Get(b)) return b;
    return true;
}

// One def or class among the sources is enough. A prim made only of over opinions is not defined,
// and GetChildren drops it.
bool UsdPrim::IsDefined() const {
    if (!IsValid()) return false;
    if (index_ == 0) return true;
    for (const auto& s : stage_->prims_[index_].sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path);
        std::string sp = spec ? spec->text(SdfFieldKeys::Specifier) : "";
        if (sp == "def" || sp == "class") return true;
    }
    return false;
}

// The first def or class met in source order decides. A prim with neither takes the answer of its
// parent, and the recursion ends at the pseudo-root.
bool UsdPrim::IsAbstract() const {
    if (!IsValid() || index_ == 0) return false;
    for (const auto& s : stage_->prims_[index_].sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path);
        std::string sp = spec ? spec->text(SdfFieldKeys::Specifier) : "";
        if (sp == "def") return false;
        if (sp == "class") return true;
    }
    return GetParent().IsAbstract();
}

bool UsdPrim::IsInstanceable() const {
    if (!IsValid()) return false;
    const VtValue* v = stage_->primField(index_, SdfFieldKeys::Instanceable);
    bool b = false;
    return v && v->Get(b) && b;
}

bool UsdPrim::IsA(const std::string& typeName) const {
    if (!IsValid()) return false;
    return schemaIsA(GetTypeName().GetString(), typeName);
}

bool UsdPrim::HasAPI(const std::string& apiName) const {
    if (!IsValid()) return false;
    std::vector<const VtValue*> ops;
    for (const auto& s : stage_->prims_[index_].sources)
        if (const SdfSpec* spec = s.layer->GetSpec(s.path)) ops.push_back(spec->get(SdfFieldKeys::ApiSchemas));
    // The lists of the sources are composed before the search, because a name in one layer's list
    // may be deleted by another's; only names that survive count.
    for (const auto& v : composeListOp(ops))
        if (v.text == apiName) return true;
    return false;
}

UsdPrim UsdPrim::GetParent() const {
    if (!IsValid() || index_ == 0) return UsdPrim();
    return UsdPrim(stage_, stage_->prims_[index_].parent);
}

std::vector<UsdPrim> UsdPrim::GetAllChildren() const {
    std::vector<UsdPrim> out;
    if (!IsValid()) return out;
    for (std::size_t c : stage_->prims_[index_].children) out.emplace_back(stage_, c);
    return out;
}

// Unlike GetAllChildren, this applies the filter for ordinary traversal: inactive, undefined and
// abstract children are left out. An instanceable prim reports no children at all, so code that
// must see below one has to call GetAllChildren.
std::vector<UsdPrim> UsdPrim::GetChildren() const {
    std::vector<UsdPrim> out;
    if (!IsValid() || IsInstanceable()) return out;
    for (std::size_t c : stage_->prims_[index_].children) {
        UsdPrim p(stage_, c);
        if (p.IsActive() && p.IsDefined() && !p.IsAbstract()) out.push_back(p);
    }
    return out;
}

std::vector<std::string> UsdPrim::GetPropertyNames() const {
    std::vector<std::string> names;
    if (!IsValid()) return names;
    std::set<std::string> seen;
    for (const auto& s : stage_->prims_[index_].sources)
        for (const auto& n : s.layer->listNames(s.path, SdfFieldKeys::Properties))
            if (seen.insert(n).second) names.push_back(n);
    return names;
}

UsdAttribute UsdPrim::GetAttribute(const std::string& name) const { return UsdAttribute(stage_, index_, name); }
UsdRelationship UsdPrim::GetRelationship(const std::string& name) const { return UsdRelationship(stage_, index_, name); }

// Authors the type on the spec even if the attribute already has one. The custom and uniform flags
// are written only when true, so calling again with false does not clear a flag set earlier.
UsdAttribute UsdPrim::CreateAttribute(const std::string& name, const SdfValueTypeName& typeName, bool custom,
                                      bool uniform) const {
    if (!IsValid()) return UsdAttribute();
    SdfSpec* spec = stage_->rootPropertySpec(index_, name, SdfSpecType::Attribute);
    if (!spec) return UsdAttribute();
    spec->set(SdfFieldKeys::TypeName, VtValue::makeText(VtValue::Kind::Token, typeName.GetAsToken()));
    if (custom) spec->set(SdfFieldKeys::Custom, VtValue::makeBool(true));
    if (uniform) spec->set(SdfFieldKeys::Variability, VtValue::makeText(VtValue::Kind::Token, "uniform"));
    return UsdAttribute(stage_, index_, name);
}

UsdRelationship UsdPrim::CreateRelationship(const std::string& name, bool custom) const {
    if (!IsValid()) return UsdRelationship();
    SdfSpec* spec = stage_->rootPropertySpec(index_, name, SdfSpecType::Relationship);
    if (!spec) return UsdRelationship();
    if (custom) spec->set(SdfFieldKeys::Custom, VtValue::makeBool(true));
    return UsdRelationship(stage_, index_, name);
}

bool UsdPrim::SetActive(bool active) const { return SetMetadata(SdfFieldKeys::Active, VtValue::makeBool(active)); }

bool UsdPrim::SetMetadata(const std::string& key, VtValue value) const {
    SdfSpec* spec = IsValid() ? stage_->rootPrimSpec(index_) : nullptr;
    if (!spec) return false;
    spec->set(key, std::move(value));
    return true;
}

bool UsdPrim::ApplyAPI(const std::string& apiName) const {
    SdfSpec* spec = IsValid() ? stage_->rootPrimSpec(index_) : nullptr;
    if (!spec) return false;
    // HasAPI looks at all sources, so a schema already applied by another layer is not listed a
    // second time here.
    if (HasAPI(apiName)) return true;
    VtValue* op = spec->get(SdfFieldKeys::ApiSchemas);
    if (!op || op->kind != VtValue::Kind::ListOp) {
        VtValue fresh;
        fresh.kind = VtValue::Kind::ListOp;
        fresh.items.resize(VtValue::PartCount);
        spec->set(SdfFieldKeys::ApiSchemas, fresh);
        // op must point at the value now stored in the spec; fresh goes out of scope at the brace,
        // and edits to it would be lost.
        op = spec->get(SdfFieldKeys::ApiSchemas);
    }
    VtValue& prepend = op->items[VtValue::Prepended];
    prepend.kind = VtValue::Kind::List;
    prepend.items.push_back(VtValue::makeText(VtValue::Kind::String, apiName));
    return true;
}

// Adds to the prepended references of the spec, first replacing a field that is absent or not a
// list op by an empty one. There is no check for repeats, so two calls with the same path store
// two entries.
bool UsdReferences::AddInternalReference(const SdfPath& primPath) const {
    SdfSpec* spec = stage_ ? stage_->rootPrimSpec(prim_) : nullptr;
    if (!spec) return false;
    VtValue* op = spec->get(SdfFieldKeys::References);
    if (!op || op->kind != VtValue::Kind::ListOp) {
        VtValue fresh;
        fresh.kind = VtValue::Kind::ListOp;
        fresh.items.resize(VtValue::PartCount);
        spec->set(SdfFieldKeys::References, fresh);
        op = spec->get(SdfFieldKeys::References);
    }
    VtValue& prepend = op->items[VtValue::Prepended];
    prepend.kind = VtValue::Kind::List;
    prepend.items.push_back(VtValue::makeReference("", primPath.GetString()));
    return true;
}

bool UsdReferences::AddReference(const std::string& assetPath, const SdfPath& primPath) const {
    SdfSpec* spec = stage_ ? stage_->rootPrimSpec(prim_) : nullptr;
    if (!spec) return false;
    VtValue* op = spec->get(SdfFieldKeys::References);
    if (!op || op->kind != VtValue::Kind::ListOp) {
        VtValue fresh;
        fresh.kind = VtValue::Kind::ListOp;
        fresh.items.resize(VtValue::PartCount);
        spec->set(SdfFieldKeys::References, fresh);
        op = spec->get(SdfFieldKeys::References);
    }
    VtValue& prepend = op->items[VtValue::Prepended];
    prepend.kind = VtValue::Kind::List;
    prepend.items.push_back(VtValue::makeReference(assetPath, primPath.GetString()));
    return true;
}

// --- UsdAttribute ----------------------------------------------------------

bool UsdAttribute::IsValid() const {
    if (!stage_ || prim_ >= SIZE_MAX || name_.empty()) return false;
    UsdPrim prim(stage_, prim_);
    if (!prim.IsValid()) return false;
    for (const auto& s : stage_->prim(prim_).sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path.AppendProperty(name_));
        if (spec && spec->type == SdfSpecType::Attribute) return true;
    }
    return false;
}

SdfPath UsdAttribute::GetPath() const { return UsdPrim(stage_, prim_).GetPath().AppendProperty(name_); }

UsdPrim UsdAttribute::GetPrim() const { return UsdPrim(stage_, prim_); }

SdfValueTypeName UsdAttribute::GetTypeName() const {
    if (!IsValid()) return SdfValueTypeName();
    return SdfValueTypeName(textOf(stage_->propertyField(prim_, name_, SdfFieldKeys::TypeName)));
}

bool UsdAttribute::typeMatches(const char* wanted) const {
    SdfValueTypeName type = GetTypeName();
    if (!type) return true;
    return type.GetScalarTypeName() == wanted;
}

// Asking at the default time is enough: resolveRef falls back to the first sample there, so an
// attribute with samples but no default also counts.
bool UsdAttribute::HasAuthoredValue() const {
    VtValue v;
    return resolve(v, UsdTimeCode::Default());
}

namespace {

// Matches by prefix, so 'float3' passes through 'float' and 'matrix4d' through 'matrix', while
// 'int' and 'token' fail. Types that fail are held between samples rather than blended.
bool floatingType(const std::string& scalarType) {
    for (const char* p : {"float", "double", "half", "quat", "matrix"})
        if (scalarType.compare(0, std::strlen(p), p) == 0) return true;
    return false;
}

// Blends a towards b by f, from 0 at a to 1 at b, into out. Returns false when kinds, widths,
// counts or array flags differ, and the caller then keeps the earlier sample.
bool interpolate(const VtValue& a, const VtValue& b, double f, bool quaternion, VtValue& out) {
    if (a.kind == VtValue::Kind::Number && b.kind == VtValue::Kind::Number) {
        out = VtValue::makeNumber(a.number + (b.number - a.number) * f, false);
        return true;
    }
    if (a.kind != VtValue::Kind::Numbers || b.kind != VtValue::Kind::Numbers || a.width != b.width ||
        a.numberCount() != b.numberCount() || a.array != b.array)
        return false;
    // an and bn may refer to these buffers, so both must live as long as the loops below.
    std::vector<double> widenedA, widenedB;
    const std::vector<double>& an = a.doubles(widenedA);
    const std::vector<double>& bn = b.doubles(widenedB);
    out = VtValue::makeNumbers(an, a.width, a.array, false);
    if (quaternion && a.width == 4) {
        for (std::size_t i = 0; i + 4 <= an.size(); i += 4) {
            const double* p = an.data() + i;
            const double* q = bn.data() + i;
            double dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
            // q and -q are the same rotation, so a negative dot flips the sign of q to blend along
            // the shorter arc.
            double sign = dot < 0 ? -1 : 1;
            dot = std::fabs(dot);
            double wa = 1 - f, wb = f;
            // Spherical weights, unless the two quaternions nearly coincide: sin(theta) then
            // approaches 0 and the division would blow up, so the linear weights stay. For dot = 0
            // and f = 0.5, theta is pi/2 and both weights are about 0.707.
            if (dot < 0.9999999999999998) {
                double theta = std::acos(std::min(1.0, dot));
                double s = std::sin(theta);
                wa = std::sin((1 - f) * theta) / s;
                wb = std::sin(f * theta) / s;
            }
            for (int k = 0; k < 4; ++k) out.numbers[i + static_cast<std::size_t>(k)] = wa * p[k] + sign * wb * q[k];
        }
        return true;
    }
    for (std::size_t i = 0; i < an.size(); ++i) out.numbers[i] = an[i] + (bn[i] - an[i]) * f;
    return true;
}

} // namespace

// Finds the value at a time and returns a pointer to it, or null. The pointer leads into layer
// data, which avoids copying large arrays, except for a blended value, which is built in scratch;
// so scratch must outlive the result, and an edit of the layer may invalidate it.
const VtValue* UsdAttribute::resolveRef(UsdTimeCode time, VtValue& scratch) const {
    if (!stage_) return nullptr;
    const UsdStage::Source* defFrom = nullptr;
    const UsdStage::Source* samplesFrom = nullptr;
    const VtValue* def = stage_->propertyField(prim_, name_, SdfFieldKeys::Default, &defFrom);
    const VtValue* samples = stage_->propertyField(prim_, name_, SdfFieldKeys::TimeSamples, &samplesFrom);
    bool haveSamples = samples && samples->kind == VtValue::Kind::TimeSamples && !samples->samples.empty();
    const VtValue* found = nullptr;
    // At the default time the default value comes first and the first sample is the fallback. At a
    // numeric time the samples are used if there are any, and the default only if there are none.
    if (time.IsDefault() || !haveSamples) {
        if (def && def->kind != VtValue::Kind::Empty) return def;
        if (!haveSamples) return nullptr;
        found = &samples->samples.front().second;
    } else {
        const auto& s = samples->samples;
        double t = time.GetValue();
        // Outside the sampled range the nearest end value holds; nothing is extrapolated.
        if (t <= s.front().first) found = &s.front().second;
        else if (t >= s.back().first) found = &s.back().second;
        else {
            // The two tests above leave t strictly between the first and last times, so
            // upper_bound finds neither begin nor end and it - 1 exists. With samples at 1, 5 and
            // 9 and t = 6, hi is 9, lo is 5 and f is 1 / 4 = 0.25.
            auto it = std::upper_bound(s.begin(), s.end(), t, [](double v, const auto& e) { return v < e.first; });
            const auto& hi = *it;
            const auto& lo = *(it - 1);
            double span = hi.first - lo.first;
            double f = span > 0 ? (t - lo.first) / span : 0;
            std::string type = GetTypeName().GetScalarTypeName();
            bool quaternion = type.compare(0, 4, "quat") == 0;
            // Text, integers and samples of unequal shape step instead: the earlier sample holds
            // until the next time is reached.
            if (floatingType(type) && interpolate(lo.second, hi.second, f, quaternion, scratch)) found = &scratch;
            else found = &lo.second;
        }
    }
    // An Empty sample means no value at that time and is reported as null, as an Empty default
    // without samples is.
    return found->kind != VtValue::Kind::Empty ? found : nullptr;
}

// Looks at the default only; an attribute that has just time samples gives an empty string.
std::string UsdAttribute::GetValueLayerPath() const {
    if (!stage_) return "";
    const UsdStage::Source* from = nullptr;
    const VtValue* def = stage_->propertyField(prim_, name_, SdfFieldKeys::Default, &from);
    return def && from && from->layer ? from->layer->GetRealPath() : "";
}

std::size_t UsdAttribute::GetNumberCount(UsdTimeCode time) const {
    VtValue scratch;
    const VtValue* value = resolveRef(time, scratch);
    return value && value->kind == VtValue::Kind::Numbers ? value->numberCount() : 0;
}

bool UsdAttribute::resolve(VtValue& out, UsdTimeCode time) const {
    VtValue scratch;
    const VtValue* value = resolveRef(time, scratch);
    if (!value) return false;
    // Only scratch may be moved from; any other pointer leads into a layer, whose data must stay
    // intact, so it is copied.
    out = value == &scratch ? std::move(scratch) : *value;
    return true;
}

std::size_t UsdAttribute::GetNumTimeSamples() const {
    const VtValue* samples = stage_ ? stage_->propertyField(prim_, name_, SdfFieldKeys::TimeSamples) : nullptr;
    return samples && samples->kind == VtValue::Kind::TimeSamples ? samples->samples.size() : 0;
}

std::vector<double> UsdAttribute::GetTimeSamples() const {
    std::vector<double> times;
    const VtValue* samples = stage_ ? stage_->propertyField(prim_, name_, SdfFieldKeys::TimeSamples) : nullptr;
    if (samples && samples->kind == VtValue::Kind::TimeSamples)
        for (const auto& s : samples->samples) times.push_back(s.first);
    return times;
}

bool UsdAttribute::setValue(VtValue value, UsdTimeCode time) const {
    SdfSpec* spec = stage_ ? stage_->rootPropertySpec(prim_, name_, SdfSpecType::Attribute) : nullptr;
    if (!spec) return false;
    if (time.IsDefault()) {
        spec->set(SdfFieldKeys::Default, std::move(value));
        return true;
    }
    VtValue* samples = spec->get(SdfFieldKeys::TimeSamples);
    if (!samples) {
        VtValue fresh;
        fresh.kind = VtValue::Kind::TimeSamples;
        spec->set(SdfFieldKeys::TimeSamples, fresh);
        samples = spec->get(SdfFieldKeys::TimeSamples);
    }
    auto& s = samples->samples;
    // Keeps the samples sorted by time, as the binary search in resolveRef needs. Writing at 6
    // into times 1, 5, 9 inserts before 9; writing at exactly 5 replaces that value.
    auto it = std::lower_bound(s.begin(), s.end(), time.GetValue(), [](const auto& e, double v) { return e.first < v; });
    if (it != s.end() && it->first == time.GetValue()) it->second = std::move(value);
    else s.insert(it, {time.GetValue(), std::move(value)});
    return true;
}

std::vector<SdfPath> UsdAttribute::GetConnections() const {
    std::vector<SdfPath> out;
    if (!UsdPrim(stage_, prim_).IsValid()) return out;
    const auto& sources = stage_->prim(prim_).sources;
    std::vector<VtValue> copies;
    copies.reserve(sources.size());
    for (const auto& s : sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path.AppendProperty(name_));
        if (!spec) continue;
        if (const VtValue* v = spec->get(SdfFieldKeys::ConnectionPaths)) {
            // Each opinion's paths are mapped into the stage before composing.
            VtValue mapped = *v;
            for (auto& list : mapped.items)
                for (auto& item : list.items)
                    if (item.kind == VtValue::Kind::Path) item.text = s.toStage(SdfPath(item.text)).GetString();
            copies.push_back(std::move(mapped));
        }
    }
    // Pointers are taken only once copies is complete, since growing the vector could move its
    // elements.
    std::vector<const VtValue*> ops;
    for (auto& c : copies) ops.push_back(&c);
    for (const auto& v : composeListOp(ops))
        if (v.kind == VtValue::Kind::Path) out.emplace_back(v.text);
    return out;
}

// Stores the whole list as explicit, replacing whatever connection list this spec held; an empty
// vector stores an explicit empty list. Paths are written as given.
bool UsdAttribute::SetConnections(const std::vector<SdfPath>& sources) const {
    SdfSpec* spec = stage_ ? stage_->rootPropertySpec(prim_, name_, SdfSpecType::Attribute) : nullptr;
    if (!spec) return false;
    VtValue op;
    op.kind = VtValue::Kind::ListOp;
    op.items.resize(VtValue::PartCount);
    op.items[VtValue::Explicit].kind = VtValue::Kind::List;
    for (const auto& s : sources) op.items[VtValue::Explicit].items.push_back(VtValue::makeText(VtValue::Kind::Path, s.GetString()));
    spec->set(SdfFieldKeys::ConnectionPaths, std::move(op));
    return true;
}

const VtValue* UsdAttribute::GetMetadata(const std::string& key) const {
    return stage_ ? stage_->propertyField(prim_, name_, key) : nullptr;
}

bool UsdAttribute::SetMetadata(const std::string& key, VtValue value) const {
    SdfSpec* spec = stage_ ? stage_->rootPropertySpec(prim_, name_, SdfSpecType::Attribute) : nullptr;
    if (!spec) return false;
    spec->set(key, std::move(value));
    return true;
}

// --- UsdRelationship -------------------------------------------------------

bool UsdRelationship::IsValid() const {
    if (!stage_ || !UsdPrim(stage_, prim_).IsValid()) return false;
    for (const auto& s : stage_->prim(prim_).sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path.AppendProperty(name_));
        if (spec && spec->type == SdfSpecType::Relationship) return true;
    }
    return false;
}

// targets must not be null. It is cleared before the validity check, so a false return leaves it
// empty, not stale. True means just that the relationship exists; its list may still be empty.
bool UsdRelationship::GetTargets(std::vector<SdfPath>* targets) const {
    targets->clear();
    if (!IsValid()) return false;
    std::vector<VtValue> copies;
    const auto& sources = stage_->prim(prim_).sources;
    copies.reserve(sources.size());
    for (const auto& s : sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path.AppendProperty(name_));
        if (!spec) continue;
        if (const VtValue* v = spec->get(SdfFieldKeys::TargetPaths)) {
            VtValue mapped = *v;
            // Each source has its own mapping into the stage, and a composed item no longer tells
            // which source it came from, so mapping has to come first.
            for (auto& list : mapped.items)
                for (auto& item : list.items)
                    if (item.kind == VtValue::Kind::Path) item.text = s.toStage(SdfPath(item.text)).GetString();
            copies.push_back(std::move(mapped));
        }
    }
    std::vector<const VtValue*> ops;
    for (auto& c : copies) ops.push_back(&c);
    for (const auto& v : composeListOp(ops))
        if (v.kind == VtValue::Kind::Path) targets->emplace_back(v.text);
    return true;
}

// Replaces this spec's target list with an explicit one, as SetConnections does for attributes;
// whether the targets exist is not checked.
bool UsdRelationship::SetTargets(const std::vector<SdfPath>& targets) const {
    SdfSpec* spec = stage_ ? stage_->rootPropertySpec(prim_, name_, SdfSpecType::Relationship) : nullptr;
    if (!spec) return false;
    VtValue op;
    op.kind = VtValue::Kind::ListOp;
    op.items.resize(VtValue::PartCount);
    op.items[VtValue::Explicit].kind = VtValue::Kind::List;
    for (const auto& t : targets) op.items[VtValue::Explicit].items.push_back(VtValue::makeText(VtValue::Kind::Path, t.GetString()));
    spec->set(SdfFieldKeys::TargetPaths, std::move(op));
    return true;
}

const VtValue* UsdRelationship::GetMetadata(const std::string& key) const {
    return stage_ ? stage_->propertyField(prim_, name_, key) : nullptr;
}

} // namespace usdkit
