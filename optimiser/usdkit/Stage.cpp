/*
 * Composes a tree of prims from a root layer, its sub-layers and the layers brought in by
 * variants, references and payloads, then answers queries and edits on it. Open gathers the layer
 * stack and runs compose, which walks the tree from the root and lets expandArcs list the sources
 * of each prim, strongest first. Lookups take the first source that has an opinion. Edits go to
 * the root layer, and new prims are appended to the same prim table and path index that
 * composition filled. A budget tied to the bytes read bounds the work.
 */
#include "usdkit/Stage.h"

#include "usdkit/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace usdkit {
namespace {

// Bounds both sub-layer nesting and the chain of arcs on one prim. Beyond it the branch is dropped
// with a warning, while the rest of the stage still composes.
constexpr int kMaxArcDepth = 64;

// Thrown where composition would go beyond its bound; Open refuses the stage.
struct BudgetExceeded {
    std::string message;
};

const SdfValueTypeNamesType kTypeNames;

// Maps a type with a role, such as a colour or normal, to the plain type of the same layout. Names
// not in the table come back unchanged. It expects the name without its array brackets.
std::string roleFree(const std::string& base) {
    static const std::map<std::string, std::string> roles = {
        {"color3f", "float3"},   {"color3d", "double3"},   {"color3h", "half3"},     {"color4f", "float4"},
        {"color4d", "double4"},  {"color4h", "half4"},     {"normal3f", "float3"},   {"normal3d", "double3"},
        {"normal3h", "half3"},   {"point3f", "float3"},    {"point3d", "double3"},   {"point3h", "half3"},
        {"vector3f", "float3"},  {"vector3d", "double3"},  {"vector3h", "half3"},    {"texCoord2f", "float2"},
        {"texCoord2d", "double2"}, {"texCoord2h", "half2"}, {"texCoord3f", "float3"}, {"texCoord3d", "double3"},
        {"texCoord3h", "half3"}, {"frame4d", "matrix4d"}};
    auto it = roles.find(base);
    return it == roles.end() ? base : it->second;
}

} // namespace

// The object itself is private to this source file; other code reaches it through this pointer.
const SdfValueTypeNamesType* const SdfValueTypeNames = &kTypeNames;

std::string SdfValueTypeName::GetBaseTypeName() const { return IsArray() ? text_.substr(0, text_.size() - 2) : text_; }

// Strips the brackets before the lookup and puts them back after it: "color3f[]" becomes
// "color3f", then "float3", then "float3[]".
std::string SdfValueTypeName::GetScalarTypeName() const {
    return roleFree(GetBaseTypeName()) + (IsArray() ? "[]" : "");
}

// Applies the edits from weakest to strongest, so a stronger one acts on the result of all weaker
// ones. For example, a weak explicit list A, B, C, D under a stronger edit that deletes B,
// prepends D and appends A gives A, C, D, then D, A, C, and at last D, C, A. Null entries are
// skipped, so callers can pass a field that may not be authored.
std::vector<VtValue> composeListOp(const std::vector<const VtValue*>& strongestFirst) {
    std::vector<VtValue> result;
    // Items match on kind and both texts, so two references to one asset with different prim paths
    // remain separate items.
    auto same = [](const VtValue& a, const VtValue& b) {
        return a.kind == b.kind && a.text == b.text && a.text2 == b.text2;
    };
    auto remove = [&](const VtValue& item) {
        for (auto it = result.begin(); it != result.end();)
            it = same(*it, item) ? result.erase(it) : it + 1;
    };
    for (auto it = strongestFirst.rbegin(); it != strongestFirst.rend(); ++it) {
        const VtValue* op = *it;
        if (!op) continue;
        if (op->kind != VtValue::Kind::ListOp) {
            // A plain list or value stands for an explicit list.
            result.clear();
            if (op->kind == VtValue::Kind::List) result = op->items;
            else if (op->kind != VtValue::Kind::Empty) result.push_back(*op);
            continue;
        }
        auto part = [&](int i) -> const VtValue& { return op->items[static_cast<std::size_t>(i)]; };
        // An explicit list replaces everything weaker, even when it is empty; the kind tells an
        // authored empty list from one that was not authored. The other parts of the same edit are
        // then ignored.
        if (part(VtValue::Explicit).kind == VtValue::Kind::List) {
            result = part(VtValue::Explicit).items;
            continue;
        }
        for (const auto& d : part(VtValue::Deleted).items) remove(d);
        std::vector<VtValue> front;
        for (const auto& p : part(VtValue::Prepended).items) {
            // Taking the item out first makes prepending a move, so an item from a weaker list
            // does not appear twice.
            remove(p);
            front.push_back(p);
        }
        // Inserted as one block, since inserting items one at a time at the front would reverse
        // their order.
        result.insert(result.begin(), front.begin(), front.end());
        for (int k : {VtValue::Added, VtValue::Appended})
            for (const auto& a : part(k).items) {
                remove(a);
                result.push_back(a);
            }
    }
    return result;
}

