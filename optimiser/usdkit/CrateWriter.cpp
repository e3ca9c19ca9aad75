// The binary crate encoding's writer, version 0.8.0. Values go first, after
// the bootstrap (arrays uncompressed, equal value bytes written once), then
// the six structural sections, compressed with the integer coding and LZ4,
// then the table of contents. Each field's value type comes from the
// attribute's type name, the dictionary entry's type name, the field's known
// type, or else the value's shape; a value that has no crate form fails the
// write with its field named.
#include "usdkit/CrateCoding.h"
#include "usdkit/Layer.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include <xxhash.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace usdkit {
namespace {

using namespace crate;

// Carries a finished message from any depth of the writer up to writeUsdcLayer, the one place that
// catches it.
struct Failure {
    std::string message;
};

// Type Invalid means undecided. fieldType goes on to its next source when it sees Invalid, or
// fails if no source is left.
struct FieldType {
    Type type = Invalid;
    bool array = false;
};

// Takes its argument by value because it cuts the "[]" off in place: "float3[]" is looked up as
// "float3" with array set. A name that is only "[]" is too short for the cut and is looked up as
// it stands.
FieldType typeFromName(std::string name) {
    FieldType t;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
        t.array = true;
        name.resize(name.size() - 2);
    }
    t.type = typeOfName(name);
    return t;
}

// These fields have one type whatever their value looks like, so a whole-number metersPerUnit is
// still written as Double, where typeFromShape would choose Int. Both spellings, variantSets and
// variantSetNames, are listed. A key missing here comes back as Invalid.
FieldType knownFieldType(const std::string& key) {
    static const std::map<std::string, Type> known = {
        {"specifier", Specifier}, {"typeName", Token}, {"variability", Variability}, {"custom", Bool},
        {"active", Bool}, {"instanceable", Bool}, {"hidden", Bool}, {"kind", Token}, {"defaultPrim", Token},
        {"upAxis", Token}, {"interpolation", Token}, {"colorSpace", Token}, {"bindMaterialAs", Token},
        {"documentation", String}, {"comment", String}, {"displayName", String},
        {"metersPerUnit", Double}, {"startTimeCode", Double}, {"endTimeCode", Double},
        {"framesPerSecond", Double}, {"timeCodesPerSecond", Double}, {"elementSize", Int},
        {"primChildren", TokenVector}, {"properties", TokenVector}, {"variantSetChildren", TokenVector},
        {"variantChildren", TokenVector}, {"apiSchemas", TokenListOp}, {"references", ReferenceListOp},
        {"payload", PayloadListOp}, {"inherits", PathListOp}, {"specializes", PathListOp},
        {"connectionPaths", PathListOp}, {"targetPaths", PathListOp}, {"variantSets", StringListOp},
        {"variantSetNames", StringListOp},
        {"variantSelection", VariantSelectionMap}, {"subLayers", StringVector},
        {"customData", Dictionary}, {"customLayerData", Dictionary}, {"assetInfo", Dictionary},
    };
    auto it = known.find(key);
    return it == known.end() ? FieldType{} : FieldType{it->second, false};
}

// The layer keeps the variant set list under its text name.
const std::string& crateFieldName(const std::string& key) {
    // Only the written name changes. The type lookup in run still gets the layer's own key.
    static const std::string variantSetNames = "variantSetNames";
    return key == SdfFieldKeys::VariantSetNames ? variantSetNames : key;
}

// String and Token are interchangeable wherever a text is wanted. The crate type, not the value's
// kind, decides which table the text goes to.
bool isText(const VtValue& v) { return v.kind == VtValue::Kind::String || v.kind == VtValue::Kind::Token; }

// The crate type of a value of no declared type, by its shape.
FieldType typeFromShape(const VtValue& v) {
    using K = VtValue::Kind;
    // True for an empty list as well, so the first test that uses it decides the type of an empty
    // list.
    auto allOf = [&](K k1, K k2) {
        for (const auto& i : v.items)
            if (i.kind != k1 && i.kind != k2) return false;
        return true;
    };
    switch (v.kind) {
    case K::Empty: return {ValueBlock, false};
    case K::Bool: return {Bool, false};
    case K::Number:
        // A whole number beyond the int32 limit becomes a Double rather than failing: 3000000000
        // is written as Double, 7 as Int.
        if (v.integral && std::fabs(v.number) <= 2147483647.0) return {Int, false};
        return {Double, false};
    case K::String: return {String, false};
    case K::Token: return {Token, false};
    case K::Asset: return {AssetPath, false};
    case K::Dictionary: return {Dictionary, false};
    case K::Numbers:
        // Width 1 has no array flag even for many numbers: an undeclared list of plain numbers
        // becomes one DoubleVector value, while wider elements become true arrays.
        if (v.width == 1) return {v.array ? DoubleVector : Double, false};
        if (v.width == 2) return {Vec2d, v.array};
        if (v.width == 3) return {Vec3d, v.array};
        if (v.width == 4) return {Vec4d, v.array};
        if (v.width == 16) return {Matrix4d, v.array};
        return {};
    case K::List:
        // The order matters. A list of only strings would also pass the token test below, so it
        // must be caught first; a mix of strings and tokens falls through to TokenVector. An empty
        // list passes here and becomes a StringVector.
        if (allOf(K::String, K::String)) return {StringVector, false};
        if (allOf(K::Token, K::String)) return {TokenVector, false};
        if (allOf(K::Path, K::Path)) return {PathVector, false};
        if (allOf(K::Asset, K::Asset)) return {AssetPath, true};
        return {};
    case K::ListOp: {
        // The item kind is taken from the last item found in any part, so the parts are expected
        // to hold items of one kind. With no items at all, or with texts, the result is
        // TokenListOp.
        K itemKind = K::Empty;
        for (const auto& part : v.items)
            for (const auto& i : part.items) itemKind = i.kind;
        if (itemKind == K::Path) return {PathListOp, false};
        if (itemKind == K::Reference) return {ReferenceListOp, false};
        if (itemKind == K::Number) return {IntListOp, false};
        return {TokenListOp, false};
    }
    // A single reference outside a list operation is written as a Payload; ReferenceListOp is
    // chosen only for references inside a ListOp.
    case K::Reference: return {Payload, false};
    default: return {};
    }
}

