// The binary crate encoding's reader, versions 0.4.0 to 0.10.0. The file is
// read from memory: the bootstrap names the table of contents, which names
// the six structural sections (tokens, strings, fields, field sets, paths,
// specs); each field holds a value rep that is either inlined or points at
// the value's bytes. Every count, offset and index is checked against the
// bytes and tables that are there before anything is reserved, and nesting
// (the path tree, dictionaries, time samples) is limited.
#include "usdkit/CrateCoding.h"
#include "usdkit/Diagnostics.h"
#include "usdkit/ElementIterator.h"
#include "usdkit/Layer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace usdkit {
namespace {

using namespace crate;

// Everything starts in readUsdcLayer, which builds a Reader over the caller's bytes and calls
// run(). That locates the sections, fills the index tables in dependency order, then builds the
// specs, calling unpack for each field's rep; unpack recurses through dictionaries and time
// samples. Broken input goes through fail(), whose Failure ends the whole read and becomes the
// error text. An UnknownType costs only the field or dictionary entry being read, and sets
// dropped_ so that run() gives one warning at the end. Numeric arrays may stay in the caller's
// memory, held by the shared owner, while other values are built anew.
struct Failure {
    std::string message;
};
// A value type this reader does not know: the field is dropped.
struct UnknownType {};

// Being [[noreturn]], this lets callers go on without a return or else after a failed check, as in
// the default branch that ends the spec type switch.
[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// A bounded read position in the file. Positions are absolute offsets from the file's first byte,
// also when the cursor covers one section, so pos() can serve as the base of a relative offset.
// The checks before each move keep pos_ at or below end_, which is why end_ - pos_ does not wrap.
class Cursor {
public:
    Cursor(const char* base, std::size_t begin, std::size_t end, const char* what)
        : base_(base), pos_(begin), end_(end), what_(what) {}
    // T must be trivially copyable. The bytes go through memcpy because values in the file need
    // not be aligned for T.
    template <typename T>
    T read() {
        if (end_ - pos_ < sizeof(T)) fail(std::string(what_) + " ends inside a value.");
        T v;
        std::memcpy(&v, base_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::size_t remaining() const { return end_ - pos_; }
    // May move backwards as well as forwards; only the end is checked. Seeking to end_ itself is
    // allowed and leaves nothing to read.
    void seek(std::size_t pos) {
        if (pos > end_) fail(std::string(what_) + " ends inside a value.");
        pos_ = pos;
    }
    std::size_t pos() const { return pos_; }
    const char* here() const { return base_ + pos_; }
    void skip(std::size_t n) {
        if (remaining() < n) fail(std::string(what_) + " ends inside a value.");
        pos_ += n;
    }
    // A count of elements of at least minBytes each that must fit in the bytes left.
    std::uint64_t count(std::size_t minBytes) {
        std::uint64_t n = read<std::uint64_t>();
        // Dividing the bytes left, rather than multiplying n, keeps a huge count from overflowing
        // the test. With 100 bytes left and 32-byte elements, 100 / 32 = 3, so a count of 3 passes
        // and 4 fails. Callers rely on this before they reserve memory for n elements.
        if (minBytes > 0 && n > remaining() / minBytes) fail(std::string(what_) + " claims more elements than its bytes hold.");
        return n;
    }
    const char* what() const { return what_; }

private:
    const char* base_;
    std::size_t pos_, end_;
    // Names the region in error messages. The pointer is kept, not the text, so it must outlive
    // the cursor; the callers here pass string literals.
    const char* what_;
};

// A byte range of the file, already checked by run() to lie inside it. The found flag tells a
// section of size zero from one the table of contents did not list.
struct Section {
    std::size_t start = 0, size = 0;
    bool found = false;
};

class Reader {
public:
    Reader(const char* data, std::size_t size, SdfLayer& layer, std::shared_ptr<const void> owner)
        : d_(data), n_(size), layer_(layer), owner_(std::move(owner)) {}

    void run() {
        // Enough for the version bytes at 8 to 10. The longer header is tested only after the
        // version, so a short file of an unsupported version is reported by its version.
        if (n_ < 16) fail("the crate file is too short for its header.");
        const auto major = static_cast<unsigned char>(d_[8]), minor = static_cast<unsigned char>(d_[9]),
                   patch = static_cast<unsigned char>(d_[10]);
        // One number makes versions comparable: 0.4.0 gives 400, 0.7.0 gives 700 and 0.10.0 gives
        // 1000. The later tests against 700 and 800 use this form.
        version_ = major * 10000u + minor * 100u + patch;
        if (version_ < 400 || version_ > 1000)
            fail("crate version " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
                 " is not supported.");
        if (n_ < 88) fail("the crate file is too short for its header.");
        std::int64_t tocOffset;
        std::memcpy(&tocOffset, d_ + 16, 8);
        // The signed offset is tested against 88 first, so negative values are gone before the
        // cast. n_ is at least 88 here, so n_ - 8 cannot wrap, and it leaves room for the
        // eight-byte section count.
        if (tocOffset < 88 || static_cast<std::uint64_t>(tocOffset) > n_ - 8)
            fail("the crate table of contents lies beyond the file.");
        Cursor toc(d_, static_cast<std::size_t>(tocOffset), n_, "the crate table of contents");
        // An entry is 32 bytes: a 16-byte name, then start and size of eight bytes each. The bound
        // on the count also covers the unchecked 16-byte memcpy of the name below.
        const std::uint64_t sectionCount = toc.count(32);
        for (std::uint64_t i = 0; i < sectionCount; ++i) {
            // One byte more than the stored name, zeroed, so that a name filling all 16 bytes
            // still ends in a NUL for strcmp.
            char name[17] = {};
            std::memcpy(name, toc.here(), 16);
            toc.skip(16);
            const auto start = toc.read<std::int64_t>(), size = toc.read<std::int64_t>();
            if (start < 0 || size < 0 || static_cast<std::uint64_t>(start) > n_ ||
                static_cast<std::uint64_t>(size) > n_ - static_cast<std::uint64_t>(start))
                fail("the crate section '" + std::string(name) + "' lies beyond the file.");
            // Sections with other names are passed over, but their range has been checked all the
            // same. If a name occurs twice, the later entry replaces the earlier one.
            Section* s = sectionNamed(name);
            if (s) *s = {static_cast<std::size_t>(start), static_cast<std::size_t>(size), true};
        }
        // section() does not look at the found flag, so this must come before the first read
        // method.
        for (const char* name : {"TOKENS", "STRINGS", "FIELDS", "FIELDSETS", "PATHS", "SPECS"})
            if (!sectionNamed(name)->found) fail("the crate file has no " + std::string(name) + " section.");
        // The order matters, because each step checks its indices against tables filled before it:
        // strings and fields name tokens, field sets name fields, paths are built from tokens, and
        // specs use all of them. Values are unpacked only in readSpecs, when the tables they index
        // are complete.
        readTokens();
        readStrings();
        readFields();
        readFieldSets();
        readPaths();
        readSpecs();
        if (dropped_)
            reportWarning("USD: '" + layer_.GetIdentifier() + "' holds fields of value types this reader does not know; they were dropped.");
    }

private:
    // Returns the slot to fill or test, or null for a name not used here. The position in names is
    // also the index that the read methods pass to section(), so the two must change together.
    Section* sectionNamed(const char* name) {
        static const char* names[] = {"TOKENS", "STRINGS", "FIELDS", "FIELDSETS", "PATHS", "SPECS"};
        for (int i = 0; i < 6; ++i)
            if (std::strcmp(name, names[i]) == 0) return &sections_[i];
        return nullptr;
    }
    Cursor section(int i, const char* what) { return Cursor(d_, sections_[i].start, sections_[i].start + sections_[i].size, what); }

    // Bytes that an LZ4 container of `compressed` bytes can at most give.
    static std::size_t inflateBound(std::size_t compressed) { return compressed * 255 + 16; }

    // Reads one block: an eight-byte compressed size, then that many bytes holding n coded
    // integers. The cursor ends just after the block, so that consecutive blocks can be read by
    // repeated calls.
    std::vector<std::int32_t> compressedInts(Cursor& c, std::uint64_t n) {
        const std::uint64_t compressed = c.read<std::uint64_t>();
        if (compressed > c.remaining()) fail(std::string(c.what()) + ": compressed integers lie beyond the section.");
        // The first test keeps n small enough that 2 * n cannot overflow in the second. The second
        // takes the least room n values need, four bytes plus two bits each: n = 1000 needs 4 +
        // 2007 / 8 = 254 bytes, and a block that cannot inflate to that is refused before anything
        // is decompressed.
        if (n > c.remaining() * 4 * 255 + 64 || 4 + (2 * n + 7) / 8 > inflateBound(compressed))
            fail(std::string(c.what()) + ": " + std::to_string(n) + " integers cannot fit in their compressed bytes.");
        std::string encoded, error;
        if (!decompressContainer(c.here(), compressed, encodedIntsBound(n), encoded, error))
            fail(std::string(c.what()) + ": " + error + ".");
        c.skip(compressed);
        std::vector<std::int32_t> values;
        if (!decodeInts(encoded, n, values))
            fail(std::string(c.what()) + ": integer-coded values decode to fewer than the " + std::to_string(n) + " stated.");
        return values;
    }

    void readTokens() {
        Cursor c = section(0, "the TOKENS section");
        const std::uint64_t count = c.read<std::uint64_t>();
        const std::uint64_t uncompressed = c.read<std::uint64_t>();
        const std::uint64_t compressed = c.read<std::uint64_t>();
        // The compressed size is tested first because inflateBound multiplies it by 255; once it
        // is known to fit in the section, the product stays in range.
        if (compressed > c.remaining()) fail("the TOKENS section: its compressed bytes lie beyond the section.");
        if (uncompressed > inflateBound(compressed))
            fail("the TOKENS section: its size claim exceeds what its compressed bytes can hold.");
        // A token takes at least its closing NUL, so there cannot be more tokens than bytes. This
        // also bounds the reserve below.
        if (count > uncompressed) fail("the TOKENS section declares more tokens (" + std::to_string(count) + ") than its bytes hold.");
        std::string text, error;
        if (!decompressContainer(c.here(), compressed, uncompressed, text, error)) fail("the TOKENS section: " + error + ".");
        if (text.size() != uncompressed) fail("the TOKENS section decompresses to fewer bytes than stated.");
        tokens_.reserve(count);
        std::size_t at = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Tokens lie end to end, each closed by a NUL. For the bytes "a", NUL, "bc", NUL, the
            // first search from 0 finds 1 and gives "a", the next from 2 finds 4 and gives "bc".
            // Two NULs in a row give an empty token, which keeps its place in the numbering. Bytes
            // after the last counted token are ignored.
            std::size_t nul = text.find('\0', at);
            if (nul == std::string::npos) fail("the TOKENS section holds fewer tokens than it declares.");
            tokens_.emplace_back(text, at, nul - at);
            at = nul + 1;
        }
    }

    // A string is stored as a token index, so a string index takes two steps to become text.
    // Checking the token index here lets stringAt use it without a second test.
    void readStrings() {
        Cursor c = section(1, "the STRINGS section");
        const std::uint64_t count = c.count(4);
        strings_.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t t = c.read<std::uint32_t>();
            if (t >= tokens_.size()) fail("the STRINGS section names a token beyond the tokens.");
            strings_.push_back(t);
        }
    }

    void readFields() {
        Cursor c = section(2, "the FIELDS section");
        const std::uint64_t count = c.read<std::uint64_t>();
        std::vector<std::int32_t> names = compressedInts(c, count);
        const std::uint64_t compressed = c.read<std::uint64_t>();
        // Each rep takes eight bytes. Bounding count by what the block can inflate to also keeps
        // count * 8 from overflowing in the decompression limit and in the size test after it.
        if (compressed > c.remaining() || count > inflateBound(compressed) / 8)
            fail("the FIELDS section: its value reps cannot fit in their compressed bytes.");
        std::string reps, error;
        if (!decompressContainer(c.here(), compressed, count * 8, reps, error)) fail("the FIELDS section: " + error + ".");
        if (reps.size() != count * 8) fail("the FIELDS section holds fewer value reps than fields.");
        fields_.resize(count);
        // Names and reps are stored as two parallel columns, joined here by position. The reps
        // stay packed until a spec uses the field, so a field shared by several specs is unpacked
        // once for each of them.
        for (std::uint64_t i = 0; i < count; ++i) {
            if (names[i] < 0 || static_cast<std::size_t>(names[i]) >= tokens_.size())
                fail("the FIELDS section names a token beyond the tokens.");
            fields_[i].first = static_cast<std::uint32_t>(names[i]);
            std::memcpy(&fields_[i].second, reps.data() + 8 * i, 8);
        }
    }

    void readFieldSets() {
        Cursor c = section(3, "the FIELDSETS section");
        const std::uint64_t count = c.read<std::uint64_t>();
        fieldSets_ = compressedInts(c, count);
        // The sets lie in one flat list, each ended by -1, and a spec names the position where its
        // set begins. In 0, 1, -1, 2, -1 a spec with index 3 gets field 2 alone. Negative values
        // other than -1 are refused, so readSpecs can index fields_ unchecked.
        for (std::int32_t f : fieldSets_)
            if (f != -1 && (f < 0 || static_cast<std::size_t>(f) >= fields_.size()))
                fail("the FIELDSETS section names a field beyond the fields.");
    }

    void readPaths() {
        Cursor c = section(4, "the PATHS section");
        const std::uint64_t count = c.read<std::uint64_t>();
        const std::uint64_t entries = c.read<std::uint64_t>();
        // An entry fills one path slot and no slot is filled twice, so more entries than slots
        // could not work. Fewer are allowed; the slots left over stay empty strings.
        if (entries > count) fail("the PATHS section has more tree entries than paths.");
        if (count > c.remaining() * 4 * 255 + 64) fail("the PATHS section declares more paths than its bytes can hold.");
        // The three columns describe the tree in depth-first order: the slot in paths_ to fill,
        // the token of the last path element (negative for a property) and the jump that tells
        // where children and siblings are.
        std::vector<std::int32_t> indices = compressedInts(c, entries);
        std::vector<std::int32_t> elements = compressedInts(c, entries);
        std::vector<std::int32_t> jumps = compressedInts(c, entries);
        paths_.assign(count, std::string());
        if (entries == 0) return;
        std::vector<bool> visited(entries, false);
        // Each run starts at an entry with its parent path; children follow
        // their parent, siblings are found by the jump.
        struct Run {
            // An explicit stack of runs stands in for recursion, so a deep tree does not use up
            // the call stack. A run holds a sibling still to be visited, with the parent path and
            // depth it had when it was put aside.
            std::size_t entry;
            std::string parent;
            int depth;
        };
        std::vector<Run> runs{{0, std::string(), 0}};
        while (!runs.empty()) {
            Run run = std::move(runs.back());
            runs.pop_back();
            std::size_t i = run.entry;
            std::string parent = std::move(run.parent);
            int depth = run.depth;
            for (;;) {
                if (i >= entries) fail("the PATHS section: a jump leaves the path table.");
                // Refusing a second visit bounds the walk by the number of entries, whatever the
                // jumps say.
                if (visited[i]) fail("the PATHS section: the path tree visits an entry twice.");
                visited[i] = true;
                if (indices[i] < 0 || static_cast<std::uint64_t>(indices[i]) >= count)
                    fail("the PATHS section names a path index beyond the paths.");
                std::string path;
                // An empty parent marks the root, whose own element token is ignored. Only entry 0
                // may have it: if the root's jump claims a sibling, that sibling arrives here with
                // an empty parent and is refused.
                if (parent.empty()) {
                    if (i != 0) fail("the PATHS section: a second root in the path tree.");
                    path = "/";
                } else {
                    // The value is widened to 64 bits before its sign is changed, because the
                    // lowest 32-bit integer has no positive 32-bit counterpart. Token 0 has no
                    // negative form, so it cannot name a property.
                    const std::int64_t e = elements[i];
                    const std::uint64_t t = static_cast<std::uint64_t>(e < 0 ? -e : e);
                    if (t >= tokens_.size()) fail("the PATHS section names a token beyond the tokens.");
                    const std::string& name = tokens_[t];
                    if (!validPathElement(name, e < 0)) fail("the PATHS section holds an invalid path element '" + name + "'.");
                    if (parent.find('.') != std::string::npos) fail("the PATHS section holds a path below a property.");
                    // How the parts join: "/A" and property "x" give "/A.x"; "/A" and "{v=red}"
                    // give "/A{v=red}"; a prim "B" below that gives "/A{v=red}B" with no slash;
                    // the root and "A" give "/A" with no doubled slash.
                    if (e < 0) path = parent + "." + name;
                    else if (name[0] == '{') path = parent + name;
                    else if (parent == "/") path = "/" + name;
                    else if (parent.back() == '}') path = parent + name;
                    else path = parent + "/" + name;
                }
                // An empty string means the slot is still free, which works because every path
                // built above has at least one character.
                if (!paths_[static_cast<std::size_t>(indices[i])].empty()) fail("the PATHS section names one path index twice.");
                paths_[static_cast<std::size_t>(indices[i])] = path;
                const std::int32_t jump = jumps[i];
                // The jump codes: -2 is a leaf that ends its run, -1 has only a child, 0 has only
                // a sibling, and a positive jump has both. The next entry is the child if there is
                // one, otherwise the sibling. With jumps -1, 2, -2, -2 and tokens A, B, C after
                // the root, entry 1 is /A and puts aside entry 1 + 2 = 3, entry 2 becomes /A/B,
                // and entry 3 becomes /C.
                const bool child = jump > 0 || jump == -1, sibling = jump >= 0;
                if (jump < -2) fail("the PATHS section holds an unknown jump.");
                if (child && sibling) {
                    // Comparing with entries - i keeps the sum below from overflowing and the
                    // target inside the table.
                    if (static_cast<std::uint64_t>(jump) >= entries - i) fail("the PATHS section: a jump leaves the path table.");
                    runs.push_back({i + static_cast<std::size_t>(jump), parent, depth});
                }
                // The sibling was put aside with the old parent and depth, so both may now be
                // replaced for the child.
                if (child) {
                    if (++depth > kMaxNesting) fail("the crate path tree nested deeper than 1024 levels.");
                    parent = path;
                    ++i;
                } else if (sibling) {
                    ++i;
                } else break;
            }
        }
    }

    // Unlike a bare lookup this also refuses a slot that no tree entry named. reference() reads
    // paths_ directly because an empty path has a meaning there.
    const std::string& pathAt(std::uint32_t index) {
        if (index >= paths_.size() || paths_[index].empty()) fail("a value names a path index beyond the paths.");
        return paths_[index];
    }
    const std::string& tokenAt(std::uint64_t index) {
        if (index >= tokens_.size()) fail("a value names a token index beyond the tokens.");
        return tokens_[index];
    }
    const std::string& stringAt(std::uint64_t index) {
        if (index >= strings_.size()) fail("a value names a string index beyond the strings.");
        return tokens_[strings_[index]];
    }

    void readSpecs() {
        Cursor c = section(5, "the SPECS section");
        const std::uint64_t count = c.read<std::uint64_t>();
        std::vector<std::int32_t> pathIndices = compressedInts(c, count);
        std::vector<std::int32_t> fieldSetIndices = compressedInts(c, count);
        std::vector<std::int32_t> types = compressedInts(c, count);
        // The layer's specs are cleared and filled in place. If a later check fails, the layer
        // keeps what was read up to then, and the caller learns of it only from the false result.
        auto& specs = layer_.specs();
        specs.clear();
        for (std::uint64_t i = 0; i < count; ++i) {
            if (pathIndices[i] < 0 || static_cast<std::size_t>(pathIndices[i]) >= paths_.size() ||
                paths_[static_cast<std::size_t>(pathIndices[i])].empty())
                fail("the SPECS section names a path index beyond the paths.");
            if (fieldSetIndices[i] < 0 || static_cast<std::size_t>(fieldSetIndices[i]) >= fieldSets_.size())
                fail("the SPECS section names a field set beyond the field sets.");
            SdfSpec spec;
            // The file's type numbers are mapped one by one. An unlisted number fails the whole
            // read, unlike an unknown value type, which costs only its field.
            switch (types[i]) {
            case 1: spec.type = SdfSpecType::Attribute; break;
            case 6: spec.type = SdfSpecType::Prim; break;
            case 7: spec.type = SdfSpecType::PseudoRoot; break;
            case 8: spec.type = SdfSpecType::Relationship; break;
            case 10: spec.type = SdfSpecType::Variant; break;
            case 11: spec.type = SdfSpecType::VariantSet; break;
            default: fail("the SPECS section holds a spec of type " + std::to_string(types[i]) + ", which this reader does not read.");
            }
            const std::string& path = paths_[static_cast<std::size_t>(pathIndices[i])];
            for (std::size_t f = static_cast<std::size_t>(fieldSetIndices[i]);; ++f) {
                // Tested on every step because the run may start anywhere in the list, and a last
                // set without its -1 would otherwise run off the end.
                if (f >= fieldSets_.size()) fail("the FIELDSETS section: a field set has no end mark.");
                if (fieldSets_[f] == -1) break;
                const auto& field = fields_[static_cast<std::size_t>(fieldSets_[f])];
                // The layer keeps the variant set list under its text name.
                const std::string key = tokens_[field.first] == "variantSetNames" ? std::string(SdfFieldKeys::VariantSetNames)
                                                                                  : tokens_[field.first];
                // The catch surrounds a single field, so an unknown type leaves the spec's other
                // fields in place. A Failure is not caught here and ends the read.
                try {
                    VtValue v = unpack(field.second, key, 0);
                    checkChildNames(key, v);
                    spec.set(key, std::move(v));
                } catch (const UnknownType&) {
                    dropped_ = true;
                }
            }
            // emplace leaves an existing spec untouched and reports false, which is how a second
            // spec for the same path is noticed.
            if (!specs.emplace(SdfPath(path), std::move(spec)).second) fail("the SPECS section holds two specs for " + path + ".");
        }
        // A layer always gets a pseudo-root, even if the section lists none. It then carries no
        // fields.
        if (!specs.count(SdfPath::AbsoluteRootPath())) specs[SdfPath::AbsoluteRootPath()].type = SdfSpecType::PseudoRoot;
    }

    // The lists of children name specs below this one; every name must be
    // one path element, so that walking them stays inside the layer.
    static void checkChildNames(const std::string& key, const VtValue& v) {
        // Other keys return early, so ordinary token lists may hold any text. Here a variant name
        // is tested inside a made-up selection: "red" is checked as "{v=red}". For prims and
        // properties a leading brace is refused separately, because validPathElement also accepts
        // selections.
        const bool prims = key == SdfFieldKeys::PrimChildren || key == SdfFieldKeys::VariantSetChildren;
        const bool properties = key == SdfFieldKeys::Properties, variants = key == SdfFieldKeys::VariantChildren;
        if (!prims && !properties && !variants) return;
        for (const auto& item : v.items) {
            const std::string& name = item.text;
            const bool ok = variants ? validPathElement("{v=" + name + "}", false)
                                     : !name.empty() && name[0] != '{' && validPathElement(name, properties);
            if (!ok) fail("a spec lists an invalid child name '" + name + "' in its " + key + ".");
        }
    }

    // ---- values ----

    Cursor at(std::uint64_t offset, const char* what) {
        // Value offsets count from the start of the file, and the cursor returned runs to the end
        // of the file, not of a section. Counts read through it are therefore bounded by the rest
        // of the file.
        if (offset >= n_) fail(std::string("a value rep's offset lies beyond the file (") + what + ").");
        return Cursor(d_, static_cast<std::size_t>(offset), n_, "a value");
    }

    // Reads one stored component from a possibly unaligned address; the caller has checked that
    // its bytes are there. As a double, a 64-bit integer is exact only up to 2^53 in magnitude.
    static double component(const NumericLayout& l, const char* p) {
        switch (l.storage) {
        case 'b': case 'c': return static_cast<unsigned char>(*p);
        case 'i': { std::int32_t v; std::memcpy(&v, p, 4); return v; }
        case 'u': { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
        case 'l': { std::int64_t v; std::memcpy(&v, p, 8); return static_cast<double>(v); }
        case 'L': { std::uint64_t v; std::memcpy(&v, p, 8); return static_cast<double>(v); }
        case 'h': { std::uint16_t v; std::memcpy(&v, p, 2); return halfToFloat(v); }
        case 'f': { float v; std::memcpy(&v, p, 4); return v; }
        default: { double v; std::memcpy(&v, p, 8); return v; }
        }
    }

    // Replaces out by the n stored components at p, widened to double.
    static void widen(const NumericLayout& l, const char* p, std::size_t n, std::vector<double>& out) {
        switch (l.storage) {
        case 'b': case 'c': assignConverted<unsigned char>(out, p, n); break;
        case 'i': assignConverted<std::int32_t>(out, p, n); break;
        case 'u': assignConverted<std::uint32_t>(out, p, n); break;
        case 'l': assignConverted<std::int64_t>(out, p, n); break;
        case 'L': assignConverted<std::uint64_t>(out, p, n); break;
        case 'f': assignConverted<float>(out, p, n); break;
        // Halves have no C++ type to convert from, so they go through component one at a time, two
        // bytes apart.
        case 'h':
            out.resize(n);
            for (std::size_t i = 0; i < n; ++i) out[i] = component(l, p + 2 * i);
            break;
        default: assignConverted<double>(out, p, n); break;
        }
    }

    // Appends one element's components in text order (quaternions real first).
    static void element(const NumericLayout& l, const char* p, std::vector<double>& out) {
        // out may already hold earlier elements, so the reordering works from where this one
        // begins. A stored quaternion 1, 2, 3, 9 has its real part 9 last and becomes 9, 1, 2, 3.
        const std::size_t at = out.size();
        for (int k = 0; k < l.width; ++k) out.push_back(component(l, p + k * l.bytes));
        if (l.quaternion) {
            const double real = out[at + 3];
            out[at + 3] = out[at + 2];
            out[at + 2] = out[at + 1];
            out[at + 1] = out[at];
            out[at] = real;
        }
    }

    static VtValue numericValue(Type type, std::vector<double> values, bool array) {
        const NumericLayout l = numericLayout(type);
        // An empty array of any numeric type becomes a plain empty list, so its element type is
        // not kept in the value.
        if (array && values.empty()) {
            VtValue empty;
            empty.kind = VtValue::Kind::List;
            return empty;
        }
        if (!array && l.width == 1) {
            if (type == Bool) return VtValue::makeBool(values[0] != 0);
            return VtValue::makeNumber(values[0], l.integral);
        }
        return VtValue::makeNumbers(std::move(values), l.width, array, l.integral);
    }

    // An array value of numbers as stored: 32-bit integers and floats stay
    // what they are (halves become floats, exactly); the empty array is the
    // empty list, as numericValue gives it.
    template <typename S>
    static VtValue storedArray(Type type, std::vector<S> values) {
        const NumericLayout l = numericLayout(type);
        if (values.empty()) return numericValue(type, {}, true);
        if constexpr (std::is_same_v<S, float>) return VtValue::makeFloats(std::move(values), l.width, true);
        else return VtValue::makeInts(std::move(values), l.width, true, l.integral);
    }

    // An array of components S at `at`: kept where it is when the bytes'
    // owner is known and the array is aligned for S, else copied.
    template <typename S>
    VtValue inPlace(Type type, const char* at, std::size_t components) {
        // Three cases are copied: no elements, no known owner, or an address not divisible by the
        // alignment of S, since reading through a misaligned S pointer is undefined. For 4-byte
        // floats, an array starting at an address ending in 2 is copied and one ending in 4 or 8
        // is not.
        if (components == 0 || !owner_ || reinterpret_cast<std::uintptr_t>(at) % alignof(S) != 0) {
            std::vector<S> values;
            assignConverted<S>(values, at, components);
            return storedArray(type, std::move(values));
        }
        // The value is given owner_ along with the pointer, because the elements remain in the
        // file's bytes.
        const NumericLayout l = numericLayout(type);
        const S* first = reinterpret_cast<const S*>(at);
        if constexpr (std::is_same_v<S, float>) return VtValue::makeFloats(owner_, first, components, l.width, true);
        else return VtValue::makeInts(owner_, first, components, l.width, true, l.integral);
    }

    // Quaternions are stored imaginary first; the value holds the real part first.
    template <typename S>
    static void realFirst(std::vector<S>& values) {
        for (std::size_t k = 0; k + 4 <= values.size(); k += 4) std::rotate(&values[k], &values[k + 3], &values[k + 4]);
    }

    // Called only for types with a width above zero, so the element size used as a divisor below
    // is not zero. There are three ways out: storedArray or inPlace keep 32-bit integers and
    // single-precision numbers in their own type, and the rest go through doubles to numericValue.
    VtValue numericArray(Type type, std::uint64_t rep) {
        const NumericLayout l = numericLayout(type);
        const std::uint64_t offset = rep & kPayloadMask;
        // Offset 0 stands for the empty array; there are no bytes to read, not even a count.
        if (offset == 0) return numericValue(type, {}, true);
        Cursor c = at(offset, "array");
        // The element count is eight bytes from version 0.7.0 on and four bytes before that.
        const std::uint64_t count = version_ >= 700 ? c.read<std::uint64_t>() : c.read<std::uint32_t>();
        const bool singlePrecision = l.storage == 'f' || l.storage == 'h';
        std::vector<double> values;
        if (rep & kCompressedBit) {
            if (l.width != 1 || l.storage == 'b' || l.storage == 'c') fail("a compressed array of a type that is not compressed.");
            if (l.storage == 'l' || l.storage == 'L') fail("compressed 64-bit integer arrays are not supported.");
            if (count > c.remaining() * 4 * 255 + 64) fail("a compressed array claims more elements than its bytes hold.");
            if (l.storage == 'i' || l.storage == 'u') {
                std::vector<std::int32_t> ints = compressedInts(c, count);
                if (l.storage == 'i') return storedArray(type, std::move(ints));
                // The decoder yields signed values. Taking the same 32 bits as unsigned turns a
                // decoded -1 into 4294967295.
                assignConverted<std::uint32_t>(values, ints.data(), ints.size());
            } else {
                // Compressed floating-point arrays begin with a one-byte code: 'i' for values that
                // are whole numbers, 't' for a table of distinct values followed by indices into
                // it.
                const char code = c.read<char>();
                if (code == 'i') {
                    // Whole numbers, kept as the integers they were coded as.
                    return storedArray(type, compressedInts(c, count));
                } else if (code == 't') {
                    const std::uint32_t tableSize = c.read<std::uint32_t>();
                    // The division avoids overflow and covers both the reserve and the unchecked
                    // component reads in the loop below.
                    if (tableSize > c.remaining() / static_cast<std::size_t>(l.bytes)) fail("a compressed array's table lies beyond the file.");
                    std::vector<double> table;
                    table.reserve(tableSize);
                    for (std::uint32_t k = 0; k < tableSize; ++k) table.push_back(component(l, c.here() + k * static_cast<std::size_t>(l.bytes)));
                    c.skip(static_cast<std::size_t>(tableSize) * static_cast<std::size_t>(l.bytes));
                    // The indices follow the table and are tested before use. With the table 0.5,
                    // 2.0 and the indices 0, 1, 1 the array is 0.5, 2.0, 2.0.
                    std::vector<std::int32_t> ints = compressedInts(c, count);
                    for (std::int32_t k : ints)
                        if (k < 0 || static_cast<std::uint32_t>(k) >= tableSize) fail("a compressed array indexes beyond its table.");
                    // Table entries were widened to double, but those from halves or floats go
                    // back to float without loss. Only an array of doubles continues to the double
                    // path.
                    if (singlePrecision) {
                        std::vector<float> floats;
                        floats.reserve(count);
                        for (std::int32_t k : ints) floats.push_back(static_cast<float>(table[static_cast<std::size_t>(k)]));
                        return storedArray(type, std::move(floats));
                    }
                    values.reserve(count);
                    for (std::int32_t k : ints) values.push_back(table[static_cast<std::size_t>(k)]);
                } else fail("a compressed floating-point array has an unknown code.");
            }
        } else {
            const std::size_t elementBytes = static_cast<std::size_t>(l.width * l.bytes);
            // Counts whole elements: a float3 takes 12 bytes, so with 100 bytes left at most 8
            // fit. This also keeps the product of count and width below from overflowing.
            if (count > c.remaining() / elementBytes) fail("an array claims more elements than the file holds.");
            const std::size_t components = static_cast<std::size_t>(count) * static_cast<std::size_t>(l.width);
            if (l.storage == 'i') return inPlace<std::int32_t>(type, c.here(), components);
            // Quaternions are left out because their parts must be reordered, which cannot be done
            // in the caller's constant bytes. They take the copying branch below.
            if (l.storage == 'f' && !l.quaternion) return inPlace<float>(type, c.here(), components);
            if (singlePrecision) {
                std::vector<float> floats;
                if (l.storage == 'f') assignConverted<float>(floats, c.here(), components);
                else {
                    floats.resize(components);
                    for (std::size_t i = 0; i < components; ++i) floats[i] = static_cast<float>(component(l, c.here() + 2 * i));
                }
                if (l.quaternion) realFirst(floats);
                return storedArray(type, std::move(floats));
            }
            widen(l, c.here(), components, values);
            if (l.quaternion) realFirst(values);
        }
        return numericValue(type, std::move(values), true);
    }

    // Builds the value from the rep's own payload bits, with no access to the file. A numeric type
    // not listed here fails the read rather than being dropped.
    VtValue inlinedNumeric(Type type, std::uint64_t payload) {
        const NumericLayout l = numericLayout(type);
        const auto low = static_cast<std::uint32_t>(payload);
        std::vector<double> v;
        switch (type) {
        case Bool: return VtValue::makeBool(low != 0);
        case UChar: return VtValue::makeNumber(low & 0xFF, true);
        case Int: return VtValue::makeNumber(static_cast<std::int32_t>(low), true);
        case UInt: return VtValue::makeNumber(low, true);
        // A double is written inline as a float, so both types take the low 32 bits as float bits.
        case Float: case Double: {
            float f;
            std::memcpy(&f, &low, 4);
            return VtValue::makeNumber(f, false);
        }
        case Half: return VtValue::makeNumber(halfToFloat(static_cast<std::uint16_t>(low)), false);
        // Two halves fit in 32 bits, the first component in the low 16, so this vector does not
        // use the one-byte form of the others.
        case Vec2h:
            v = {halfToFloat(static_cast<std::uint16_t>(low)), halfToFloat(static_cast<std::uint16_t>(low >> 16))};
            return VtValue::makeNumbers(std::move(v), 2, false, false);
        case Vec2d: case Vec2f: case Vec2i: case Vec3d: case Vec3f: case Vec3h: case Vec3i:
        case Vec4d: case Vec4f: case Vec4h: case Vec4i:
            // Each component is one signed byte, the first in the lowest. For a three-component
            // vector the payload 0x02FF01 gives 1, -1, 2; the cast to int8_t is what makes 0xFF
            // negative.
            for (int k = 0; k < l.width; ++k) v.push_back(static_cast<std::int8_t>(payload >> (8 * k)));
            return VtValue::makeNumbers(std::move(v), l.width, false, l.integral);
        case Matrix2d: case Matrix3d: case Matrix4d: {
            // Only the diagonal is stored, one signed byte per row, and the rest is zero. Entry k
            // lies at k * n + k: for n = 4 that is 0, 5, 10 and 15, so the payload 0x01010101 is
            // the 4 by 4 identity.
            const int n = type == Matrix2d ? 2 : type == Matrix3d ? 3 : 4;
            v.assign(static_cast<std::size_t>(n * n), 0.0);
            for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k * n + k)] = static_cast<std::int8_t>(payload >> (8 * k));
            return VtValue::makeNumbers(std::move(v), n * n, false, false);
        }
        default: fail(std::string("an inlined ") + typeNameOf(type) + " value, which this reader does not read.");
        }
    }

    static VtValue list(VtValue::Kind itemKind, std::vector<std::string> texts) {
        VtValue out;
        out.kind = VtValue::Kind::List;
        out.items.reserve(texts.size());
        for (auto& t : texts) out.items.push_back(VtValue::makeText(itemKind, std::move(t)));
        return out;
    }

    // Reads an eight-byte count and that many 32-bit indices, and looks each up: 't' in the
    // tokens, 's' in the strings, any other letter in the paths. An index out of range fails the
    // read.
    std::vector<std::string> indexList(Cursor& c, char table) {
        const std::uint64_t count = c.count(4);
        std::vector<std::string> out;
        out.reserve(count);
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint32_t i = c.read<std::uint32_t>();
            out.push_back(table == 't' ? tokenAt(i) : table == 's' ? stringAt(i) : pathAt(i));
        }
        return out;
    }