// --- Stage -----------------------------------------------------------------

UsdStageRefPtr UsdStage::Open(const std::string& path, InitialLoadSet load) {
    SdfLayerRefPtr layer = SdfLayer::FindOrOpen(path);
    if (!layer) return nullptr;
    return Open(layer, load);
}

// Needs a non-null layer. The load set is not consulted, so payloads are composed whatever value
// is passed.
UsdStageRefPtr UsdStage::Open(const SdfLayerRefPtr& rootLayer, InitialLoadSet) {
    auto stage = std::make_shared<UsdStage>();
    stage->layers_.push_back(rootLayer);
    // Must be set before layerStack runs, because opening sub-layers adds their sizes to this
    // count.
    stage->bytesRead_ = rootLayer->GetByteSize();
    const std::vector<SdfLayer*>& stack = stage->layerStack(rootLayer.get());
    // The stack holds raw pointers, so the owning pointer of each sub-layer is looked up in the
    // cache. This keeps layers_ in stack order, strongest first, which compose relies on. The
    // search stops at the first match so that a layer cached under two paths is added once.
    for (std::size_t i = 1; i < stack.size(); ++i)
        for (auto& [key, l] : stage->referencedLayers_)
            if (l.get() == stack[i]) {
                stage->layers_.push_back(l);
                break;
            }
    // Only the budget error is turned into a null stage; other exceptions pass through to the
    // caller.
    try {
        stage->compose();
    } catch (const BudgetExceeded& e) {
        reportError(e.message);
        return nullptr;
    }
    return stage;
}

UsdStageRefPtr UsdStage::CreateInMemory() { return Open(SdfLayer::CreateAnonymous("stage"), LoadAll); }

// Resolves an asset path against the layer that names it and opens each resolved path at most
// once. Failures are cached as null too, so a missing file is not tried again for each prim that
// names it. On failure it returns null and fills error; the stage's cache owns the layer returned.
SdfLayer* UsdStage::openReferencedLayer(const SdfLayer& from, const std::string& assetPath, std::string& error) {
    if (assetPath.empty()) {
        error = "the asset path is empty.";
        return nullptr;
    }
    std::filesystem::path p(assetPath);
    // For example, "../props/chair.usd" named by /proj/sets/room.usd becomes /proj/props/chair.usd
    // after normalising. A layer with no real path has no folder to start from, so its relative
    // paths stay relative.
    if (p.is_relative() && !from.GetRealPath().empty())
        p = std::filesystem::path(from.GetRealPath()).parent_path() / p;
    std::string key = p.lexically_normal().string();
    auto it = referencedLayers_.find(key);
    if (it != referencedLayers_.end()) {
        if (!it->second) error = "it could not be opened before.";
        return it->second.get();
    }
    SdfLayerRefPtr layer = SdfLayer::FindOrOpen(key, error);
    // Reached only when the path was not in the cache, so further references to a layer do not
    // raise the budget again.
    if (layer) bytesRead_ += layer->GetByteSize();
    referencedLayers_[key] = layer;
    return layer.get();
}