// Turns one layer into one crate file held in memory. While values are packed, out_ grows and the
// tables of tokens, strings, paths, fields and field sets fill up; the sections then write those
// tables out. Indices and offsets are handed out as soon as something is added, so tables and
// value bytes may only be appended to, not reordered. An instance serves for one run, since run
// moves out_ away.
class Writer {
public:
    explicit Writer(const SdfLayer& layer) : layer_(layer) {}

    std::string run() {
        // The bootstrap is 88 bytes: the 8-byte mark, the three version bytes, and at offset 16
        // the position of the table of contents, which is unknown until the end. The rest stays
        // zero. Value offsets count from the start of the file, so this space has to exist before
        // the first blob.
        out_.assign(88, '\0');
        std::memcpy(out_.data(), "PXR-USDC", 8);
        out_[8] = 0;
        out_[9] = 8;
        out_[10] = 0;
        token(""); // index 0 is never a property name, so a negative element token is unambiguous
        pathIndex("/");
        // Room for the numbers of every field at up to eight bytes each, so
        // that the large arrays are not moved again as the file grows.
        std::size_t room = out_.size() + 4096;
        for (const auto& entry : layer_.specs())
            for (const auto& field : entry.second.fields) room += 16 + 8 * field.second.numberCount();
        out_.reserve(room);
        for (const auto& [path, spec] : layer_.specs()) {
            std::vector<std::uint32_t> set;
            for (const auto& [key, value] : spec.fields) {
                // Set before the type is chosen, so that a failure in fieldType or anywhere below
                // pack names this field.
                where_ = "'" + key + "' of " + path.GetString();
                FieldType t = fieldType(spec, key, value);
                // Packing comes before the field is registered because the field's identity is its
                // name together with its rep. Equal values get equal reps wherever their bytes are
                // shared, and so fields and whole field sets can be shared between specs too.
                const std::uint64_t rep = pack(t, value, 0);
                set.push_back(field(token(crateFieldName(key)), rep));
            }
            specs_.push_back({pathIndex(path.GetString()), fieldSet(set), specType(spec.type)});
        }
        std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> sections;
        // Padding is added before the start is noted, so a section's range begins on an 8-byte
        // boundary and its size leaves out the padding before and after it.
        auto begin = [&](const char* name) { align(); sections.push_back({name, {out_.size(), 0}}); };
        auto end = [&]() { sections.back().second.second = out_.size() - sections.back().second.first; };
        // Paths first: building the tree adds the element tokens.
        std::vector<std::int32_t> pathIndices, elements, jumps;
        // After this call no token, string or path is added, so the counts and indices written in
        // the sections below are final. Moving it after the TOKENS section would leave element
        // names out of the token table.
        buildPathTree(pathIndices, elements, jumps);
        begin("TOKENS");
        writeTokens();
        end();
        begin("STRINGS");
        put<std::uint64_t>(strings_.size());
        // Each entry is an index into the token table, four bytes and uncompressed.
        for (std::uint32_t s : strings_) put(s);
        end();
        begin("FIELDS");
        {
            put<std::uint64_t>(fields_.size());
            std::vector<std::int32_t> names;
            std::string reps;
            for (const auto& [name, rep] : fields_) {
                names.push_back(static_cast<std::int32_t>(name));
                // Reps are kept as raw 8-byte words and only go through the byte compression,
                // while the name indices also get the integer coding.
                reps.append(reinterpret_cast<const char*>(&rep), 8);
            }
            putInts(names);
            putCompressed(reps);
        }
        end();
        begin("FIELDSETS");
        put<std::uint64_t>(fieldSets_.size());
        putInts(fieldSets_);
        end();
        begin("PATHS");
        // The two counts can differ. With paths "/", "/A" and the empty path, the table holds 3
        // paths but the tree has 2 entries, as the empty path has no place in the tree.
        put<std::uint64_t>(paths_.size());
        put<std::uint64_t>(pathIndices.size());
        putInts(pathIndices);
        putInts(elements);
        putInts(jumps);
        end();
        begin("SPECS");
        {
            put<std::uint64_t>(specs_.size());
            std::vector<std::int32_t> a, b, c;
            for (const auto& s : specs_) {
                // The specs are stored as three columns, path, field set and spec type, each
                // compressed by itself. All three have one number for each spec, in the same
                // order.
                a.push_back(static_cast<std::int32_t>(s[0]));
                b.push_back(static_cast<std::int32_t>(s[1]));
                c.push_back(static_cast<std::int32_t>(s[2]));
            }
            putInts(a);
            putInts(b);
            putInts(c);
        }
        end();
        align();
        const std::int64_t toc = static_cast<std::int64_t>(out_.size());
        put<std::uint64_t>(sections.size());
        for (const auto& [name, range] : sections) {
            // The name is zero-padded to a fixed 16 bytes. The copy is not bounded, so a new
            // section name must not be longer than that; the longest now is FIELDSETS with 9.
            char padded[16] = {};
            std::memcpy(padded, name.data(), name.size());
            out_.append(padded, 16);
            put<std::int64_t>(static_cast<std::int64_t>(range.first));
            put<std::int64_t>(static_cast<std::int64_t>(range.second));
        }
        // Fills the gap left in the bootstrap, now that the table's position is known.
        std::memcpy(out_.data() + 16, &toc, 8);
        return std::move(out_);
    }

private:
    // Relies on where_, so it suits only code that runs while a field is being packed. The path
    // tree code throws Failure itself, because where_ would then still name the last field packed.
    // Being noreturn, it can also end a switch that must return a value.
    [[noreturn]] void fail(const std::string& why) const { throw Failure{"cannot write " + where_ + " as a crate value: " + why}; }

