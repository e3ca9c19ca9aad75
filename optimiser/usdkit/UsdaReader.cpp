// The text encoding's reader. The text is parsed into specs as written;
// values keep their written shape (VtValue) and are typed when read. Every
// nesting (prims, variants, dictionaries, lists, tuples) is limited, so a
// hostile file cannot exhaust the stack.
#include "usdkit/Layer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace usdkit {
namespace {

// Fields that hold list edits. A key named here is stored as a ListOp even when written with a
// plain '=', which then fills the Explicit part.
bool isListOpKey(const std::string& key) {
    return key == SdfFieldKeys::References || key == SdfFieldKeys::Payload || key == SdfFieldKeys::Inherits ||
           key == SdfFieldKeys::Specializes || key == SdfFieldKeys::ApiSchemas || key == SdfFieldKeys::VariantSetNames ||
           key == SdfFieldKeys::ConnectionPaths || key == SdfFieldKeys::TargetPaths;
}

// Thrown from whatever nesting the parser has reached and caught in readUsdaLayer, so the parse
// methods need no failure code to pass up.
struct ParseError {
    std::string message;
};

// A recursive descent parser over the caller's buffer. p_ is the one cursor: the parse methods
// move it forward, and those that try a shape first (numericList, value, parseProperty) save it
// and put it back when the shape does not fit. Reads are checked against end_, so the buffer needs
// no terminating zero. Specs go into layer_ as their statements are met, parents before their
// children.
class Parser {
public:
    // data and name are kept by pointer and reference, not copied, so both must outlive the
    // parser.
    Parser(const char* data, std::size_t size, SdfLayer& layer, const std::string& name)
        : p_(data), end_(data + size), begin_(data), layer_(layer), name_(name) {}

    // The header's version is passed over unread. Layer metadata goes to the pseudo-root's spec
    // and is looked for once, after the header line; from there on the text must be prim
    // statements, so a later '(' at this level is an error.
    void parseLayer() {
        // Header line "#usda 1.0".
        if (end_ - p_ < 5 || std::memcmp(p_, "#usda", 5) != 0) fail("missing the '#usda' header");
        while (p_ < end_ && *p_ != '\n') ++p_;
        skipSpace();
        if (peek() == '(') parseMetadata(layer_.GetPseudoRoot(), SdfPath::AbsoluteRootPath(), 0, true);
        for (;;) {
            skipSpace();
            // Tested by position and not by peek(), whose '\0' could also be a NUL byte in the
            // text.
            if (p_ >= end_) break;
            parsePrimStatement(SdfPath::AbsoluteRootPath(), 1);
        }
    }

private:
    // The line is found by counting newlines up to p_, a cost paid only on failure. The message
    // names the place of the cursor, so code that wants an earlier place named moves p_ back
    // first, as number does.
    [[noreturn]] void fail(const std::string& what) {
        std::size_t line = 1;
        for (const char* c = begin_; c < p_ && c < end_; ++c)
            if (*c == '\n') ++line;
        throw ParseError{name_ + ":" + std::to_string(line) + ": " + what + "."};
    }

    // The limit is inclusive: a depth equal to kMaxNesting passes and the next one throws.
    void checkDepth(int depth, const char* what) {
        if (depth > kMaxNesting) throw ParseError{std::string(what) + " nested deeper than 1024 levels."};
    }

    // Called by peek, and so by accept and expect, and by peekWord, which lets comments stand
    // between tokens. The inner characters of quoted texts, assets and paths are read without it,
    // so a '#' there is kept.
    void skipSpace() {
        while (p_ < end_) {
            char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++p_;
            else if (c == '#') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
                p_ += 2;
                while (p_ + 1 < end_ && !(p_[0] == '*' && p_[1] == '/')) ++p_;
                if (p_ + 1 >= end_) fail("unterminated comment");
                p_ += 2;
            } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else break;
        }
    }

    // Does not take the character, though blanks before it are gone afterwards. The '\0' at the
    // end matches no token, so a loop waiting for a closing bracket falls through to a call that
    // fails instead of running on.
    char peek() {
        skipSpace();
        return p_ < end_ ? *p_ : '\0';
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++p_;
    }