// Returns the root and its sub-layers, strongest first, and caches the list by root. Sources keep
// pointers to these lists; each list sits in its own allocation, so its address holds when more
// stacks are added.
const std::vector<SdfLayer*>& UsdStage::layerStack(SdfLayer* root) {
    auto found = stacks_.find(root);
    if (found != stacks_.end()) return *found->second;
    auto stack = std::make_unique<std::vector<SdfLayer*>>();
    stack->push_back(root);
    // Sub-layers, depth first, each once.
    std::set<const SdfLayer*> seen{root};
    // Identifiers are checked as well as pointers, so a second object for the same layer, such as
    // the root opened again by path, is not stacked twice.
    std::set<std::string> seenIds{root->GetIdentifier()};
    std::function<void(SdfLayer&, int)> addSubLayers = [&](SdfLayer& layer, int depth) {
        const VtValue* subs = layer.GetPseudoRoot().get(SdfFieldKeys::SubLayers);
        if (!subs || subs->kind != VtValue::Kind::List) return;
        for (const auto& item : subs->items) {
            if (item.kind != VtValue::Kind::Asset && item.kind != VtValue::Kind::Reference) continue;
            if (depth >= kMaxArcDepth) {
                reportWarning("USD: composition of sub-layer '" + item.text + "' is too deep or cyclic.");
                continue;
            }
            std::string error;
            SdfLayer* sub = openReferencedLayer(layer, item.text, error);
            if (!sub) {
                // Keyed by naming layer and asset path, with a line break between them so that two
                // different pairs cannot run together. References use the same set, so one bad
                // path warns once in either role.
                if (unopenedLayers_.insert(layer.GetIdentifier() + "\n" + item.text).second)
                    reportWarning("USD: the sub-layer '" + item.text + "' of '" + layer.GetIdentifier() +
                                  "' cannot be opened and is skipped: " + error);
                continue;
            }
            // Skipping a layer already seen also ends cycles: if A lists B and B lists A, the
            // second visit to A stops here.
            if (!seen.insert(sub).second || !seenIds.insert(sub->GetIdentifier()).second) continue;
            stack->push_back(sub);
            // Recursing right after the push puts a sub-layer's own sub-layers before its later
            // siblings, which makes them stronger than those siblings.
            addSubLayers(*sub, depth + 1);
        }
    };
    addSubLayers(*root, 0);
    return *stacks_.emplace(root, std::move(stack)).first->second;
}

// Charges one unit for a source or an arc and throws once the budget is used up. Without it, a
// small file whose references multiply could fill memory although each chain stays within the
// depth limit.
void UsdStage::spendBudget(const SdfPath& stagePath) {
    // Worked out anew on each call because bytesRead_ grows as references open more layers. The
    // lower bound gives tiny files room, and the upper bound holds however large the layers are.
    const std::size_t budget =
        std::min(kMaxOpinionBudget, std::max(kMinOpinionBudget, kOpinionsPerByte * bytesRead_));
    if (spent_ < budget) {
        ++spent_;
        return;
    }
    throw BudgetExceeded{"USD: composing <" + stagePath.GetString() + "> goes beyond " + std::to_string(budget) +
                         " opinions, the bound for " + std::to_string(bytesRead_) + " bytes of layers (" +
                         std::to_string(kOpinionsPerByte) + " opinions per byte, at least " +
                         std::to_string(kMinOpinionBudget) + ", at most " + std::to_string(kMaxOpinionBudget) +
                         "); the stage is refused."};
}

// Appends a prim and returns its index. The caller must make sure the path is not in the index
// yet, and pass SIZE_MAX as the parent for the root only. Growing prims_ can move its elements, so
// no reference into it may be held across this call.
std::size_t UsdStage::addPrimData(const SdfPath& path, std::size_t parent, std::vector<Source> sources) {
    std::size_t i = prims_.size();
    prims_.push_back({path, parent, {}, std::move(sources)});
    index_[path] = i;
    if (parent != SIZE_MAX) prims_[parent].children.push_back(i);
    return i;
}

// Rebuilds the whole table from the layers and resets the budget spent. Prim indices handed out
// before refer to the old table.
void UsdStage::compose() {
    prims_.clear();
    index_.clear();
    spent_ = 0;
    const std::vector<SdfLayer*>& stack = layerStack(layers_.front().get());
    std::vector<Source> rootSources;
    for (auto& layer : layers_)
        rootSources.push_back({layer.get(), SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath(),
                               SdfPath::AbsoluteRootPath(), &stack});
    // The pseudo-root must come first: index 0 stands for it here and in rootPropertySpec.
    addPrimData(SdfPath::AbsoluteRootPath(), SIZE_MAX, std::move(rootSources));
    composeChildren(0, 0);
}

