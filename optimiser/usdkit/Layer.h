#pragma once
// SdfLayer: one USD layer, a set of specs addressed by path (the pseudo-root
// "/", prims, variant sets and variants, attributes and relationships), each
// holding named fields in the order they were authored. Layers are read from
// and written to the text encoding; USDZ packages hold them (ZipFile.h).
#include "usdkit/Value.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace usdkit {

enum class SdfSpecType : std::uint8_t { PseudoRoot, Prim, VariantSet, Variant, Attribute, Relationship };
enum class SdfSpecifier : std::uint8_t { Def, Over, Class };

// Field names the layer and the stage use.
namespace SdfFieldKeys {
inline constexpr const char* Specifier = "specifier";
inline constexpr const char* TypeName = "typeName";
inline constexpr const char* PrimChildren = "primChildren";
inline constexpr const char* Properties = "properties";
inline constexpr const char* VariantSetNames = "variantSets";
inline constexpr const char* VariantSelection = "variantSelection";
inline constexpr const char* VariantChildren = "variantChildren";
inline constexpr const char* VariantSetChildren = "variantSetChildren";
inline constexpr const char* References = "references";
inline constexpr const char* Payload = "payload";
inline constexpr const char* Inherits = "inherits";
inline constexpr const char* Specializes = "specializes";
inline constexpr const char* Active = "active";
inline constexpr const char* Instanceable = "instanceable";
inline constexpr const char* ApiSchemas = "apiSchemas";
inline constexpr const char* Default = "default";
inline constexpr const char* TimeSamples = "timeSamples";
inline constexpr const char* ConnectionPaths = "connectionPaths";
inline constexpr const char* TargetPaths = "targetPaths";
inline constexpr const char* Variability = "variability";
inline constexpr const char* Custom = "custom";
inline constexpr const char* SubLayers = "subLayers";
inline constexpr const char* SubLayerOffsets = "subLayerOffsets";
inline constexpr const char* Documentation = "documentation";
} // namespace SdfFieldKeys

struct SdfSpec {
    SdfSpecType type = SdfSpecType::Prim;
    std::vector<std::pair<std::string, VtValue>> fields;

    const VtValue* get(const std::string& key) const;
    VtValue* get(const std::string& key);
    void set(const std::string& key, VtValue value);
    void erase(const std::string& key);
    // A token or string field, or "".
    std::string text(const std::string& key) const;
};

class SdfLayer;
using SdfLayerRefPtr = std::shared_ptr<SdfLayer>;

class SdfLayer {
public:
    SdfLayer();

    // Opens a layer file: text ("#usda 1.0") or crate ("PXR-USDC") by its
    // first bytes, whatever the extension. Null, with the reason reported as
    // an error line "USD: <reason>", when it cannot be opened or read.
    static SdfLayerRefPtr FindOrOpen(const std::string& path);
    // The same without reporting: null with the reason in error.
    static SdfLayerRefPtr FindOrOpen(const std::string& path, std::string& error);
    // A layer read from bytes in memory; identifier names it in messages and
    // anchors its relative asset paths.
    static SdfLayerRefPtr OpenFromMemory(const std::string& bytes, const std::string& identifier);
    static SdfLayerRefPtr OpenFromMemory(const char* data, std::size_t size, const std::string& identifier);
    // The same from bytes that owner keeps alive: a crate's large number
    // arrays may then stay in those bytes, shared by the values read from
    // them, so the bytes must not change while the layer or such a value lives.
    static SdfLayerRefPtr OpenFromMemory(std::shared_ptr<const void> owner, const char* data, std::size_t size,
                                         const std::string& identifier);
    static SdfLayerRefPtr CreateAnonymous(const std::string& tag = "");
    // Writes the layer: the crate encoding for ".usdc" and ".usdz" members,
    // text otherwise. False after reporting the reason.
    bool Export(const std::string& path) const;
    // The bytes Export would write to path, kept in memory.
    bool Encode(const std::string& path, std::string& bytes) const;
    bool ExportToString(std::string& out) const;

    const std::string& GetIdentifier() const { return identifier_; }
    // The size of the bytes the layer was read from (the readers set it); 0
    // for a layer made in memory. Composition bounds its work by it.
    std::size_t GetByteSize() const { return byteSize_; }
    void setByteSize(std::size_t size) { byteSize_ = size; }
    const std::string& GetRealPath() const { return realPath_; }
    bool IsAnonymous() const { return realPath_.empty(); }

    // Spec access.
    SdfSpec* GetSpec(const SdfPath& path);
    const SdfSpec* GetSpec(const SdfPath& path) const;
    bool HasSpec(const SdfPath& path) const { return GetSpec(path) != nullptr; }
    // Creates the layer's entry for the prim or property at path (and lists
    // it in its parent's children or properties), or returns the existing one.
    SdfSpec& CreateSpec(const SdfPath& path, SdfSpecType type);
    SdfSpec& GetPseudoRoot() { return *GetSpec(SdfPath::AbsoluteRootPath()); }
    const SdfSpec& GetPseudoRoot() const { return *GetSpec(SdfPath::AbsoluteRootPath()); }
    // Names listed in a spec's primChildren, properties or variantChildren field.
    std::vector<std::string> listNames(const SdfPath& path, const char* field) const;

    // Layer metadata.
    std::string GetDefaultPrim() const;
    void SetDefaultPrim(const std::string& name);

    std::map<SdfPath, SdfSpec>& specs() { return specs_; }
    const std::map<SdfPath, SdfSpec>& specs() const { return specs_; }
    void setIdentifier(std::string identifier, std::string realPath) {
        identifier_ = std::move(identifier);
        realPath_ = std::move(realPath);
    }

private:
    std::map<SdfPath, SdfSpec> specs_;
    std::string identifier_;
    std::string realPath_;
    std::size_t byteSize_ = 0;
};

// The encodings. Readers report nothing; they return false with the reason.
// Syntax errors name the line as "<name>:<line>: <what>.", name being the
// layer's file.
bool readUsdaLayer(const char* data, std::size_t size, SdfLayer& layer, std::string& error,
                   const std::string& name = "usda");
std::string writeUsdaLayer(const SdfLayer& layer);
// With owner keeping the bytes alive and unchanged, number arrays may be kept
// in place instead of copied (see SdfLayer::OpenFromMemory).
bool readUsdcLayer(const char* data, std::size_t size, SdfLayer& layer, std::string& error,
                   std::shared_ptr<const void> owner = nullptr);
bool writeUsdcLayer(const SdfLayer& layer, std::string& out, std::string& error);

// The format identifiers.
struct SdfFileFormat {
    std::string id;
    static const SdfFileFormat* FindById(const std::string& id);
};
struct UsdUsdaFileFormatTokensType { TfToken Id{"usda"}; };
struct UsdUsdcFileFormatTokensType { TfToken Id{"usdc"}; };
inline const UsdUsdaFileFormatTokensType kUsdaFileFormatTokens;
inline const UsdUsdcFileFormatTokensType kUsdcFileFormatTokens;
inline const UsdUsdaFileFormatTokensType* const UsdUsdaFileFormatTokens = &kUsdaFileFormatTokens;
inline const UsdUsdcFileFormatTokensType* const UsdUsdcFileFormatTokens = &kUsdcFileFormatTokens;

// Maximum nesting of text structures and of the crate's path tree.
inline constexpr int kMaxNesting = 1024;

} // namespace usdkit