    bool accept(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }

    static bool identStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }

    // An identifier; with namespaces, parts joined by ':' (and "::" in type names).
    std::string identifier(bool namespaced) {
        skipSpace();
        if (p_ >= end_ || !identStart(*p_)) fail("expected a name");
        const char* s = p_;
        // A ':' is taken only when a letter, '_' or another ':' follows, so "primvars:st" is one
        // name. A '.' ends the name, which leaves suffixes such as ".connect" to parseProperty.
        while (p_ < end_ && (identChar(*p_) || (namespaced && *p_ == ':' && p_ + 1 < end_ &&
                                               (identStart(p_[1]) || p_[1] == ':'))))
            ++p_;
        return std::string(s, p_);
    }

    // Matches a whole word: the character after it must not continue a name, so "custom" does not
    // match at "customData". Blanks are skipped even when the answer is false.
    bool peekWord(const char* word) {
        skipSpace();
        std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        return p_ + n >= end_ || !identChar(p_[n]);
    }

    bool acceptWord(const char* word) {
        if (!peekWord(word)) return false;
        p_ += std::strlen(word);
        return true;
    }

    // The tripled forms may hold line breaks and lone quotes. An empty "" takes the single form,
    // because no third quote follows and the second one closes it.
    std::string quoted() {
        skipSpace();
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) fail("expected a quoted text");
        char q = *p_;
        bool triple = end_ - p_ >= 3 && p_[1] == q && p_[2] == q;
        p_ += triple ? 3 : 1;
        std::string out;
        for (;;) {
            if (p_ >= end_) fail("unterminated string");
            char c = *p_;
            if (triple ? (end_ - p_ >= 3 && p_[0] == q && p_[1] == q && p_[2] == q) : c == q) {
                p_ += triple ? 3 : 1;
                return out;
            }
            if (!triple && c == '\n') fail("unterminated string");
            // The escaped character is consumed here, before the closing test can see it, so an
            // escaped quote stays in the text. An escape not listed below yields the character
            // itself, a line break included.
            if (c == '\\') {
                ++p_;
                if (p_ >= end_) fail("unterminated string");
                char e = *p_++;
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '0': out += '\0'; break;
                // Takes at most two hex digits: \x4a gives 4, then 4 * 16 + 10 = 74, the byte 'J'.
                // The OR with 32 folds capital letters to small ones, so \x4A reads the same.
                case 'x': {
                    int v = 0, k = 0;
                    while (k < 2 && p_ < end_ && std::isxdigit(static_cast<unsigned char>(*p_))) {
                        char h = *p_++;
                        v = v * 16 + (h <= '9' ? h - '0' : (h | 32) - 'a' + 10);
                        ++k;
                    }
                    out += static_cast<char>(v);
                    break;
                }
                default: out += e; break;
                }
                continue;
            }
            out += c;
            ++p_;
        }
    }

    // Expects p_ on the opening '@'. Backslashes are not escapes here. "@@" with no third '@' is
    // an empty path, not a triple opening. The single form must end on its line; the triple form
    // may run over several.
    std::string assetText() {
        // @path@ or @@@path@@@ (the latter may hold '@').
        if (end_ - p_ >= 3 && p_[1] == '@' && p_[2] == '@') {
            p_ += 3;
            const char* s = p_;
            while (end_ - p_ >= 3 && !(p_[0] == '@' && p_[1] == '@' && p_[2] == '@')) ++p_;
            if (end_ - p_ < 3) fail("unterminated asset path");
            std::string t(s, p_);
            p_ += 3;
            return t;
        }
        ++p_;
        const char* s = p_;
        while (p_ < end_ && *p_ != '@' && *p_ != '\n') ++p_;
        if (p_ >= end_ || *p_ != '@') fail("unterminated asset path");
        std::string t(s, p_);
        ++p_;
        return t;
    }

    // Returns the text between the brackets as written. Making it absolute is left to
    // absolutePaths, because the prim it is relative to is not known here.
    std::string pathText() {
        ++p_; // '<'
        const char* s = p_;
        while (p_ < end_ && *p_ != '>' && *p_ != '\n') ++p_;
        if (p_ >= end_ || *p_ != '>') fail("unterminated path");
        std::string t(s, p_);
        ++p_;
        return t;
    }

    // Decides from the first characters whether to call number, which does the full check: "-name"
    // passes here, since "-n" could begin -nan, and then fails there as malformed.
    bool atNumber() {
        skipSpace();
        if (p_ >= end_) return false;
        char c = *p_;
        if ((c >= '0' && c <= '9') || c == '.') return true;
        if ((c == '-' || c == '+') && p_ + 1 < end_) {
            char d = p_[1];
            return (d >= '0' && d <= '9') || d == '.' || d == 'i' || d == 'n';
        }
        return peekWord("inf") || peekWord("nan");
    }

    // integral turns false on a '.', an exponent, inf or nan: 3 is integral, 3.0 and 3e2 are not.
    double number(bool& integral) {
        skipSpace();
        integral = true;
        bool negative = false;
        const char* s = p_;
        // The sign is taken off by hand because std::from_chars rejects a leading '+'; it is
        // applied again on return.
        if (p_ < end_ && (*p_ == '-' || *p_ == '+')) {
            negative = *p_ == '-';
            ++p_;
        }
        if (acceptWord("inf")) {
            integral = false;
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        if (acceptWord("nan")) {
            integral = false;
            return std::numeric_limits<double>::quiet_NaN();
        }
        const char* digits = p_;
        // Gathers the longest run that could be a number; from_chars must then use up the whole
        // run. In "1.2.3" it stops at the second '.', so r.ptr differs from p_ and the text is
        // refused. A sign inside the run counts only after an exponent letter.
        while (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' ||
                             ((*p_ == '-' || *p_ == '+') && (p_[-1] == 'e' || p_[-1] == 'E')))) {
            if (*p_ == '.' || *p_ == 'e' || *p_ == 'E') integral = false;
            ++p_;
        }
        double v = 0;
        auto r = std::from_chars(digits, p_, v);
        if (r.ec == std::errc::result_out_of_range) {
            v = std::numeric_limits<double>::infinity();
        } else if (r.ec != std::errc() || r.ptr != p_) {
            p_ = s;
            fail("malformed number");
        }
        return negative ? -v : v;
    }

    // Numbers and tuples of numbers of one width: the compact form of a
    // numeric list. False, position restored, when the list holds anything
    // else.
    bool numericList(VtValue& out, int depth) {
        // out is not written before the list is known to fit, so after a false return value goes
        // on filling the same object in the general form.
        const char* start = p_;
        std::vector<double> values;
        int width = -1;
        bool integral = true;
        ++p_; // '['
        if (accept(']')) {
            out.kind = VtValue::Kind::List;
            return true;
        }
        for (;;) {
            // w counts the numbers of one element, and the first element sets the width: [(1, 2,
            // 3), (4, 5, 6)] gives six values of width 3, [1, 2] two of width 1. [1, (2, 3)] has
            // widths 1 and 2 and is left to the general form.
            int w = 0;
            if (!numericElement(values, w, integral, depth + 1)) {
                p_ = start;
                return false;
            }
            if (width < 0) width = w;
            else if (w != width) {
                p_ = start;
                return false;
            }
            // A trailing comma before the closing bracket is accepted.
            if (accept(',')) {
                if (accept(']')) break;
                continue;
            }
            if (accept(']')) break;
            p_ = start;
            return false;
        }
        out = VtValue::makeNumbers(std::move(values), width, true, integral);
        return true;
    }

    // Appends one number, or a tuple's numbers with inner tuples flattened: ((1, 0), (0, 1))
    // appends 1, 0, 0, 1 and adds 4 to w. On false the cursor and values stay as far as it got, so
    // the caller must reset p_ and discard values. A malformed number throws instead, as it is an
    // error in either form.
    bool numericElement(std::vector<double>& values, int& w, bool& integral, int depth) {
        checkDepth(depth, "values");
        if (atNumber()) {
            bool i;
            values.push_back(number(i));
            integral = integral && i;
            w += 1;
            return true;
        }
        if (peek() != '(') return false;
        ++p_;
        if (accept(')')) return false;
        for (;;) {
            if (!numericElement(values, w, integral, depth + 1)) return false;
            if (accept(',')) {
                if (accept(')')) return true;
                continue;
            }
            return accept(')');
        }
    }

    // Chooses by the first character. Lists and tuples are tried as plain numbers first, which are
    // handed over as one vector of doubles, and are parsed again item by item when they hold
    // something else, as in [1, "a"]. None becomes an empty value; other bare words apart from
    // true and false become tokens.
    VtValue value(int depth) {
        checkDepth(depth, "values");
        char c = peek();
        if (c == '[') {
            VtValue out;
            if (numericList(out, depth)) return out;
            ++p_;
            out.kind = VtValue::Kind::List;
            if (accept(']')) return out;
            for (;;) {
                out.items.push_back(value(depth + 1));
                if (accept(',')) {
                    if (accept(']')) break;
                    continue;
                }
                expect(']');
                break;
            }
            return out;
        }
        if (c == '(') {
            const char* start = p_;
            std::vector<double> values;
            int w = 0;
            bool integral = true;
            if (numericElement(values, w, integral, depth)) return VtValue::makeNumbers(std::move(values), w, false, integral);
            // numericElement does not restore the cursor, so it is set back to just after the '('
            // here.
            p_ = start + 1;
            VtValue out;
            out.kind = VtValue::Kind::Tuple;
            if (accept(')')) return out;
            for (;;) {
                out.items.push_back(value(depth + 1));
                if (accept(',')) {
                    if (accept(')')) break;
                    continue;
                }
                expect(')');
                break;
            }
            return out;
        }
        if (c == '{') return dictionary(depth);
        if (c == '"' || c == '\'') return VtValue::makeText(VtValue::Kind::String, quoted());
        if (c == '@') {
            std::string asset = assetText();
            // A path after the asset belongs to it: @car.usda@</Car> becomes one Reference holding
            // both texts.
            if (peek() == '<') {
                VtValue ref = VtValue::makeReference(asset, pathText());
                skipReferenceMetadata(depth);
                return ref;
            }
            if (peek() == '(') {
                VtValue ref = VtValue::makeReference(asset, "");
                skipReferenceMetadata(depth);
                return ref;
            }
            return VtValue::makeText(VtValue::Kind::Asset, asset);
        }
        if (c == '<') {
            std::string path = pathText();
            return VtValue::makeText(VtValue::Kind::Path, path);
        }
        // Must come before the word test: inf and nan also start like a name and would end up as
        // tokens.
        if (atNumber()) {
            bool integral;
            double d = number(integral);
            return VtValue::makeNumber(d, integral);
        }
        if (identStart(c)) {
            std::string word = identifier(true);
            if (word == "true") return VtValue::makeBool(true);
            if (word == "false") return VtValue::makeBool(false);
            if (word == "None") return VtValue();
            return VtValue::makeText(VtValue::Kind::Token, word);
        }
        fail("expected a value");
    }

    // Layer offsets and custom data after a reference: read and dropped.
    void skipReferenceMetadata(int depth) {
        if (peek() != '(') return;
        // Parsing into a throwaway spec moves the cursor past the matching ')' and still reports
        // syntax errors inside.
        SdfSpec scratch;
        parseMetadata(scratch, SdfPath::AbsoluteRootPath(), depth + 1, false);
    }

    // { type key = value } or, for time samples, { time: value }.
    VtValue dictionary(int depth) {
        checkDepth(depth, "dictionaries");
        expect('{');
        VtValue out;
        out.kind = VtValue::Kind::Dictionary;
        for (;;) {
            if (accept('}')) return out;
            // The first numeric key turns the whole value into TimeSamples, so "{}" stays an empty
            // Dictionary. Samples keep the order of the text; they are not sorted here.
            if (atNumber()) {
                out.kind = VtValue::Kind::TimeSamples;
                bool integral;
                double t = number(integral);
                expect(':');
                VtValue v = value(depth + 1);
                out.samples.emplace_back(t, std::move(v));
            } else {
                VtValue::DictEntry e;
                if (acceptWord("dictionary")) e.typeName = "dictionary";
                else {
                    e.typeName = identifier(true);
                    if (accept('[')) {
                        expect(']');
                        e.typeName += "[]";
                    }
                }
                // A quoted key may hold characters that identifier refuses, such as a blank.
                e.key = (peek() == '"' || peek() == '\'') ? quoted() : identifier(true);
                expect('=');
                e.item = std::make_shared<VtValue>(value(depth + 1));
                out.entries.push_back(std::move(e));
            }
            accept(',');
            accept(';');
        }
    }

    // Stores v as one part of the field's ListOp. A single value becomes a list of one and None an
    // empty list, so "references = None" is an explicit list without items. A prepend and an
    // append of the same key are both kept, while a second prepend replaces the first.
    void setListOp(SdfSpec& spec, const std::string& key, int part, VtValue v) {
        VtValue list;
        if (v.kind == VtValue::Kind::List) list = std::move(v);
        else if (v.kind == VtValue::Kind::Empty) list.kind = VtValue::Kind::List;
        else {
            list.kind = VtValue::Kind::List;
            list.items.push_back(std::move(v));
        }
        VtValue* op = spec.get(key);
        if (!op || op->kind != VtValue::Kind::ListOp) {
            VtValue fresh;
            fresh.kind = VtValue::Kind::ListOp;
            // One slot for each part, indexed by the numbers listOpPart returns; a part that is
            // not written stays an empty value.
            fresh.items.resize(VtValue::PartCount);
            spec.set(key, std::move(fresh));
            // op was null or pointed at the value just replaced, so it is looked up again.
            op = spec.get(key);
        }
        op->items[static_cast<std::size_t>(part)] = std::move(list);
    }

    // Returns the slot in the ListOp, or -1 when the word is no list edit and the caller must read
    // it as something else.
    static int listOpPart(const std::string& word) {
        if (word == "add") return VtValue::Added;
        if (word == "prepend") return VtValue::Prepended;
        if (word == "append") return VtValue::Appended;
        if (word == "delete") return VtValue::Deleted;
        if (word == "reorder") return VtValue::Ordered;
        return -1;
    }

    // Paths in connections and targets are made absolute against the prim.
    void absolutePaths(VtValue& v, const SdfPath& anchor) {
        if (v.kind == VtValue::Kind::Path) v.text = SdfPath(v.text).MakeAbsolutePath(anchor).GetString();
        for (auto& item : v.items) absolutePaths(item, anchor);
        // A path that comes with an asset names a prim of that other layer and is left alone; with
        // an empty asset it is anchored like a plain path.
        if (v.kind == VtValue::Kind::Reference && !v.text2.empty() && v.text.empty())
            v.text2 = SdfPath(v.text2).MakeAbsolutePath(anchor).GetString();
    }

    // ( key = value ... ); a bare text is the documentation.
    void parseMetadata(SdfSpec& spec, const SdfPath& anchor, int depth, bool layerLevel) {
        checkDepth(depth, "metadata");
        expect('(');
        for (;;) {
            if (accept(')')) return;
            char c = peek();
            if (c == '"' || c == '\'') {
                spec.set(SdfFieldKeys::Documentation, VtValue::makeText(VtValue::Kind::String, quoted()));
            } else {
                std::string word = identifier(true);
                // In "prepend apiSchemas = ..." the first word names the part and the key follows;
                // otherwise the first word is the key itself.
                int part = listOpPart(word);
                std::string key = part >= 0 ? identifier(true) : word;
                expect('=');
                VtValue v = value(depth + 1);
                // Short spellings are mapped to their field names before the tests below, so these
                // see one key for a field.
                if (key == "doc") key = SdfFieldKeys::Documentation;
                if (key == "variants") key = SdfFieldKeys::VariantSelection;
                if (!layerLevel && (key == SdfFieldKeys::References || key == SdfFieldKeys::Payload ||
                                    key == SdfFieldKeys::Inherits || key == SdfFieldKeys::Specializes))
                    absolutePaths(v, anchor);
                // A list word makes a ListOp even of a key that isListOpKey does not know, so the
                // kind of edit is kept.
                if (isListOpKey(key) || part >= 0) setListOp(spec, key, part >= 0 ? part : VtValue::Explicit, std::move(v));
                else spec.set(key, std::move(v));
            }
            accept(';');
        }
    }

    // Reads a statement such as def Mesh "Body" (...) { ... }. The type and the metadata may be
    // missing; the braces may not.
    void parsePrimStatement(const SdfPath& parent, int depth) {
        checkDepth(depth, "prims");
        std::string specifier;
        if (acceptWord("def")) specifier = "def";
        else if (acceptWord("over")) specifier = "over";
        else if (acceptWord("class")) specifier = "class";
        else fail("expected 'def', 'over' or 'class'");
        std::string typeName;
        if (peek() != '"' && peek() != '\'') typeName = identifier(true);
        std::string name = quoted();
        // The name becomes one element of the path, so it is checked before AppendChild; a '/' in
        // it would otherwise name another place.
        if (!SdfPath::IsValidIdentifier(name)) fail("invalid prim name '" + name + "'");
        SdfPath path = parent.AppendChild(name);
        SdfSpec& spec = layer_.CreateSpec(path, SdfSpecType::Prim);
        spec.set(SdfFieldKeys::Specifier, VtValue::makeText(VtValue::Kind::Token, specifier));
        if (!typeName.empty()) spec.set(SdfFieldKeys::TypeName, VtValue::makeText(VtValue::Kind::Token, typeName));
        if (peek() == '(') parseMetadata(layer_.CreateSpec(path, SdfSpecType::Prim), path, depth, false);
        parseBody(path, depth);
    }

    // Shared by prims and variants. For a variant, path is the variant's own path, so its children
    // and properties are stored below that and stay apart from the prim's.
    void parseBody(const SdfPath& path, int depth) {
        expect('{');
        for (;;) {
            if (accept('}')) return;
            // The keywords are ruled out before parseProperty, which would take an unknown first
            // word as a type name. peekWord leaves the specifier in place because
            // parsePrimStatement reads it again.
            if (peekWord("def") || peekWord("over") || peekWord("class")) {
                parsePrimStatement(path, depth + 1);
            } else if (acceptWord("variantSet")) {
                parseVariantSet(path, depth);
            } else if (peekWord("reorder")) {
                acceptWord("reorder");
                // The order list is read to get past it and then dropped; no spec records it.
                identifier(false);
                expect('=');
                value(depth + 1);
            } else {
                parseProperty(path, depth);
            }
            accept(';');
        }
    }

    // Reads variantSet "color" = { "red" { ... } }. On a prim /Car the set's spec is at
    // "/Car{color=}", with an empty selection, and each variant has a spec of its own at the path
    // with its selection.
    void parseVariantSet(const SdfPath& prim, int depth) {
        std::string setName = quoted();
        if (!SdfPath::IsValidIdentifier(setName)) fail("invalid variant set name '" + setName + "'");
        expect('=');
        expect('{');
        SdfPath setPath(prim.GetString() + "{" + setName + "=}");
        layer_.CreateSpec(setPath, SdfSpecType::VariantSet);
        for (;;) {
            if (accept('}')) return;
            std::string variant = quoted();
            SdfPath variantPath = prim.AppendVariantSelection(setName, variant);
            layer_.CreateSpec(variantPath, SdfSpecType::Variant);
            if (peek() == '(') parseMetadata(*layer_.GetSpec(variantPath), prim, depth + 1, false);
            parseBody(variantPath, depth + 1);
        }
    }

    void parseProperty(const SdfPath& prim, int depth) {
        int part = -1;
        {
            skipSpace();
            // A list word may open the statement, as in "prepend rel targets = ...". The first
            // word is read as a trial; when it is no list word it is a type or a keyword such as
            // "custom", and the cursor goes back to it.
            const char* save = p_;
            if (identStart(peek())) {
                std::string w = identifier(false);
                part = listOpPart(w);
                if (part < 0) p_ = save;
            }
        }
        bool custom = acceptWord("custom");
        std::string variability;
        if (acceptWord("uniform")) variability = "uniform";
        else if (acceptWord("varying")) variability = "varying";
        else if (acceptWord("config")) variability = "config";
        if (acceptWord("rel")) {
            std::string name = identifier(true);
            SdfPath path = prim.AppendProperty(name);
            SdfSpec& spec = layer_.CreateSpec(path, SdfSpecType::Relationship);
            if (custom) spec.set(SdfFieldKeys::Custom, VtValue::makeBool(true));
            if (accept('.')) identifier(false); // ".default" and similar suffixes
            if (accept('=')) {
                VtValue v = value(depth + 1);
                absolutePaths(v, prim);
                setListOp(spec, SdfFieldKeys::TargetPaths, part >= 0 ? part : VtValue::Explicit, std::move(v));
            }
            if (peek() == '(') parseMetadata(*layer_.GetSpec(path), prim, depth + 1, false);
            return;
        }
        std::string typeName = identifier(true);
        if (accept('[')) {
            expect(']');
            typeName += "[]";
        }
        std::string name = identifier(true);
        SdfPath path = prim.AppendProperty(name);
        // "float x = 1" and "float x.timeSamples = {...}" are separate statements for one path and
        // fill different fields, so CreateSpec may be called for a path that already has a spec.
        SdfSpec& spec = layer_.CreateSpec(path, SdfSpecType::Attribute);
        spec.set(SdfFieldKeys::TypeName, VtValue::makeText(VtValue::Kind::Token, typeName));
        if (custom) spec.set(SdfFieldKeys::Custom, VtValue::makeBool(true));
        if (!variability.empty()) spec.set(SdfFieldKeys::Variability, VtValue::makeText(VtValue::Kind::Token, variability));
        std::string suffix;
        // Tests the raw character without skipping blanks: the suffix must follow the name
        // directly.
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            suffix = identifier(false);
        }
        // A declaration without '=' is kept too; its spec then has a type but no value.
        if (accept('=')) {
            VtValue v = value(depth + 1);
            SdfSpec& target = *layer_.GetSpec(path);
            if (suffix == "connect") {
                absolutePaths(v, prim);
                setListOp(target, SdfFieldKeys::ConnectionPaths, part >= 0 ? part : VtValue::Explicit, std::move(v));
            } else if (suffix == "timeSamples") {
                // With no numeric key to mark it, "{}" arrives as an empty Dictionary. It is let
                // through as a set of no samples, and its kind is corrected below.
                if (v.kind != VtValue::Kind::TimeSamples && !(v.kind == VtValue::Kind::Dictionary && v.entries.empty()))
                    fail("time samples expected for '" + name + "'");
                v.kind = VtValue::Kind::TimeSamples;
                target.set(SdfFieldKeys::TimeSamples, std::move(v));
            } else if (suffix.empty()) {
                target.set(SdfFieldKeys::Default, std::move(v));
            } else {
                target.set(suffix, std::move(v)); // kept as read ("spline" and the like)
            }
        }
        if (peek() == '(') parseMetadata(*layer_.GetSpec(path), prim, depth + 1, false);
    }

    const char* p_;
    const char* end_;
    const char* begin_;
    SdfLayer& layer_;
    const std::string& name_; // the layer's file, which messages name
};

} // namespace

// On failure error is set and the specs stored up to that point stay in layer, so a caller that
// gets false should not take it for empty. The byte size is set after a complete parse only.
// Exceptions other than ParseError, such as std::bad_alloc, pass through to the caller.
bool readUsdaLayer(const char* data, std::size_t size, SdfLayer& layer, std::string& error, const std::string& name) {
    try {
        Parser parser(data, size, layer, name);
        parser.parseLayer();
        layer.setByteSize(size);
        return true;
    } catch (const ParseError& e) {
        error = e.message;
        return false;
    }
}

} // namespace usdkit