    // Appends the value's bytes as they lie in memory, so the file takes the byte order of the
    // machine. The width written is that of T, which is why callers name it wherever the
    // argument's own type might differ.
    template <typename T>
    void put(T v) { out_.append(reinterpret_cast<const char*>(&v), sizeof(T)); }
    template <typename T>
    static void put(std::string& s, T v) { s.append(reinterpret_cast<const char*>(&v), sizeof(T)); }
    // Rounds the length up to a multiple of 8 with zero bytes: 13 becomes 16, and 16 stays 16.
    void align() { out_.resize((out_.size() + 7) / 8 * 8, '\0'); }
    // The compressed size goes before the bytes, so that a reader knows where they end.
    void putCompressed(const std::string& bytes) {
        std::string c;
        compressContainer(bytes.data(), bytes.size(), c);
        put<std::uint64_t>(c.size());
        out_ += c;
    }
    void putInts(const std::vector<std::int32_t>& values) {
        std::string e;
        encodeInts(values, e);
        putCompressed(e);
    }

    static std::uint32_t specType(SdfSpecType t) {
        switch (t) {
        case SdfSpecType::Attribute: return 1;
        case SdfSpecType::Prim: return 6;
        case SdfSpecType::PseudoRoot: return 7;
        case SdfSpecType::Relationship: return 8;
        case SdfSpecType::Variant: return 10;
        case SdfSpecType::VariantSet: return 11;
        }
        // Reached only by a value outside the listed ones, which is written as a prim.
        return 6;
    }