    VtValue dictionary(Cursor& c, int depth) {
        if (depth > kMaxNesting) fail("dictionaries nested deeper than 1024 levels.");
        // An entry takes at least 12 bytes here: a four-byte key index and an eight-byte offset to
        // the value's rep.
        const std::uint64_t count = c.count(12);
        VtValue out;
        out.kind = VtValue::Kind::Dictionary;
        for (std::uint64_t k = 0; k < count; ++k) {
            VtValue::DictEntry e;
            e.key = stringAt(c.read<std::uint32_t>());
            // This moves the cursor past the entry before the value is unpacked, so an entry
            // dropped below does not put the next key out of step.
            const std::uint64_t rep = nestedRep(c);
            try {
                // The empty key keeps the treatment of special field names out of dictionaries: a
                // token under the key "typeName" becomes ordinary text here.
                e.item = std::make_shared<VtValue>(unpack(rep, "", depth + 1));
            } catch (const UnknownType&) {
                dropped_ = true;
                continue;
            }
            const Type t = repType(rep);
            // Entries keep their type by name, for instance "float3[]" for an array of Vec3f. An
            // entry whose type has no text name is dropped below, even though its value could be
            // read.
            e.typeName = t == Dictionary ? "dictionary" : std::string(typeNameOf(t)) + ((rep & kArrayBit) ? "[]" : "");
            if (e.typeName.empty() || e.typeName == "[]") {
                dropped_ = true;
                continue;
            }
            out.entries.push_back(std::move(e));
        }
        return out;
    }