// Returns the sources of one prim, strongest first: the given ones, then what their variants,
// references and payloads bring in, each expanded by a recursive call. The active set holds the
// arcs now being followed, to detect cycles. The stronger lists come from the enclosing calls and
// serve variant selection only.
std::vector<UsdStage::Source> UsdStage::expandArcs(std::vector<Source> base, const SdfPath& stagePath, int depth,
                                                   std::set<std::string>& active,
                                                   const std::vector<const std::vector<Source>*>& stronger) {
    std::vector<Source> out;
    for (const auto& s : base) {
        spendBudget(stagePath);
        out.push_back(s);
    }
    // The selection of each variant set: the strongest authored one, so an
    // opinion above a reference or payload wins over the one inside the
    // referenced asset.
    std::vector<const std::vector<Source>*> chain = stronger;
    // A pointer, not a copy, so sources added to out later are seen too. A selection authored
    // inside one variant can thus decide a variant set handled after it.
    chain.push_back(&out);
    // Searches the outermost call's sources first. If the stage selects "red" on a prim and the
    // referenced asset selects "blue", the stage's level is read first and the asset's "red"
    // variant is used.
    auto selectionOf = [&](const std::string& set) -> std::string {
        for (const std::vector<Source>* level : chain)
            for (const auto& s : *level) {
                const SdfSpec* spec = s.layer->GetSpec(s.path);
                const VtValue* sel = spec ? spec->get(SdfFieldKeys::VariantSelection) : nullptr;
                if (sel && sel->kind == VtValue::Kind::Dictionary)
                    if (const VtValue* v = sel->findEntry(set);
                        v && (v->kind == VtValue::Kind::String || v->kind == VtValue::Kind::Token))
                        return v->text;
            }
        return "";
    };
    // A reference or payload: the target prim's opinions in every layer of
    // the stack, strongest first.
    auto arc = [&](const std::vector<SdfLayer*>& stack, const SdfPath& target) {
        spendBudget(stagePath);
        std::string key = stack.front()->GetIdentifier() + "\n" + target.GetString();
        // A call at depth 63 may still follow an arc to depth 64, but one at 64 may not. The key
        // joins the stack's first layer and the target, so a cycle is caught when the same target
        // comes up again within its own expansion.
        if (depth + 1 > kMaxArcDepth || active.count(key)) {
            reportWarning("USD: composition of <" + stagePath.GetString() + "> is too deep or cyclic.");
            return;
        }
        std::vector<Source> targets;
        for (SdfLayer* layer : stack)
            if (layer->GetSpec(target)) targets.push_back({layer, target, target, stagePath, &stack});
        // A target without a spec in any layer of the stack adds nothing and gives no warning.
        if (targets.empty()) return;
        active.insert(key);
        std::vector<Source> next = expandArcs(std::move(targets), stagePath, depth + 1, active, chain);
        // Removed again once expanded, so two sibling references to the same target both compose;
        // only one nested in itself is refused.
        active.erase(key);
        out.insert(out.end(), next.begin(), next.end());
    };
    // Fixed before anything is appended. The sources added below were already expanded by their
    // own recursive call, and going over them here would expand them twice.
    std::size_t localCount = out.size();
    // Variants, then references, then payloads of every local opinion.
    for (std::size_t i = 0; i < localCount; ++i) {
        // A copy, because the inserts into out below can reallocate it and leave a reference
        // dangling.
        Source s = out[i];
        for (const auto& set : s.layer->listNames(s.path, SdfFieldKeys::VariantSetChildren)) {
            std::string sel = selectionOf(set);
            // A set without a selection contributes nothing; no variant is picked as a default.
            if (sel.empty()) continue;
            SdfPath variantPath = s.path.AppendVariantSelection(set, sel);
            if (!s.layer->GetSpec(variantPath)) continue;
            std::string key = s.layer->GetIdentifier() + "\n" + variantPath.GetString();
            if (depth + 1 > kMaxArcDepth || active.count(key)) {
                reportWarning("USD: composition of <" + stagePath.GetString() + "> is too deep or cyclic.");
                continue;
            }
            active.insert(key);
            // Passes the variant's own spec as the base, so variant sets, references and payloads
            // authored inside the variant are followed as well.
            std::vector<Source> next = expandArcs({{s.layer, variantPath, s.sourceRoot.IsEmpty() ? s.path : s.sourceRoot,
                                                    s.stageRoot, s.stack}},
                                                  stagePath, depth + 1, active, chain);
            active.erase(key);
            // Paths inside the variant map as the prim's own do.
            for (auto& n : next)
                if (n.layer == s.layer && n.path == variantPath) {
                    n.sourceRoot = s.path;
                    n.stageRoot = stagePath;
                }
            out.insert(out.end(), next.begin(), next.end());
        }
    }
    // The order in out is the order of strength, so references of all local sources are added
    // before the first payload. Swapping the two fields would let payloads override references.
    for (const char* field : {SdfFieldKeys::References, SdfFieldKeys::Payload}) {
        for (std::size_t i = 0; i < localCount; ++i) {
            Source s = out[i];
            const SdfSpec* spec = s.layer->GetSpec(s.path);
            if (!spec) continue;
            // The field may be null or a single value instead of a list edit; composeListOp turns
            // each case into a plain list.
            std::vector<VtValue> refs = composeListOp({spec->get(field)});
            for (const auto& ref : refs) {
                std::string asset, primPath;
                // A reference carries an asset path and a prim path, a bare asset only the first,
                // and a bare path only the second, which makes it point into the same layer stack.
                if (ref.kind == VtValue::Kind::Reference) {
                    asset = ref.text;
                    primPath = ref.text2;
                } else if (ref.kind == VtValue::Kind::Asset) asset = ref.text;
                else if (ref.kind == VtValue::Kind::Path) primPath = ref.text;
                else continue;
                // Internal references keep the source's own stack, so opinions on the target from
                // its sibling sub-layers count too. A source without a stack falls back to that of
                // its layer.
                const std::vector<SdfLayer*>* stack = s.stack;
                if (!asset.empty()) {
                    std::string error;
                    SdfLayer* layer = openReferencedLayer(*s.layer, asset, error);
                    if (!layer) {
                        // Warned once per layer and asset path, naming the first prim.
                        if (unopenedLayers_.insert(s.layer->GetIdentifier() + "\n" + asset).second)
                            reportWarning("USD: the layer '" + asset + "' named by a " +
                                          (field == SdfFieldKeys::Payload ? "payload" : "reference") + " of <" +
                                          stagePath.GetString() + "> cannot be opened and is skipped: " + error);
                        continue;
                    }
                    stack = &layerStack(layer);
                } else if (!stack) {
                    stack = &layerStack(s.layer);
                }
                SdfPath target = primPath.empty() ? SdfPath() : SdfPath(primPath);
                // Without a prim path the arc goes to the default prim of the stack's first layer,
                // and is skipped when that layer names none.
                if (target.IsEmpty()) {
                    std::string def = stack->front()->GetDefaultPrim();
                    if (def.empty()) continue;
                    target = SdfPath::AbsoluteRootPath().AppendChild(def);
                }
                arc(*stack, target);
            }
        }
    }
    // The flag limits the warning to one per stage. Checking local sources is enough, since each
    // recursive call checks its own.
    if (!warnedUncomposedArcs_)
        for (std::size_t i = 0; i < localCount; ++i) {
            const SdfSpec* spec = out[i].layer->GetSpec(out[i].path);
            if (spec && (spec->get(SdfFieldKeys::Inherits) || spec->get(SdfFieldKeys::Specializes))) {
                reportWarning("USD: inherits and specializes arcs are not composed.");
                warnedUncomposedArcs_ = true;
                break;
            }
        }
    return out;
}