    // Returns the text's index, adding it at the end if it is new. The size passed to emplace is
    // read before the push, so it is exactly the index the new entry gets. The string, path and
    // field tables work the same way.
    std::uint32_t token(const std::string& t) {
        auto [it, added] = tokenIndex_.emplace(t, static_cast<std::uint32_t>(tokens_.size()));
        if (added) tokens_.push_back(t);
        return it->second;
    }
    // A string is a second step on top of a token: the text goes into the token table, and the
    // string table holds that token's index. The result is an index into strings_, which must not
    // be used as a token index.
    std::uint32_t string(const std::string& s) {
        const std::uint32_t t = token(s);
        auto [it, added] = stringIndex_.emplace(t, static_cast<std::uint32_t>(strings_.size()));
        if (added) strings_.push_back(t);
        return it->second;
    }
    std::uint32_t pathIndex(const std::string& p) {
        // The empty path (a reference without a prim path) has an index of
        // its own that no entry of the path tree names.
        auto [it, added] = pathIndex_.emplace(p, static_cast<std::uint32_t>(paths_.size()));
        if (added) paths_.push_back(p);
        return it->second;
    }
    std::uint32_t field(std::uint32_t name, std::uint64_t rep) {
        auto [it, added] = fieldIndex_.emplace(std::make_pair(name, rep), static_cast<std::uint32_t>(fields_.size()));
        if (added) fields_.emplace_back(name, rep);
        return it->second;
    }
    // Returns where the set starts in the flat list, not its ordinal. Sets end with -1: if the
    // first set has fields 0, 1, 2, it takes places 0 to 3 and the next new set gets 4. The key is
    // the ordered list, so the same fields in another order count as a different set.
    std::uint32_t fieldSet(const std::vector<std::uint32_t>& set) {
        auto [it, added] = fieldSetIndex_.emplace(set, static_cast<std::uint32_t>(fieldSets_.size()));
        if (added) {
            for (std::uint32_t f : set) fieldSets_.push_back(static_cast<std::int32_t>(f));
            fieldSets_.push_back(-1);
        }
        return it->second;
    }
    // Writes value bytes (once for equal bytes) and returns their offset.
    // Blobs are found again by hash and compared with the bytes already
    // written, so that no second copy of each is kept. The hash is XXH3,
    // several times faster than the standard library's on the large arrays.
    std::uint64_t blob(const std::string& bytes) {
        const std::uint64_t hash = blobHash(bytes);
        if (const std::uint64_t* found = writtenBlob(hash, bytes)) return *found;
        align();
        const std::uint64_t at = out_.size();
        out_ += bytes;
        blobs_.emplace(hash, std::make_pair(at, bytes.size()));
        return at;
    }
    // The same for a blob of the given size that fill writes into its place
    // at the end of the file (large arrays, which so need no copy of their
    // own). A blob equal to an earlier one is taken back, with its padding.
    template <typename Fill>
    std::uint64_t blobInPlace(std::size_t size, Fill&& fill) {
        // The length before the padding, so that taking the blob back also removes the padding and
        // a repeated array leaves the file as it was.
        const std::size_t before = out_.size();
        align();
        const std::uint64_t at = out_.size();
        // This may move the buffer, so the pointer for fill and the view below are taken only
        // afterwards. Fill must not append to out_ itself.
        out_.resize(at + size);
        fill(out_.data() + at);
        const std::string_view bytes(out_.data() + at, size);
        const std::uint64_t hash = blobHash(bytes);
        // The new bytes are in out_ already but not yet registered in blobs_, so the search cannot
        // find the blob itself.
        if (const std::uint64_t* found = writtenBlob(hash, bytes)) {
            const std::uint64_t earlier = *found;
            out_.resize(before);
            return earlier;
        }
        blobs_.emplace(hash, std::make_pair(at, size));
        return at;
    }
    static std::uint64_t blobHash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }
    // An equal hash is only a hint: size and bytes must match too. Different blobs with the same
    // hash are kept side by side in the multimap, and all of them are tried. Returns null when
    // nothing matches.
    const std::uint64_t* writtenBlob(std::uint64_t hash, std::string_view bytes) const {
        auto [first, last] = blobs_.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (it->second.second == bytes.size() && std::string_view(out_).compare(it->second.first, bytes.size(), bytes) == 0)
                return &it->second.first;
        return nullptr;
    }

    FieldType fieldType(const SdfSpec& spec, const std::string& key, const VtValue& value) const {
        // Attribute values take the declared type instead of their shape, so a default of 1 on a
        // double attribute is stored as a double. An attribute with an unknown type name fails
        // here even if its value is empty.
        if (key == SdfFieldKeys::Default || key == SdfFieldKeys::TimeSamples) {
            FieldType t = typeFromName(spec.text(SdfFieldKeys::TypeName));
            if (t.type == Invalid) fail("the attribute's type '" + spec.text(SdfFieldKeys::TypeName) + "' is unknown");
            if (key == SdfFieldKeys::TimeSamples) {
                if (value.kind != VtValue::Kind::TimeSamples) fail("time samples expected");
                // This is the type of a single sample; pack recognises the samples by the value's
                // kind and uses this type for each of them.
                return t;
            }
            return t;
        }
        FieldType t = knownFieldType(key);
        if (t.type != Invalid) return t;
        t = typeFromShape(value);
        if (t.type == Invalid) fail("the value has no crate form");
        return t;
    }

    // ---- values ----

    static bool fitsFloat(double d) { return static_cast<double>(static_cast<float>(d)) == d || std::isnan(d); }

    // Converts without checking. An integer number outside the target's range must be refused
    // beforehand, as such a conversion is undefined in C++.
    void putComponent(std::string& s, const NumericLayout& l, double v) const {
        switch (l.storage) {
        case 'b': case 'c': put<std::uint8_t>(s, static_cast<std::uint8_t>(v)); break;
        case 'i': put<std::int32_t>(s, static_cast<std::int32_t>(v)); break;
        case 'u': put<std::uint32_t>(s, static_cast<std::uint32_t>(v)); break;
        case 'l': put<std::int64_t>(s, static_cast<std::int64_t>(v)); break;
        case 'L': put<std::uint64_t>(s, static_cast<std::uint64_t>(v)); break;
        case 'h': put<std::uint16_t>(s, floatToHalf(static_cast<float>(v))); break;
        case 'f': put<float>(s, static_cast<float>(v)); break;
        default: put<double>(s, v); break;
        }
    }

    template <typename T>
    static void putComponents(char* at, const double* from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // Copied with memcpy since the target is a plain char buffer inside the file, where
            // writing through a T pointer would break the aliasing rules.
            const T v = static_cast<T>(from[i]);
            std::memcpy(at + i * sizeof(T), &v, sizeof(T));
        }
    }
    // int32 components, checked as they go: each must be a whole number in
    // the type's range (NaN and the infinities fail the range test). Two at a
    // time where SSE2 is there: the truncating conversion gives -2^31 for NaN
    // and numbers out of range, which then differ from their source (but for
    // -2^31 itself, which is in range), so one comparison back checks all.
    static bool putIntComponents(char* at, const double* from, std::size_t n) {
        std::size_t i = 0;
#if defined(__SSE2__)
        __m128d bad = _mm_setzero_pd();
        for (; i + 2 <= n; i += 2) {
            const __m128d x = _mm_loadu_pd(from + i);
            const __m128i v = _mm_cvttpd_epi32(x);
            // Mismatches are collected rather than tested in each round, which keeps the loop free
            // of branches. By the time the result is known all pairs have been written, so after a
            // false return the target holds unusable numbers. For example, 2.5 truncates to 2,
            // which differs from 2.5 and sets the mask.
            bad = _mm_or_pd(bad, _mm_cmpneq_pd(_mm_cvtepi32_pd(v), x));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + i * 4), v);
        }
        if (_mm_movemask_pd(bad) != 0) return false;