    // The file position an offset relative to `here` leads to; a position
    // before the start wraps around and fails like one beyond the end.
    std::size_t relative(std::size_t here, std::int64_t offset, const char* message) const {
        // The sum is unsigned, so a negative offset works by wrapping: 100 with offset -40 gives
        // 60. With -200 it gives a huge number, which the one test below refuses.
        const std::uint64_t target = static_cast<std::uint64_t>(here) + static_cast<std::uint64_t>(offset);
        if (target >= n_) fail(message);
        return static_cast<std::size_t>(target);
    }

    // A value rep reached through an offset relative to the offset's own
    // position; reading goes on after the rep.
    std::uint64_t nestedRep(Cursor& c) {
        // Taken before the read, since the offset counts from its own first byte. An offset of 8
        // stored at 100 leads to a rep at 108, directly after it, and the cursor goes on at 116.
        const std::size_t here = c.pos();
        const std::size_t repAt = relative(here, c.read<std::int64_t>(), "a value rep's offset lies beyond the file.");
        Cursor r = at(repAt, "nested value");
        const auto rep = r.read<std::uint64_t>();
        c.seek(repAt + 8);
        return rep;
    }

    // A list op has one slot for each part. A part whose bit is unset keeps its default kind,
    // which tells an absent part from one that is present but empty.
    VtValue listOp(Cursor& c, Type type) {
        const auto header = c.read<std::uint8_t>();
        VtValue out;
        out.kind = VtValue::Kind::ListOp;
        out.items.resize(VtValue::PartCount);
        // The explicit mark alone makes the explicit part an empty list, so "explicitly nothing"
        // is kept even when no items follow.
        if (header & IsExplicit) out.items[VtValue::Explicit].kind = VtValue::Kind::List;
        // This is the order in which the parts follow each other in the file, not the order of
        // their bit values: deleted (8) comes after appended (64). Reordering the table would read
        // one part's bytes as another's. A header of 0x60 reads the prepended items, then the
        // appended ones.
        const std::pair<int, int> parts[] = {{HasExplicit, VtValue::Explicit}, {HasAdded, VtValue::Added},
                                            {HasPrepended, VtValue::Prepended}, {HasAppended, VtValue::Appended},
                                            {HasDeleted, VtValue::Deleted}, {HasOrdered, VtValue::Ordered}};
        for (const auto& [bit, part] : parts) {
            if (!(header & bit)) continue;
            VtValue& items = out.items[static_cast<std::size_t>(part)];
            items.kind = VtValue::Kind::List;
            switch (type) {
            case TokenListOp: items = list(VtValue::Kind::String, indexList(c, 't')); break;
            case StringListOp: items = list(VtValue::Kind::String, indexList(c, 's')); break;
            case PathListOp: items = list(VtValue::Kind::Path, indexList(c, 'p')); break;
            case IntListOp: case UIntListOp: case Int64ListOp: case UInt64ListOp: {
                const std::size_t w = (type == IntListOp || type == UIntListOp) ? 4 : 8;
                const std::uint64_t count = c.count(w);
                for (std::uint64_t k = 0; k < count; ++k) {
                    double v;
                    if (type == IntListOp) v = c.read<std::int32_t>();
                    else if (type == UIntListOp) v = c.read<std::uint32_t>();
                    else if (type == Int64ListOp) v = static_cast<double>(c.read<std::int64_t>());
                    else v = static_cast<double>(c.read<std::uint64_t>());
                    items.items.push_back(VtValue::makeNumber(v, true));
                }
                break;
            }
            case ReferenceListOp: case PayloadListOp: {
                // Eight bytes is the least an item takes, an asset index and a path index; the
                // reads inside reference() check the rest.
                const std::uint64_t count = c.count(8);
                for (std::uint64_t k = 0; k < count; ++k) items.items.push_back(reference(c, type == ReferenceListOp, 0));
                break;
            }
            default: throw UnknownType{};
            }
        }
        return out;
    }

