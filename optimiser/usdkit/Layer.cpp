/*
 * Implements the layer as a path-keyed map of specs, along with opening, creating and exporting
 * it. Opening goes through decodeLayer, which picks the text or crate reader from the leading
 * bytes; exporting picks the writer from the path's extension. CreateSpec keeps the parents' child
 * lists in step with the map, and listNames reads those lists back. A parent must therefore be
 * created before its children if they are to be listed.
 */
#include "usdkit/Layer.h"

#include "usdkit/Diagnostics.h"
#include "usdkit/FileBytes.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace usdkit {
namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

const VtValue* SdfSpec::get(const std::string& key) const {
    for (const auto& f : fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

VtValue* SdfSpec::get(const std::string& key) {
    for (auto& f : fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

// Overwrites in place, so a changed field keeps its position in the authored order and a key set
// this way occurs once.
void SdfSpec::set(const std::string& key, VtValue value) {
    if (VtValue* v = get(key)) *v = std::move(value);
    else fields.emplace_back(key, std::move(value));
}

void SdfSpec::erase(const std::string& key) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it->first == key) {
            // Erasing invalidates the iterator, so the loop must end here.
            fields.erase(it);
            return;
        }
}

// A field of another kind gives "" just like a missing one; use get to tell them apart.
std::string SdfSpec::text(const std::string& key) const {
    const VtValue* v = get(key);
    if (v && (v->kind == VtValue::Kind::String || v->kind == VtValue::Kind::Token)) return v->text;
    return "";
}

// GetPseudoRoot dereferences its lookup without a check, so the root spec has to exist from the
// start.
SdfLayer::SdfLayer() { specs_[SdfPath::AbsoluteRootPath()].type = SdfSpecType::PseudoRoot; }

SdfLayerRefPtr SdfLayer::OpenFromMemory(const std::string& bytes, const std::string& identifier) {
    return OpenFromMemory(bytes.data(), bytes.size(), identifier);
}

SdfLayerRefPtr SdfLayer::OpenFromMemory(const char* data, std::size_t size, const std::string& identifier) {
    return OpenFromMemory(nullptr, data, size, identifier);
}

namespace {

// The layer the bytes hold, named by identifier; null with the reason in error.
SdfLayerRefPtr decodeLayer(std::shared_ptr<const void> owner, std::string_view bytes, const std::string& identifier,
                           std::string& error) {
    auto layer = std::make_shared<SdfLayer>();
    // The identifier also becomes the real path, so a layer decoded from memory under a non-empty
    // name does not count as anonymous.
    layer->setIdentifier(identifier, identifier);
    bool ok;
    // substr clamps to the length, so input shorter than the signature simply fails to match. Only
    // the crate reader receives the owner, as it may leave arrays in the caller's bytes.
    if (bytes.substr(0, 8) == "PXR-USDC") ok = readUsdcLayer(bytes.data(), bytes.size(), *layer, error, std::move(owner));
    else if (bytes.substr(0, 5) == "#usda") ok = readUsdaLayer(bytes.data(), bytes.size(), *layer, error, identifier);
    else {
        ok = false;
        error = "'" + identifier + "' is neither a text nor a crate layer.";
    }
    if (!ok) return nullptr;
    return layer;
}

} // namespace

SdfLayerRefPtr SdfLayer::OpenFromMemory(std::shared_ptr<const void> owner, const char* data, std::size_t size,
                                        const std::string& identifier) {
    std::string error;
    // Null data is treated as empty whatever the size says, and then fails with the "neither a
    // text nor a crate" error.
    SdfLayerRefPtr layer = decodeLayer(std::move(owner), std::string_view(data, data ? size : 0), identifier, error);
    if (!layer) reportError("USD: " + error);
    return layer;
}

SdfLayerRefPtr SdfLayer::FindOrOpen(const std::string& path) {
    std::string error;
    SdfLayerRefPtr layer = FindOrOpen(path, error);
    if (!layer) reportError("USD: " + error);
    return layer;
}

SdfLayerRefPtr SdfLayer::FindOrOpen(const std::string& path, std::string& error) {
    std::shared_ptr<const FileBytes> file = FileBytes::open(path, error);
    if (!file) return nullptr;
    // The layer decodes everything it keeps, so the bytes go with the file.
    return decodeLayer(nullptr, file->bytes(), path, error);
}

// The real path stays empty, which is what IsAnonymous tests. The atomic counter is shared by the
// whole process, so two layers with the same tag still differ: "anon:0:x", then "anon:1:x".
SdfLayerRefPtr SdfLayer::CreateAnonymous(const std::string& tag) {
    static std::atomic<int> counter{0};
    auto layer = std::make_shared<SdfLayer>();
    layer->identifier_ = "anon:" + std::to_string(counter++) + ":" + tag;
    return layer;
}

bool SdfLayer::ExportToString(std::string& out) const {
    out = writeUsdaLayer(*this);
    return true;
}

bool SdfLayer::Encode(const std::string& path, std::string& bytes) const {
    // The match is case-sensitive, and any path without this ending gets text.
    if (endsWith(path, ".usdc")) {
        std::string error;
        if (!writeUsdcLayer(*this, bytes, error)) {
            reportError("USD: " + error);
            return false;
        }
    } else {
        bytes = writeUsdaLayer(*this);
    }
    return true;
}

bool SdfLayer::Export(const std::string& path) const {
    std::string bytes;
    // Encoding comes before the file is opened, because opening truncates it: a layer that can't
    // be encoded leaves an existing file as it was.
    if (!Encode(path, bytes)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        reportError("USD: cannot create '" + path + "'.");
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only on close, so the stream is checked after it to catch
    // a late failure such as a full disk.
    out.close();
    if (!out) {
        reportError("USD: cannot write '" + path + "'.");
        return false;
    }
    return true;
}

SdfSpec* SdfLayer::GetSpec(const SdfPath& path) {
    auto it = specs_.find(path);
    return it == specs_.end() ? nullptr : &it->second;
}

const SdfSpec* SdfLayer::GetSpec(const SdfPath& path) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? nullptr : &it->second;
}

SdfSpec& SdfLayer::CreateSpec(const SdfPath& path, SdfSpecType type) {
    auto it = specs_.find(path);
    // An existing spec comes back unchanged, even if its type differs from the one asked for, and
    // is not listed a second time.
    if (it != specs_.end()) return it->second;
    SdfSpec& spec = specs_[path];
    spec.type = type;
    SdfPath parent = path.GetParentPath();
    const char* listField = nullptr;
    std::string name = path.GetName();
    switch (type) {
    case SdfSpecType::Prim: listField = SdfFieldKeys::PrimChildren; break;
    case SdfSpecType::Attribute:
    case SdfSpecType::Relationship: listField = SdfFieldKeys::Properties; break;
    case SdfSpecType::VariantSet: {
        // "/P{set=}": listed by set name on the prim.
        const std::string& t = path.GetString();
        // For "/P{set=}" open is 2, giving parent "/P" and name "set"; the 3 drops the brace, "="
        // and closing brace. Searching from the end finds the innermost set when variants nest.
        std::size_t open = t.rfind('{');
        parent = SdfPath(t.substr(0, open));
        name = t.substr(open + 1, t.size() - open - 3);
        listField = SdfFieldKeys::VariantSetChildren;
        break;
    }
    case SdfSpecType::Variant: {
        const std::string& t = path.GetString();
        // For "/P{set=red}" eq is 6, giving the variant set "/P{set=}" as parent and "red" as
        // name.
        std::size_t eq = t.rfind('=');
        parent = SdfPath(t.substr(0, eq + 1) + "}");
        name = t.substr(eq + 1, t.size() - eq - 2);
        listField = SdfFieldKeys::VariantChildren;
        break;
    }
    default: break;
    }
    if (listField && !parent.IsEmpty()) {
        SdfSpec* p = GetSpec(parent);
        if (p) {
            VtValue* list = p->get(listField);
            if (!list) {
                VtValue empty;
                empty.kind = VtValue::Kind::List;
                p->set(listField, empty);
                // Looked up again because set stores its own copy of the value, and the list must
                // be extended there.
                list = p->get(listField);
            }
            if (list->kind == VtValue::Kind::List) list->items.push_back(VtValue::makeText(VtValue::Kind::Token, name));
        }
    }
    return specs_[path];
}

std::vector<std::string> SdfLayer::listNames(const SdfPath& path, const char* field) const {
    std::vector<std::string> names;
    const SdfSpec* spec = GetSpec(path);
    if (!spec) return names;
    const VtValue* list = spec->get(field);
    if (!list || list->kind != VtValue::Kind::List) return names;
    // Items that are not text are skipped, so the result can be shorter than the stored list.
    for (const auto& item : list->items)
        if (item.kind == VtValue::Kind::Token || item.kind == VtValue::Kind::String) names.push_back(item.text);
    return names;
}

std::string SdfLayer::GetDefaultPrim() const { return GetPseudoRoot().text("defaultPrim"); }

void SdfLayer::SetDefaultPrim(const std::string& name) {
    GetPseudoRoot().set("defaultPrim", VtValue::makeText(VtValue::Kind::Token, name));
}

// The formats are function statics, so the pointers stay valid and equal ids give equal pointers.
// Ids match exactly; an unknown one gives null.
const SdfFileFormat* SdfFileFormat::FindById(const std::string& id) {
    static const SdfFileFormat usda{"usda"};
    static const SdfFileFormat usdc{"usdc"};
    if (id == "usda") return &usda;
    if (id == "usdc") return &usdc;
    return nullptr;
}

} // namespace usdkit