#endif
        // Handles the last number of an odd count, or all of them without SSE2. The range test
        // must come before the cast, which is undefined for numbers that do not fit.
        for (; i < n; ++i) {
            const double x = from[i];
            if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false;
            const std::int32_t v = static_cast<std::int32_t>(x);
            if (static_cast<double>(v) != x) return false;
            std::memcpy(at + i * sizeof(v), &v, sizeof(v));
        }
        return true;
    }

    void putElement(std::string& s, const NumericLayout& l, const double* e) const {
        if (l.quaternion) {
            // Stored imaginary first, real last.
            putComponent(s, l, e[1]);
            putComponent(s, l, e[2]);
            putComponent(s, l, e[3]);
            putComponent(s, l, e[0]);
        } else
            for (int k = 0; k < l.width; ++k) putComponent(s, l, e[k]);
    }

    bool integralInRange(const NumericLayout& l, double v) const {
        if (!std::isfinite(v) || v != std::floor(v)) return false;
        switch (l.storage) {
        case 'b': return v == 0 || v == 1;
        case 'c': return v >= 0 && v <= 255;
        case 'i': return v >= -2147483648.0 && v <= 2147483647.0;
        case 'u': return v >= 0 && v <= 4294967295.0;
        // The 64-bit limits are round numbers slightly below 2^63 (about 9.223e18) and 2^64 (about
        // 1.845e19), so anything accepted converts without overflow. Whole numbers between the
        // limit and the true maximum are refused.
        case 'l': return std::fabs(v) < 9.2e18;
        case 'L': return v >= 0 && v < 1.8e19;
        default: return true;
        }
    }

    // Packs anything with a numeric layout. Arrays become a block with an 8-byte element count
    // followed by the numbers; single values go into the rep itself where 32 bits are enough and
    // otherwise into a block.
    std::uint64_t packNumeric(Type type, bool array, const VtValue& v) {
        const NumericLayout l = numericLayout(type);
        if (array) {
            // An empty list carries no kind of number, so it is accepted as an empty array of
            // whatever type is asked for.
            if (v.kind == VtValue::Kind::List && v.items.empty()) return makeRep(type, true, false, 0);
            // The stored numbers are written in place; other shapes convert.
            std::vector<double> converted;
            // The stored numbers can be used directly only if their grouping matches the type's
            // width; otherwise numbersOf has to convert them or refuse.
            const bool inPlace = v.kind == VtValue::Kind::Numbers && v.array && v.width == l.width;
            if (!inPlace && !v.numbersOf(converted, l.width, true)) fail(std::string("expected an array of ") + typeNameOf(type));
            const std::vector<double>& d = inPlace ? v.doubles(converted) : converted;
            // Counts elements, not numbers: six doubles for a type of width 3 make 2 elements.
            const std::size_t count = d.size() / static_cast<std::size_t>(l.width);
            // Every empty array is held as OpenUSD's crates hold it: an array
            // rep with payload 0 and no data block. Other readers refuse an
            // out-of-line block that counts 0 elements.
            if (count == 0) return makeRep(type, true, false, 0);
            if (!l.quaternion && (l.storage == 'i' || l.storage == 'f' || l.storage == 'd')) {
                // The common arrays (indices, points, normals, UVs) component by
                // component into their place; int32 ones are range-checked on the way.
                const std::size_t components = count * static_cast<std::size_t>(l.width);
                // The 8 bytes are the element count. Two float elements of width 3 take 8 + 6 * 4
                // = 32 bytes.
                const std::size_t size = 8 + components * static_cast<std::size_t>(l.bytes);
                return makeRep(type, true, false, blobInPlace(size, [&](char* at) {
                                   const std::uint64_t stated = count;
                                   std::memcpy(at, &stated, 8);
                                   if (l.storage == 'i') {
                                       if (!putIntComponents(at + 8, d.data(), components))
                                           fail("a number out of the type's range");
                                   } else if (l.storage == 'f') putComponents<float>(at + 8, d.data(), components);
                                   else putComponents<double>(at + 8, d.data(), components);
                               }));
            }
            // Left for this slower way are quaternions, which need reordering, and the storage
            // kinds not named above. The whole array is checked first, since putComponent converts
            // blindly.
            if (l.integral)
                for (double x : d)
                    if (!integralInRange(l, x)) fail("a number out of the type's range");
            std::string bytes;
            bytes.reserve(8 + d.size() * static_cast<std::size_t>(l.bytes));
            put<std::uint64_t>(bytes, count);
            for (std::size_t i = 0; i < count; ++i) putElement(bytes, l, d.data() + i * static_cast<std::size_t>(l.width));
            return makeRep(type, true, false, blob(bytes));
        }
        std::vector<double> d;
        if (!v.numbersOf(d, l.width, false)) fail(std::string("expected a ") + typeNameOf(type) + " value");
        if (l.integral && !integralInRange(l, d[0])) fail("a number out of the type's range");
        switch (type) {
        case Bool: case UChar: case Int: case UInt: {
            // Signed numbers go through int32 first, because casting a negative double straight to
            // an unsigned type is undefined. So -1 gives the bits 0xFFFFFFFF.
            std::uint32_t bits = l.storage == 'i' ? static_cast<std::uint32_t>(static_cast<std::int32_t>(d[0]))
                                                  : static_cast<std::uint32_t>(d[0]);
            return makeRep(type, false, true, bits);
        }
        case Half: return makeRep(Half, false, true, floatToHalf(static_cast<float>(d[0])));
        case Float: case Double:
            // A Float is always narrowed, while a Double is inlined only if it survives as a
            // float. The inlined bits are those of a float in both cases, but the rep keeps the
            // type Double. So 0.5 needs no block, and 0.1 goes on to an 8-byte one.
            if (type == Float || fitsFloat(d[0])) {
                float f = static_cast<float>(d[0]);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                return makeRep(type, false, true, bits);
            }
            break;
        default: break;
        }
        std::string bytes;
        putElement(bytes, l, d.data());
        return makeRep(type, false, false, blob(bytes));
    }

    // Accepts strings and tokens, plus one further kind that the caller allows, such as assets.
    // With the default, only the two text kinds pass.
    std::string textOf(const VtValue& v, VtValue::Kind alt = VtValue::Kind::String) const {
        if (!isText(v) && v.kind != alt) fail("expected a text");
        return v.text;
    }

    // Writes an 8-byte count and then a 4-byte index for each item. The table is 't' for tokens,
    // 's' for strings and 'p' for paths; missing items are added to it on the way. Paths must be
    // of kind Path, while the other two also take assets.
    void putIndexList(std::string& s, const VtValue& list, char table) {
        if (list.kind != VtValue::Kind::List) fail("expected a list");
        put<std::uint64_t>(s, list.items.size());
        for (const auto& item : list.items) {
            std::uint32_t i;
            if (table == 'p') {
                if (item.kind != VtValue::Kind::Path) fail("expected a list of paths");
                i = pathIndex(item.text);
            } else {
                const std::string t = textOf(item, VtValue::Kind::Asset);
                i = table == 't' ? token(t) : string(t);
            }
            put<std::uint32_t>(s, i);
        }
    }

    void putDictionary(std::string& s, const VtValue& v, int depth) {
        if (v.kind != VtValue::Kind::Dictionary) fail("expected a dictionary");
        std::vector<std::uint64_t> reps;
        for (const auto& e : v.entries) {
            // An entry without a type name is taken to be a nested dictionary, so any other value
            // without one fails in putDictionary.
            FieldType t = e.typeName.empty() || e.typeName == "dictionary" ? FieldType{Dictionary, false} : typeFromName(e.typeName);
            if (t.type == Invalid) fail("the dictionary entry type '" + e.typeName + "' is unknown");
            // Nested values write their own blocks to out_ here, while this dictionary's bytes
            // gather in s. The deeper level goes along so that pack can stop runaway nesting.
            reps.push_back(pack(t, *e.item, depth + 1));
        }
        put<std::uint64_t>(s, v.entries.size());
        for (std::size_t i = 0; i < v.entries.size(); ++i) {
            put<std::uint32_t>(s, string(v.entries[i].key));
            put<std::int64_t>(s, 8); // the value rep follows its offset
            put<std::uint64_t>(s, reps[i]);
        }
    }

    void putReference(std::string& s, const VtValue& r, bool reference) {
        // An asset alone, a prim path alone (internal), or both.
        if (r.kind == VtValue::Kind::Path) {
            // The empty asset path is a real entry in the string table, as the field has to hold
            // some index.
            put<std::uint32_t>(s, string(""));
            put<std::uint32_t>(s, pathIndex(r.text));
        } else {
            if (r.kind != VtValue::Kind::Reference && r.kind != VtValue::Kind::Asset) fail("expected a reference");
            put<std::uint32_t>(s, string(r.text));
            // An asset, or a reference naming no prim, gets the index of the empty path.
            put<std::uint32_t>(s, pathIndex(r.kind == VtValue::Kind::Reference ? r.text2 : std::string()));
        }
        put<double>(s, 0.0); // layer offset
        put<double>(s, 1.0); // layer scale
        // Only references have this last field, so one takes 32 bytes and a payload 24. The flag
        // must match the type being written, or every item after the first would be read from the
        // wrong place.
        if (reference) put<std::uint64_t>(s, 0); // no custom data
    }

    std::uint64_t packListOp(Type type, const VtValue& v) {
        // The parts are found by position, so the full number of parts must be present; a part
        // that is not a List counts as absent.
        if (v.kind != VtValue::Kind::ListOp || v.items.size() != VtValue::PartCount) fail("expected a list operation");
        auto has = [&](int part) { return v.items[static_cast<std::size_t>(part)].kind == VtValue::Kind::List; };
        std::uint8_t header = 0;
        // An explicit but empty list sets IsExplicit alone and writes no list, which still differs
        // from having no explicit part at all.
        if (has(VtValue::Explicit)) header |= IsExplicit | (v.items[VtValue::Explicit].items.empty() ? 0 : HasExplicit);
        if (has(VtValue::Added)) header |= HasAdded;
        if (has(VtValue::Prepended)) header |= HasPrepended;
        if (has(VtValue::Appended)) header |= HasAppended;
        if (has(VtValue::Deleted)) header |= HasDeleted;
        if (has(VtValue::Ordered)) header |= HasOrdered;
        std::string s;
        put<std::uint8_t>(s, header);
        // The lists follow the header without labels, so this order is what tells them apart and
        // must not be changed. With only a prepended list of two tokens, the block is the header
        // byte, a count of 2 and two indices.
        const std::pair<int, int> parts[] = {{HasExplicit, VtValue::Explicit}, {HasAdded, VtValue::Added},
                                            {HasPrepended, VtValue::Prepended}, {HasAppended, VtValue::Appended},
                                            {HasDeleted, VtValue::Deleted}, {HasOrdered, VtValue::Ordered}};
        for (const auto& [bit, part] : parts) {
            if (!(header & bit)) continue;
            const VtValue& items = v.items[static_cast<std::size_t>(part)];
            switch (type) {
            case TokenListOp: putIndexList(s, items, 't'); break;
            case StringListOp: putIndexList(s, items, 's'); break;
            case PathListOp: putIndexList(s, items, 'p'); break;
            case IntListOp:
                put<std::uint64_t>(s, items.items.size());
                for (const auto& i : items.items) {
                    // The item must be readable as an int; otherwise the whole write fails.
                    int n;
                    if (!i.read(n)) fail("expected a list of integers");
                    put<std::int32_t>(s, n);
                }
                break;
            case ReferenceListOp: case PayloadListOp:
                put<std::uint64_t>(s, items.items.size());
                for (const auto& i : items.items) putReference(s, i, type == ReferenceListOp);
                break;
            default: fail("an unsupported list operation");
            }
        }
        return makeRep(type, false, false, blob(s));
    }

    // Returns the 64-bit rep for a value, adding any bytes it needs to out_. The value's kind is
    // looked at first for empty values and time samples, then numeric types, then arrays, and the
    // switch handles what is left. Calls itself for samples and, through putDictionary, for
    // entries, with depth bounding the recursion.
    std::uint64_t pack(FieldType t, const VtValue& v, int depth) {
        if (depth > kMaxNesting) fail("nested deeper than 1024 levels");
        // Comes before any type check, so an empty value is a block under every type, including a
        // single empty time sample.
        if (v.kind == VtValue::Kind::Empty) return makeRep(ValueBlock, false, true, 0);
        if (v.kind == VtValue::Kind::TimeSamples) {
            std::vector<double> times;
            std::vector<std::uint64_t> reps;
            for (const auto& [time, value] : v.samples) {
                times.push_back(time);
                // Done first, as each sample may append its own block to out_; the position of the
                // samples' own block is taken only after these and the times are written.
                reps.push_back(pack(t, value, depth + 1));
            }
            std::string tb;
            put<std::uint64_t>(tb, times.size());
            for (double x : times) put<double>(tb, x);
            // The times form a shared block of their own, so attributes sampled at the same times
            // store them once.
            const std::uint64_t timesRep = makeRep(DoubleVector, false, false, blob(tb));
            std::string s;
            // Each 8 leads from the offset's own position to the word right after it, first the
            // rep of the times and then the count of values. With two samples the block is 8 + 8 +
            // 8 + 8 + 2 * 8 = 48 bytes.
            put<std::int64_t>(s, 8);
            put<std::uint64_t>(s, timesRep);
            put<std::int64_t>(s, 8);
            put<std::uint64_t>(s, reps.size());
            for (std::uint64_t r : reps) put<std::uint64_t>(s, r);
            align();
            const std::uint64_t at = out_.size();
            out_ += s; // not shared: its offsets are relative to where it lies
            return makeRep(TimeSamples, false, false, at);
        }
        if (numericLayout(t.type).width > 0) return packNumeric(t.type, t.array, v);
        if (t.array) {
            if (t.type != Token && t.type != String && t.type != AssetPath) fail("an unsupported array type");
            if (v.kind == VtValue::Kind::List && v.items.empty()) return makeRep(t.type, true, false, 0);
            std::string s;
            // Only strings go through the string table; token and asset arrays hold token indices
            // directly.
            putIndexList(s, v, t.type == String ? 's' : 't');
            return makeRep(t.type, true, false, blob(s));
        }
        switch (t.type) {
        case Token: return makeRep(Token, false, true, token(textOf(v)));
        case String: return makeRep(String, false, true, string(textOf(v)));
        case AssetPath: return makeRep(AssetPath, false, true, token(textOf(v, VtValue::Kind::Asset)));
        case Specifier: case Variability: case Permission: {
            static const char* words[3][3] = {{"def", "over", "class"}, {"varying", "uniform", "config"}, {"public", "private", ""}};
            const int row = t.type == Specifier ? 0 : t.type == Variability ? 1 : 2;
            const std::string w = textOf(v);
            // The position in the row is the stored number, so the order of the words matters:
            // "over" gives 1 and "class" gives 2.
            for (int k = 0; k < 3; ++k)
                if (w == words[row][k]) return makeRep(t.type, false, true, static_cast<std::uint64_t>(k));
            fail("an unknown word '" + w + "'");
        }
        case Dictionary: {
            std::string s;
            putDictionary(s, v, depth);
            return makeRep(Dictionary, false, false, blob(s));
        }
        case VariantSelectionMap: {
            if (v.kind != VtValue::Kind::Dictionary) fail("expected variant selections");
            std::string s;
            put<std::uint64_t>(s, v.entries.size());
            for (const auto& e : v.entries) {
                put<std::uint32_t>(s, string(e.key));
                put<std::uint32_t>(s, string(textOf(*e.item)));
            }
            return makeRep(VariantSelectionMap, false, false, blob(s));
        }
        case TokenVector: case StringVector: case PathVector: {
            std::string s;
            putIndexList(s, v, t.type == TokenVector ? 't' : t.type == StringVector ? 's' : 'p');
            return makeRep(t.type, false, false, blob(s));
        }
        case TokenListOp: case StringListOp: case PathListOp: case ReferenceListOp: case PayloadListOp: case IntListOp:
            return packListOp(t.type, v);
        case Payload: {
            std::string s;
            putReference(s, v, false);
            return makeRep(Payload, false, false, blob(s));
        }
        case DoubleVector: {
            std::vector<double> d;
            // An empty list is let through without conversion and leaves d empty, so a block with
            // a count of 0 is written.
            if (!(v.kind == VtValue::Kind::List && v.items.empty()) && !v.numbersOf(d, 1, true)) fail("expected numbers");
            std::string s;
            put<std::uint64_t>(s, d.size());
            for (double x : d) put<double>(s, x);
            return makeRep(DoubleVector, false, false, blob(s));
        }
        case ValueBlock: return makeRep(ValueBlock, false, true, 0);
        default: fail("an unsupported value type");
        }
    }

    // ---- path tree ----

    // Splits a path into its parent and last element; false for the root.
    static bool split(const std::string& p, std::string& parent, std::string& element, bool& property) {
        if (p == "/" || p.empty()) return false;
        // Finds the end of the last prim name or variant selection. Looking for the dot only after
        // it keeps a dot inside a selection, as in "/A{v=1.5}B", from being taken for the start of
        // a property.
        std::size_t k = p.find_last_of("/}");
        if (k == std::string::npos) k = 0;
        const std::size_t dot = p.find('.', k + 1);
        property = false;
        if (dot != std::string::npos) {
            property = true;
            // "/A/B.x" splits into "/A/B" and "x"; the dot is dropped, and the property flag keeps
            // that knowledge.
            parent = p.substr(0, dot);
            element = p.substr(dot + 1);
        } else if (p.back() == '}' && p.rfind('{') != std::string::npos) {
            const std::size_t open = p.rfind('{');
            // "/A{v=red}" splits into "/A" and "{v=red}"; the element keeps its braces.
            parent = p.substr(0, open);
            element = p.substr(open);
        } else {
            // After a variant selection the brace belongs to the parent: "/A{v=red}B" gives
            // "/A{v=red}" and "B". In "/A" the slash at position 0 is the root itself, so the
            // parent is "/" rather than an empty text.
            parent = p[k] == '}' ? p.substr(0, k + 1) : (k == 0 ? std::string("/") : p.substr(0, k));
            element = p.substr(k + 1);
        }
        if (parent.empty()) parent = "/";
        return true;
    }

    // Walks from every known path up to the root, collecting children by parent, then lets layout
    // flatten the tree. Adds missing ancestors to the path table, so the table's count is final
    // only after this.
    void buildPathTree(std::vector<std::int32_t>& indices, std::vector<std::int32_t>& elements, std::vector<std::int32_t>& jumps) {
        // Every ancestor becomes a path of its own.
        std::map<std::string, std::vector<std::string>> children;
        std::set<std::string> known{"/"};
        // A copy, because pathIndex below appends to paths_ during the walk.
        std::vector<std::string> pending(paths_.begin(), paths_.end());
        while (!pending.empty()) {
            std::string p = std::move(pending.back());
            pending.pop_back();
            std::string parent, element;
            bool property;
            if (!split(p, parent, element, property)) continue;
            // The test for a leading slash is needed on its own: split gives "/" as the parent of
            // a relative path such as "A", which would otherwise end up in the tree as a child of
            // the root.
            if (!validPathElement(element, property) || p[0] != '/')
                throw Failure{"cannot write the path '" + p + "' in the crate encoding."};
            children[parent].push_back(p);
            // Each ancestor is queued once, and known starts with the root so that it is not
            // queued at all.
            if (known.insert(parent).second) pending.push_back(parent);
            pathIndex(parent);
        }
        for (auto& [parent, list] : children) {
            std::sort(list.begin(), list.end());
            // A path can be listed twice under its parent: once from the path table and once as
            // the ancestor of something else. If "/A" and "/A/B" are both in the table, "/A" is
            // met both ways. Without this it would get two tree entries.
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
        layout("/", children, indices, elements, jumps, 0);
    }

    // Appends path and everything below it, depth first, to three arrays that stay equally long:
    // path index, element token and jump. An entry's final jump is set by its parent's call, once
    // the size of its subtree is known.
    void layout(const std::string& path, const std::map<std::string, std::vector<std::string>>& children,
                std::vector<std::int32_t>& indices, std::vector<std::int32_t>& elements, std::vector<std::int32_t>& jumps, int depth) {
        if (depth > kMaxNesting) throw Failure{"the path tree nested deeper than 1024 levels."};
        indices.push_back(static_cast<std::int32_t>(pathIndex(path)));
        std::string parent, element;
        bool property = false;
        if (split(path, parent, element, property)) {
            const auto t = static_cast<std::int32_t>(token(element));
            // A negative sign marks a property, which works only because no element has token
            // index 0.
            elements.push_back(property ? -t : t);
        } else elements.push_back(0);
        // -2 stands for neither child nor next sibling; it is corrected below, or by the caller,
        // when there is one.
        jumps.push_back(-2);
        auto it = children.find(path);
        if (it == children.end()) return;
        jumps.back() = -1; // the first child is the next entry
        std::vector<std::size_t> starts;
        for (const auto& child : it->second) {
            starts.push_back(indices.size());
            layout(child, children, indices, elements, jumps, depth + 1);
        }
        // Each child but the last has its next sibling: right after it when
        // it has no children, else at the jump.
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            const std::size_t s = starts[k];
            // For "/" with children "/A" (holding "/A/B") and "/C", the entries are 0 to 3 in that
            // order. "/A" has a child and a sibling, so its jump is 3 - 1 = 2; if it had no child
            // it would be 0. "/A/B" and "/C" keep -2, and the root keeps -1.
            jumps[s] = jumps[s] == -1 ? static_cast<std::int32_t>(starts[k + 1] - s) : 0;
        }
    }

    // Joins the tokens in index order, each closed by a zero byte. The index is not stored; a
    // token's place in the sequence is its index.
    std::string writeTokensBytes() const {
        std::string t;
        for (const auto& s : tokens_) {
            t += s;
            t.push_back('\0');
        }
        return t;
    }
    void writeTokens() {
        const std::string t = writeTokensBytes();
        put<std::uint64_t>(tokens_.size());
        // The uncompressed size is written here as well as the compressed one, which is why
        // putCompressed alone would not do.
        put<std::uint64_t>(t.size());
        std::string c;
        compressContainer(t.data(), t.size(), c);
        put<std::uint64_t>(c.size());
        out_ += c;
    }

    // Held by reference, so the layer must outlive the writer and stay unchanged during the run.
    const SdfLayer& layer_;
    // The whole file so far. Offsets in reps point into it, so bytes already referred to must stay
    // where they are.
    std::string out_;
    std::string where_;
    std::vector<std::string> tokens_;
    std::unordered_map<std::string, std::uint32_t> tokenIndex_;
    // Holds token indices, not texts; stringIndex_ maps such a token index back to its place here.
    std::vector<std::uint32_t> strings_;
    std::unordered_map<std::uint32_t, std::uint32_t> stringIndex_;
    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::uint32_t> pathIndex_;
    // A field is its name's token index and its value's rep; fieldIndex_ finds an equal pair
    // again.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> fields_;
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t> fieldIndex_;
    std::vector<std::int32_t> fieldSets_;
    std::map<std::vector<std::uint32_t>, std::uint32_t> fieldSetIndex_;
    // For each spec the path index, the start of its field set and the spec type number, in that
    // order.
    std::vector<std::array<std::uint32_t, 3>> specs_;
    std::unordered_multimap<std::uint64_t, std::pair<std::uint64_t, std::size_t>> blobs_; // hash: offset, size
};

} // namespace

bool writeUsdcLayer(const SdfLayer& layer, std::string& out, std::string& error) {
    try {
        // The output is assigned only after a complete run, so on a Failure the caller's string
        // keeps its old content and only error is set. Other exceptions, such as running out of
        // memory, pass through to the caller.
        out = Writer(layer).run();
        return true;
    } catch (const Failure& f) {
        error = f.message;
        return false;
    }
}

} // namespace usdkit