    // Serves references and payloads alike. withCustomData is true for references, which have the
    // layer offset in every version and a dictionary after it. A payload has the layer offset only
    // from version 0.8.0 and no dictionary.
    VtValue reference(Cursor& c, bool withCustomData, int depth) {
        std::string asset = stringAt(c.read<std::uint32_t>());
        const std::uint32_t p = c.read<std::uint32_t>();
        // A path slot the tree leaves unnamed is the empty path (no prim path).
        if (p >= paths_.size()) fail("a reference names a path index beyond the paths.");
        std::string path = paths_[p];
        if (withCustomData || version_ >= 800) c.skip(16); // layer offset, not kept
        // The dictionary is parsed for its side effect on the cursor: its length is known only by
        // reading it, and the next list item starts after it.
        if (withCustomData) dictionary(c, depth + 1);   // custom data, not kept
        // The text form: an asset alone, a prim path alone, or both.
        if (path.empty()) return VtValue::makeText(VtValue::Kind::Asset, std::move(asset));
        if (asset.empty()) return VtValue::makeText(VtValue::Kind::Path, std::move(path));
        return VtValue::makeReference(std::move(asset), std::move(path));
    }

    VtValue timeSamples(std::uint64_t offset, const std::string& key, int depth) {
        if (depth > kMaxNesting) fail("time samples nested deeper than 1024 levels.");
        Cursor c = at(offset, "time samples");
        // Two hops are made from here. The first offset leads to the rep of the times, the second,
        // stored after that rep, leads to the value count and the value reps.
        const std::uint64_t timesRep = nestedRep(c);
        // The second offset follows the times' rep.
        const std::size_t second = c.pos();
        Cursor values = at(relative(second, c.read<std::int64_t>(), "time samples lie beyond the file."), "time samples");
        const std::uint64_t count = values.count(8);
        VtValue times = unpack(timesRep, "", depth + 1);
        std::vector<double> t;
        // An empty list is let through apart, leaving t empty, so that a series of no samples is
        // accepted.
        if (!(times.kind == VtValue::Kind::List && times.items.empty()) && !times.numbersOf(t, 1, true))
            fail("time samples whose times are not numbers.");
        // The loop below indexes t by the value count, so the two must agree before it runs.
        if (t.size() != count) fail("time samples with " + std::to_string(t.size()) + " times and " + std::to_string(count) + " values.");
        VtValue out;
        out.kind = VtValue::Kind::TimeSamples;
        out.samples.reserve(count);
        // The field's key is handed on, so a sampled token is treated like a plain one. An
        // UnknownType from a single sample passes out of this method and drops the whole field.
        for (std::uint64_t k = 0; k < count; ++k) out.samples.emplace_back(t[k], unpack(values.read<std::uint64_t>(), key, depth + 1));
        return out;
    }