// Adds the children of a prim and then, depth first, their own. A child's name may come from any
// source of the parent, including ones brought in by a reference, so the parent's sources must be
// complete first.
void UsdStage::composeChildren(std::size_t prim, int depth) {
    if (depth > kMaxNesting) {
        reportWarning("USD: prims nested deeper than 1024 levels.");
        return;
    }
    // Names keep the order in which they first appear, going from the strongest source to the
    // weakest.
    std::vector<std::string> names;
    std::set<std::string> seen;
    // Copied because addPrimData grows prims_ inside the loop below, which could invalidate a
    // reference.
    std::vector<Source> parentSources = prims_[prim].sources;
    for (const auto& s : parentSources)
        for (const auto& n : s.layer->listNames(s.path, SdfFieldKeys::PrimChildren))
            if (seen.insert(n).second) names.push_back(n);
    for (const auto& name : names) {
        SdfPath stagePath = prims_[prim].path.AppendChild(name);
        // Children keep the parent's root pair. If /World/Chair references /Chair, the child Leg
        // has path /Chair/Leg but still pairs /Chair with /World/Chair, so a path to /Chair/Mat
        // can be mapped to /World/Chair/Mat.
        std::vector<Source> base;
        for (const auto& s : parentSources) {
            SdfPath child = s.path.AppendChild(name);
            if (s.layer->GetSpec(child)) base.push_back({s.layer, child, s.sourceRoot, s.stageRoot, s.stack});
        }
        // Starts empty for each prim, so it does not catch a prim that references its own
        // ancestor. If /A/B references /A, each level gains another B until the nesting limit or
        // the budget ends it.
        std::set<std::string> active;
        std::vector<Source> sources = expandArcs(std::move(base), stagePath, 0, active);
        if (sources.empty()) continue;
        std::size_t child = addPrimData(stagePath, prim, std::move(sources));
        composeChildren(child, depth + 1);
    }
}

// The strongest source that has the field wins outright; list edits from several sources are not
// merged here. Returns null for a bad index or a field nobody authored.
const VtValue* UsdStage::primField(std::size_t prim, const std::string& key) const {
    if (prim >= prims_.size()) return nullptr;
    for (const auto& s : prims_[prim].sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path);
        if (!spec) continue;
        if (const VtValue* v = spec->get(key)) return v;
    }
    return nullptr;
}

// Works like primField, but on a property. When a value is found, from receives its source, whose
// roots tell how paths in the value map to the stage; otherwise it is left untouched. It points
// into the prim's source list and must not outlive it.
const VtValue* UsdStage::propertyField(std::size_t prim, const std::string& name, const std::string& key,
                                       const Source** from) const {
    if (prim >= prims_.size()) return nullptr;
    for (const auto& s : prims_[prim].sources) {
        const SdfSpec* spec = s.layer->GetSpec(s.path.AppendProperty(name));
        if (!spec) continue;
        if (const VtValue* v = spec->get(key)) {
            if (from) *from = &s;
            return v;
        }
    }
    return nullptr;
}

// Gives the root layer's own spec, or null when the prim comes only from other layers. It creates
// nothing, unlike rootPropertySpec.
SdfSpec* UsdStage::rootPrimSpec(std::size_t prim) const {
    if (prim >= prims_.size()) return nullptr;
    SdfLayer& root = *layers_.front();
    return root.GetSpec(prims_[prim].path);
}

// Returns a writable spec in the root layer, creating it if needed. The pseudo-root is refused, as
// is an index out of range.
SdfSpec* UsdStage::rootPropertySpec(std::size_t prim, const std::string& name, SdfSpecType type) const {
    if (prim >= prims_.size() || prim == 0) return nullptr;
    SdfLayer& root = *layers_.front();
    SdfPath primPath = prims_[prim].path;
    if (!root.GetSpec(primPath)) {
        SdfSpec& over = root.CreateSpec(primPath, SdfSpecType::Prim);
        // An "over" adds opinions without defining the prim, so writing a property on a referenced
        // prim does not claim to define it here.
        over.set(SdfFieldKeys::Specifier, VtValue::makeText(VtValue::Kind::Token, "over"));
    }
    return &root.CreateSpec(primPath.AppendProperty(name), type);
}

// Handles hold an index, not a pointer, so they remain usable when later prims make prims_ grow.
UsdPrim UsdStage::GetPrimAtPath(const SdfPath& path) const {
    auto it = index_.find(path);
    if (it == index_.end()) return UsdPrim();
    return UsdPrim(this, it->second);
}

UsdPrim UsdStage::GetDefaultPrim() const {
    std::string name = GetRootLayer()->GetDefaultPrim();
    if (name.empty()) return UsdPrim();
    return GetPrimAtPath(SdfPath::AbsoluteRootPath().AppendChild(name));
}

// Reads the root layer alone; metadata in sub-layers is not consulted.
const VtValue* UsdStage::GetLayerMetadata(const std::string& key) const { return GetRootLayer()->GetPseudoRoot().get(key); }

void UsdStage::SetLayerMetadata(const std::string& key, VtValue value) { GetRootLayer()->GetPseudoRoot().set(key, std::move(value)); }

namespace {
// The fallback also covers a value that is present but cannot be read as a number.
double layerNumber(const UsdStage& stage, const char* key, double fallback) {
    const VtValue* v = stage.GetLayerMetadata(key);
    double d;
    if (v && v->Get(d)) return d;
    return fallback;
}
} // namespace