    // Turns a rep into a value. Numeric types are handled first by their layout, then scalars that
    // are a single index, then inlined empty containers, and last the types whose bytes lie at the
    // payload offset. The key matters only where the same stored type has different text forms. It
    // throws UnknownType for types to be dropped and fails for known types in a form it does not
    // read.
    VtValue unpack(std::uint64_t rep, const std::string& key, int depth) {
        if (depth > kMaxNesting) fail("values nested deeper than 1024 levels.");
        if (rep & kArrayEditBit) fail("a value rep with an array edit, which this reader does not read.");
        const Type type = repType(rep);
        const bool array = (rep & kArrayBit) != 0, inlined = (rep & kInlinedBit) != 0;
        const std::uint64_t payload = rep & kPayloadMask;
        if (type == Invalid || type >= TypeCount || type == Value || type == UnregisteredValue ||
            type == UnregisteredValueListOp)
            throw UnknownType{};
        const NumericLayout l = numericLayout(type);
        if (array) {
            if (l.width > 0) return numericArray(type, rep);
            if (payload == 0) return list(VtValue::Kind::String, {});
            Cursor c = at(payload, "array");
            if (version_ < 700) fail("arrays of texts in crates before 0.7.0 are not supported.");
            switch (type) {
            case Token: return list(VtValue::Kind::String, indexList(c, 't'));
            case String: return list(VtValue::Kind::String, indexList(c, 's'));
            case AssetPath: return list(VtValue::Kind::Asset, indexList(c, 't'));
            default: fail(std::string("an array of ") + typeNameOf(type) + " values, which this reader does not read.");
            }
        }
        if (l.width > 0) {
            if (inlined) return inlinedNumeric(type, payload);
            Cursor c = at(payload, "value");
            // element() reads its components without checks, so the whole value is tested here.
            if (static_cast<std::size_t>(l.width * l.bytes) > c.remaining()) fail("a value lies beyond the file.");
            std::vector<double> v;
            element(l, c.here(), v);
            return numericValue(type, std::move(v), false);
        }
        // For types that are one 32-bit index or enum number: the low half of the payload if
        // inlined, otherwise four bytes at the payload's offset.
        auto inlineIndex = [&]() -> std::uint64_t {
            if (inlined) return payload & 0xFFFFFFFFu;
            return at(payload, "value").read<std::uint32_t>();
        };
        switch (type) {
        case Token: {
            const std::string& t = tokenAt(inlineIndex());
            // Only the type name field yields a Token kind; a token anywhere else becomes a
            // String.
            return VtValue::makeText(key == SdfFieldKeys::TypeName ? VtValue::Kind::Token : VtValue::Kind::String, t);
        }
        case String: return VtValue::makeText(VtValue::Kind::String, stringAt(inlineIndex()));
        case AssetPath: return VtValue::makeText(VtValue::Kind::Asset, tokenAt(inlineIndex()));
        case Specifier: case Variability: case Permission: {
            const std::uint64_t e = inlineIndex();
            static const char* specifiers[] = {"def", "over", "class"};
            static const char* variabilities[] = {"varying", "uniform", "config"};
            static const char* permissions[] = {"public", "private"};
            const std::uint64_t limit = type == Permission ? 2 : 3;
            // Must precede the table lookup, since e comes straight from the file and indexes a
            // fixed array.
            if (e >= limit) fail(std::string("an unknown ") + (type == Specifier ? "specifier" : type == Variability ? "variability" : "permission") + ".");
            const char* word = type == Specifier ? specifiers[e] : type == Variability ? variabilities[e] : permissions[e];
            return VtValue::makeText(VtValue::Kind::Token, word);
        }
        case ValueBlock: return VtValue();
        default: break;
        }
        if (inlined) {
            // Empty containers may be written inline with a zero payload.
            if (payload != 0) fail(std::string("an inlined value of type ") + std::to_string(int(type)) + ", which this reader does not read.");
            if (type == Dictionary || type == VariantSelectionMap) {
                VtValue d;
                d.kind = VtValue::Kind::Dictionary;
                return d;
            }
            fail(std::string("an inlined value of type ") + std::to_string(int(type)) + ", which this reader does not read.");
        }
        // Takes the offset rather than a cursor because it opens its own cursors for the times and
        // the values.
        if (type == TimeSamples) return timeSamples(payload, key, depth);
        Cursor c = at(payload, "value");
        switch (type) {
        case Dictionary: return dictionary(c, depth + 1);
        case TokenListOp: case StringListOp: case PathListOp: case ReferenceListOp: case IntListOp:
        case Int64ListOp: case UIntListOp: case UInt64ListOp: case PayloadListOp:
            return listOp(c, type);
        case PathVector: return list(VtValue::Kind::Path, indexList(c, 'p'));
        case TokenVector: {
            // In the fields that list children the tokens are names of specs, so they get the
            // Token kind. In other fields the same stored type is a list of strings.
            const bool names = key == SdfFieldKeys::PrimChildren || key == SdfFieldKeys::Properties ||
                               key == SdfFieldKeys::VariantChildren || key == SdfFieldKeys::VariantSetChildren;
            return list(names ? VtValue::Kind::Token : VtValue::Kind::String, indexList(c, 't'));
        }
        case StringVector:
            // Sublayers are stored as plain strings but stand for asset paths, so they get the
            // Asset kind.
            return list(key == SdfFieldKeys::SubLayers ? VtValue::Kind::Asset : VtValue::Kind::String, indexList(c, 's'));
        case DoubleVector: {
            const std::uint64_t count = c.count(8);
            // count() has already matched the number against the bytes left at eight each, so this
            // allocation cannot exceed what the file holds.
            std::vector<double> v(count);
            for (auto& x : v) x = c.read<double>();
            return numericValue(Double, std::move(v), true);
        }
        case LayerOffsetVector: {
            const std::uint64_t count = c.count(16);
            // Each entry is 16 bytes, two doubles, and becomes a two-component element: 3 entries
            // give 6 numbers of width 2.
            std::vector<double> v(count * 2);
            for (auto& x : v) x = c.read<double>();
            if (v.empty()) return list(VtValue::Kind::String, {});
            return VtValue::makeNumbers(std::move(v), 2, true, false);
        }
        case VariantSelectionMap: {
            const std::uint64_t count = c.count(8);
            VtValue d;
            d.kind = VtValue::Kind::Dictionary;
            for (std::uint64_t k = 0; k < count; ++k) {
                VtValue::DictEntry e;
                e.typeName = "string";
                e.key = stringAt(c.read<std::uint32_t>());
                e.item = std::make_shared<VtValue>(VtValue::makeText(VtValue::Kind::String, stringAt(c.read<std::uint32_t>())));
                d.entries.push_back(std::move(e));
            }
            return d;
        }
        case Payload: return reference(c, false, depth);
        default: throw UnknownType{};
        }
    }

    const char* d_;
    std::size_t n_;
    SdfLayer& layer_;
    unsigned version_ = 0;
    // Indexed 0 to 5 in the order of the names in sectionNamed.
    Section sections_[6];
    std::vector<std::string> tokens_;
    std::vector<std::uint32_t> strings_;
    // The token index of the field's name and its packed value rep, checked and filled by
    // readFields.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> fields_;
    std::vector<std::int32_t> fieldSets_;
    // Full path text by path index. An empty string is a slot that the tree did not name.
    std::vector<std::string> paths_;
    bool dropped_ = false;
    std::shared_ptr<const void> owner_; // keeps d_ alive for arrays kept in place
};

} // namespace

// The only way into the reader. With an owner, array values in the layer may point into data, so
// the bytes must stay unchanged for as long as the owner lives; without one, arrays are copied and
// data is needed only during the call. On false, error holds the reason and the byte size is not
// set.
bool readUsdcLayer(const char* data, std::size_t size, SdfLayer& layer, std::string& error,
                   std::shared_ptr<const void> owner) {
    try {
        Reader(data, size, layer, std::move(owner)).run();
        layer.setByteSize(size);
        return true;
    } catch (const Failure& f) {
        error = f.message;
        return false;
    }
}

} // namespace usdkit