double UsdStage::GetStartTimeCode() const { return layerNumber(*this, "startTimeCode", 0); }
double UsdStage::GetEndTimeCode() const { return layerNumber(*this, "endTimeCode", 0); }
double UsdStage::GetFramesPerSecond() const { return layerNumber(*this, "framesPerSecond", 24); }
// Falls back to 24 by itself and does not follow an authored framesPerSecond.
double UsdStage::GetTimeCodesPerSecond() const { return layerNumber(*this, "timeCodesPerSecond", 24); }
void UsdStage::SetStartTimeCode(double t) { SetLayerMetadata("startTimeCode", VtValue::makeNumber(t, false)); }
void UsdStage::SetEndTimeCode(double t) { SetLayerMetadata("endTimeCode", VtValue::makeNumber(t, false)); }
void UsdStage::SetFramesPerSecond(double f) { SetLayerMetadata("framesPerSecond", VtValue::makeNumber(f, false)); }
void UsdStage::SetTimeCodesPerSecond(double t) { SetLayerMetadata("timeCodesPerSecond", VtValue::makeNumber(t, false)); }

bool UsdStage::SetDefaultPrim(const UsdPrim& prim) {
    // The layer keeps the prim's name, as readers look it up below the root.
    if (!prim.IsValid() || prim.IsPseudoRoot()) return false;
    GetRootLayer()->SetDefaultPrim(prim.GetName());
    return true;
}

// Writes a definition into the root layer and adds the prim to the table if it is new. It returns
// an invalid prim for an empty path, the root or a property path.
UsdPrim UsdStage::DefinePrim(const SdfPath& path, const std::string& typeName) {
    if (path.IsEmpty() || path.IsAbsoluteRootPath() || path.IsPropertyPath()) return UsdPrim();
    SdfPath parentPath = path.GetParentPath();
    UsdPrim parent = GetPrimAtPath(parentPath);
    // Missing ancestors are defined from the top down by recursion, which ends at the pseudo-root,
    // as that is always in the index after compose.
    if (!parent.IsValid()) {
        parent = DefinePrim(parentPath, "");
        if (!parent.IsValid()) return UsdPrim();
    }
    SdfLayer& root = *GetRootLayer();
    SdfSpec& spec = root.CreateSpec(path, SdfSpecType::Prim);
    // Set even when the spec exists, so an "over" in the root layer becomes a "def". An empty type
    // name leaves an authored type alone.
    spec.set(SdfFieldKeys::Specifier, VtValue::makeText(VtValue::Kind::Token, "def"));
    if (!typeName.empty()) spec.set(SdfFieldKeys::TypeName, VtValue::makeText(VtValue::Kind::Token, typeName));
    auto it = index_.find(path);
    // A prim that is already composed keeps its index and sources; adding it again would list it
    // twice among its parent's children.
    if (it != index_.end()) return UsdPrim(this, it->second);
    // The only source is the root layer, and both roots are the absolute root, so its paths map to
    // themselves.
    std::size_t i = addPrimData(path, parent.index(), {{&root, path, SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath()}});
    return UsdPrim(this, i);
}

UsdPrim UsdStage::OverridePrim(const SdfPath& path) {
    // Comes before the path checks, so an existing prim is returned with no edit to the layer.
    // This includes the pseudo-root, which DefinePrim refuses.
    auto it = index_.find(path);
    if (it != index_.end()) return UsdPrim(this, it->second);
    if (path.IsEmpty() || path.IsAbsoluteRootPath() || path.IsPropertyPath()) return UsdPrim();
    UsdPrim parent = GetPrimAtPath(path.GetParentPath());
    if (!parent.IsValid()) parent = OverridePrim(path.GetParentPath());
    if (!parent.IsValid()) return UsdPrim();
    SdfLayer& root = *GetRootLayer();
    SdfSpec& spec = root.CreateSpec(path, SdfSpecType::Prim);
    // Unlike DefinePrim, this keeps a specifier that is already there, so a "def" is not weakened
    // to an "over".
    if (!spec.get(SdfFieldKeys::Specifier)) spec.set(SdfFieldKeys::Specifier, VtValue::makeText(VtValue::Kind::Token, "over"));
    std::size_t i = addPrimData(path, parent.index(), {{&root, path, SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath()}});
    return UsdPrim(this, i);
}

} // namespace usdkit
