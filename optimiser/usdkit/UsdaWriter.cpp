// The text encoding's writer. The layout is fixed: four spaces per level,
// metadata in parentheses, properties before child prims, numbers in their
// shortest round-trip form (as float for single-precision types), so the
// same layer always gives the same bytes.
#include "usdkit/Layer.h"

#include <charconv>
#include <cmath>
#include <set>

namespace usdkit {
namespace {

// Decides from the declared type name whether numbers are written as float. The array suffix is
// cut off first, so "color3f[]" is judged as "color3f" and its final f gives true, while "double3"
// and "matrix4d" give false. An empty name, which metadata passes in, gives false, so those
// numbers keep full double precision.
bool singlePrecision(const std::string& typeName) {
    std::string base = typeName.substr(0, typeName.find('['));
    if (base.empty()) return false;
    if (base.compare(0, 4, "half") == 0 || base.compare(0, 5, "float") == 0 || base == "quatf" || base == "quath") return true;
    char last = base.back();
    return (last == 'f' || last == 'h') && base != "half";
}

// Numbers arrive as doubles whatever type they had, and the two flags pick the text form. With
// single set, a float 0.1, held as 0.10000000149011612, is narrowed back and comes out as 0.1.
void appendNumber(std::string& out, double v, bool integral, bool single) {
    // to_chars may add a sign or other detail to a NaN, so one fixed spelling is written instead.
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    // A double in its shortest form takes at most 24 characters, so to_chars has room and r.ec
    // needs no test.
    char buffer[64];
    std::to_chars_result r;
    // Whole numbers go through long long because the shortest form of the double 1000000 is 1e+06,
    // while this branch gives 1000000. The bound lies below 2^53 (about 9.007e15), so the cast is
    // exact and in range; larger values use the floating forms.
    if (integral && std::fabs(v) < 9e15 && v == std::floor(v))
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(v));
    else if (single)
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v));
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and pass for a control character. With it, bytes from 0x80 up are copied
            // unchanged, and only control bytes are escaped, so 0x1B becomes \x1b.
            if (static_cast<unsigned char>(c) < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\x";
                out += hex[(c >> 4) & 15];
                out += hex[c & 15];
            } else out += c;
        }
    }
    out += '"';
}

// A path that contains @ would seem to end early between single delimiters, so it gets triple
// ones.
void appendAsset(std::string& out, const std::string& asset) {
    if (asset.find('@') != std::string::npos) out += "@@@" + asset + "@@@";
    else out += "@" + asset + "@";
}

// Walks the layer depth first and appends to out_, so the order of calls is the order of the text.
// prim() writes a header and hands over to body(), which calls property() and then prim() again
// for children. prim(), property(), body() and field() end their last line themselves; value() and
// metadataBlock() leave the line open, so the caller must add the newline.
class Writer {
public:
    explicit Writer(const SdfLayer& layer) : layer_(layer) {}

    std::string run() {
        out_ = "#usda 1.0\n";
        const SdfSpec& root = layer_.GetPseudoRoot();
        // The fields are gathered first so that the parentheses can be left out when PrimChildren
        // is the sole field. Pointers are enough because the layer is const and stays unchanged
        // during the walk.
        std::vector<const std::pair<std::string, VtValue>*> meta;
        for (const auto& f : root.fields)
            if (f.first != SdfFieldKeys::PrimChildren) meta.push_back(&f);
        if (!meta.empty()) {
            out_ += "(\n";
            for (auto* f : meta) field(f->first, f->second, 1, "");
            out_ += ")\n";
        }
        // Prims follow the order of the stored name list; nothing is sorted here.
        for (const auto& name : layer_.listNames(SdfPath::AbsoluteRootPath(), SdfFieldKeys::PrimChildren)) {
            out_ += "\n";
            prim(SdfPath::AbsoluteRootPath().AppendChild(name), 0);
        }
        return out_;
    }

private:
    void indent(int level) { out_.append(static_cast<std::size_t>(level) * 4, ' '); }

    void numbers(const VtValue& v, bool single) {
        std::vector<double> widened;
        // doubles() returns either the value's own vector or widened, filled from int or float
        // storage. widened must therefore live as long as the reference does.
        const std::vector<double>& numbers = v.doubles(widened);
        auto element = [&](std::size_t first) {
            if (v.width == 1) {
                appendNumber(out_, numbers[first], v.integral, single);
                return;
            }
            // Sixteen numbers are written as four nested rows. At k = 0 a row opens, at k = 4, 8
            // and 12 the row closes and the next opens, and the end closes both levels, giving "(
            // (a, b, c, d), (e, ...) )".
            bool matrix = v.width == 16;
            out_ += matrix ? "( " : "(";
            for (int k = 0; k < v.width; ++k) {
                if (matrix && k % 4 == 0) out_ += k == 0 ? "(" : "), (";
                else if (k > 0) out_ += ", ";
                appendNumber(out_, numbers[first + static_cast<std::size_t>(k)], v.integral, single);
            }
            out_ += matrix ? ") )" : ")";
        };
        // A width below 1 counts as 1; a step of 0 would keep the array loop from ever ending.
        std::size_t w = static_cast<std::size_t>(v.width < 1 ? 1 : v.width);
        if (!v.array) {
            if (numbers.size() >= w) element(0);
            return;
        }
        out_ += "[";
        // An incomplete element at the end is left out: seven numbers of width 3 give two tuples,
        // since 6 + 3 exceeds 7.
        for (std::size_t i = 0; i + w <= numbers.size(); i += w) {
            if (i) out_ += ", ";
            element(i);
        }
        out_ += "]";
    }

    // Appends a value to the current line. level is the level of the line the value starts on,
    // needed to align the closing brace of a dictionary or of time samples. typeName affects only
    // float or double precision and is passed down to list items, tuple items and samples.
    void value(const VtValue& v, int level, const std::string& typeName) {
        bool single = singlePrecision(typeName);
        switch (v.kind) {
        case VtValue::Kind::Empty: out_ += "None"; break;
        case VtValue::Kind::Bool: out_ += v.number != 0 ? "true" : "false"; break;
        case VtValue::Kind::Number: appendNumber(out_, v.number, v.integral, single); break;
        case VtValue::Kind::String:
        case VtValue::Kind::Token: appendQuoted(out_, v.text); break;
        case VtValue::Kind::Asset: appendAsset(out_, v.text); break;
        case VtValue::Kind::Path: out_ += "<" + v.text + ">"; break;
        case VtValue::Kind::Reference:
            // Either part can stand alone: a reference within the same layer has just the path,
            // one to a whole asset just the asset.
            if (!v.text.empty()) appendAsset(out_, v.text);
            if (!v.text2.empty()) out_ += "<" + v.text2 + ">";
            break;
        case VtValue::Kind::Numbers: numbers(v, single); break;
        case VtValue::Kind::List:
        case VtValue::Kind::Tuple: {
            bool list = v.kind == VtValue::Kind::List;
            out_ += list ? "[" : "(";
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i) out_ += ", ";
                value(v.items[i], level, typeName);
            }
            out_ += list ? "]" : ")";
            break;
        }
        case VtValue::Kind::Dictionary:
            out_ += "{\n";
            // Each entry brings its own type name, which replaces the outer one for precision. A
            // nested dictionary may have none, hence the fallback word. Keys that are not
            // identifiers, such as "my key", must be quoted to stay one token.
            for (const auto& e : v.entries) {
                indent(level + 1);
                out_ += e.typeName.empty() ? "dictionary" : e.typeName;
                out_ += " ";
                if (SdfPath::IsValidIdentifier(e.key)) out_ += e.key;
                else appendQuoted(out_, e.key);
                out_ += " = ";
                value(*e.item, level + 1, e.typeName);
                out_ += "\n";
            }
            indent(level);
            out_ += "}";
            break;
        case VtValue::Kind::TimeSamples:
            out_ += "{\n";
            for (const auto& s : v.samples) {
                indent(level + 1);
                // Time codes are formatted as doubles even when the samples are single precision,
                // so that the attribute's type does not round them.
                appendNumber(out_, s.first, false, false);
                out_ += ": ";
                value(s.second, level + 1, typeName);
                out_ += ",\n";
            }
            indent(level);
            out_ += "}";
            break;
        case VtValue::Kind::ListOp: break; // written by field()
        }
    }

    // Gives the keyword for fields whose name in the text differs from their key; nullptr means
    // the key is written as it is.
    static const char* textKey(const std::string& key) {
        if (key == SdfFieldKeys::Documentation) return "doc";
        if (key == SdfFieldKeys::VariantSelection) return "variants";
        return nullptr;
    }

    // One metadata line (or several for a list operation).
    void field(const std::string& key, const VtValue& v, int level, const std::string& typeName) {
        const char* alias = textKey(key);
        std::string name = alias ? alias : key;
        if (v.kind == VtValue::Kind::ListOp) {
            static const char* prefixes[VtValue::PartCount] = {"", "add ", "prepend ", "append ", "delete ", "reorder "};
            // Parts are written in this order and not by index, so deletions come before
            // additions. prefixes is indexed by the part value, so both tables must be kept in
            // step with the enum.
            static const int order[VtValue::PartCount] = {VtValue::Explicit, VtValue::Deleted, VtValue::Added,
                                                          VtValue::Prepended, VtValue::Appended, VtValue::Ordered};
            for (int part : order) {
                if (static_cast<std::size_t>(part) >= v.items.size()) continue;
                const VtValue& list = v.items[static_cast<std::size_t>(part)];
                // An Empty part was never set and gets no line. That differs from an explicit list
                // with no items, which is written as None below because it states that the list is
                // empty.
                if (list.kind == VtValue::Kind::Empty) continue;
                indent(level);
                out_ += prefixes[part] + name + " = ";
                // A lone reference, path or asset is written without brackets. Other single items
                // keep them, so one name in a list of strings still comes out as ["name"].
                bool single = list.kind == VtValue::Kind::List && list.items.size() == 1 &&
                              (list.items[0].kind == VtValue::Kind::Reference || list.items[0].kind == VtValue::Kind::Path ||
                               list.items[0].kind == VtValue::Kind::Asset);
                if (single) value(list.items[0], level, typeName);
                else if (list.kind == VtValue::Kind::List && list.items.empty() && part == VtValue::Explicit) out_ += "None";
                else value(list, level, typeName);
                out_ += "\n";
            }
            return;
        }
        indent(level);
        // Documentation is written as a bare quoted string with no key in front.
        if (key == SdfFieldKeys::Documentation) {
            appendQuoted(out_, v.text);
            out_ += "\n";
            return;
        }
        if (key == SdfFieldKeys::VariantSelection && v.kind == VtValue::Kind::Dictionary) {
            out_ += "variants = ";
            value(v, level, "");
            out_ += "\n";
            return;
        }
        out_ += name + " = ";
        value(v, level, typeName);
        out_ += "\n";
    }

    // These fields are already expressed by the header, the nesting or the body of a spec, so
    // metadataBlock() must not write them a second time.
    static bool structural(const std::string& key) {
        return key == SdfFieldKeys::Specifier || key == SdfFieldKeys::TypeName || key == SdfFieldKeys::PrimChildren ||
               key == SdfFieldKeys::Properties || key == SdfFieldKeys::VariantChildren ||
               key == SdfFieldKeys::VariantSetChildren;
    }

    // Continues the line that the caller has begun and closes with a parenthesis but no newline.
    // If no field is left after filtering, it appends nothing, so the header stays a plain line.
    // skip names further keys that the caller writes in its own way.
    void metadataBlock(const SdfSpec& spec, int level, const std::set<std::string>& skip) {
        std::vector<const std::pair<std::string, VtValue>*> meta;
        for (const auto& f : spec.fields)
            if (!structural(f.first) && !skip.count(f.first)) meta.push_back(&f);
        if (meta.empty()) return;
        out_ += " (\n";
        for (auto* f : meta) field(f->first, f->second, level + 1, "");
        indent(level);
        out_ += ")";
    }

    // Writes a relationship or an attribute, which may take several lines because each kind of
    // opinion needs its own statement. A path with no spec writes nothing.
    void property(const SdfPath& path, int level) {
        const SdfSpec* spec = layer_.GetSpec(path);
        if (!spec) return;
        std::string name = path.GetName();
        // These fields become part of the declaration or separate statements, so they must not
        // turn up again in the parentheses.
        static const std::set<std::string> propertySkip = {SdfFieldKeys::Custom, SdfFieldKeys::Variability,
                                                           SdfFieldKeys::Default, SdfFieldKeys::TimeSamples,
                                                           SdfFieldKeys::ConnectionPaths, SdfFieldKeys::TargetPaths};
        std::string head;
        if (const VtValue* c = spec->get(SdfFieldKeys::Custom); c && c->number != 0) head += "custom ";
        if (spec->type == SdfSpecType::Relationship) {
            const VtValue* targets = spec->get(SdfFieldKeys::TargetPaths);
            if (targets && targets->kind == VtValue::Kind::ListOp) {
                // One line per list operation, the last one carrying the metadata.
                bool any = false;
                static const char* prefixes[VtValue::PartCount] = {"", "add ", "prepend ", "append ", "delete ", "reorder "};
                for (int part = 0; part < VtValue::PartCount; ++part) {
                    const VtValue& list = targets->items[static_cast<std::size_t>(part)];
                    if (list.kind == VtValue::Kind::Empty) continue;
                    // The newline goes before each line but the first, which leaves the last line
                    // open for the metadata block.
                    if (any) out_ += "\n";
                    any = true;
                    indent(level);
                    out_ += std::string(prefixes[part]) + head + "rel " + name + " = ";
                    if (list.items.size() == 1) value(list.items[0], level, "");
                    else if (list.items.empty()) out_ += "None";
                    else value(list, level, "");
                }
                if (any) {
                    metadataBlock(*spec, level, propertySkip);
                    out_ += "\n";
                    return;
                }
            }
            // Reached when there is no target list or none of its parts is set: the relationship
            // is still declared, without a value.
            indent(level);
            out_ += head + "rel " + name;
            metadataBlock(*spec, level, propertySkip);
            out_ += "\n";
            return;
        }
        if (const VtValue* var = spec->get(SdfFieldKeys::Variability); var && !var->text.empty()) head += var->text + " ";
        std::string typeName = spec->text(SdfFieldKeys::TypeName);
        // head now holds the whole declaration, for example "custom uniform token mode". The
        // statements below reuse it with a suffix, so type and qualifiers are repeated on each of
        // them.
        head += typeName + " " + name;
        const VtValue* def = spec->get(SdfFieldKeys::Default);
        const VtValue* samples = spec->get(SdfFieldKeys::TimeSamples);
        const VtValue* connections = spec->get(SdfFieldKeys::ConnectionPaths);
        bool wroteLine = false;
        // Starts a statement and ends the previous one if there was one. The last statement is
        // ended by the newline at the end of property().
        auto line = [&](const std::string& text) {
            if (wroteLine) out_ += "\n";
            wroteLine = true;
            indent(level);
            out_ += text;
        };
        // The plain declaration is written for a default value, or when neither samples nor
        // connections exist to carry the name. An attribute with samples alone therefore starts
        // directly with its timeSamples line.
        if (def || (!samples && !connections)) {
            line(head);
            if (def) {
                out_ += " = ";
                value(*def, level, typeName);
            }
            metadataBlock(*spec, level, propertySkip);
        }
        if (samples) {
            line(head + ".timeSamples = ");
            value(*samples, level, typeName);
        }
        if (connections && connections->kind == VtValue::Kind::ListOp) {
            static const char* prefixes[VtValue::PartCount] = {"", "add ", "prepend ", "append ", "delete ", "reorder "};
            for (int part = 0; part < VtValue::PartCount; ++part) {
                const VtValue& list = connections->items[static_cast<std::size_t>(part)];
                if (list.kind == VtValue::Kind::Empty) continue;
                // The list prefix must come before the qualifiers and the type, as in "prepend
                // token inputs:a.connect = ", so it cannot be part of head.
                line(std::string(prefixes[part]) + head + ".connect = ");
                if (list.items.size() == 1) value(list.items[0], level, "");
                else if (list.items.empty()) out_ += "None";
                else value(list, level, "");
            }
        }
        out_ += "\n";
    }

    // Writes the braces and contents for prims and variants alike, since a variant can hold
    // properties, children and even further variant sets.
    void body(const SdfPath& path, int level) {
        indent(level);
        out_ += "{\n";
        auto properties = layer_.listNames(path, SdfFieldKeys::Properties);
        for (const auto& name : properties) property(path.AppendProperty(name), level + 1);
        auto children = layer_.listNames(path, SdfFieldKeys::PrimChildren);
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Blank lines separate children from what comes before them; a first child with no
            // properties above it follows the brace directly.
            if (i > 0 || !properties.empty()) out_ += "\n";
            prim(path.AppendChild(children[i]), level + 1);
        }
        for (const auto& set : layer_.listNames(path, SdfFieldKeys::VariantSetChildren)) {
            out_ += "\n";
            indent(level + 1);
            out_ += "variantSet ";
            appendQuoted(out_, set);
            out_ += " = {\n";
            // A selection with an empty variant name addresses the set itself, where the variant
            // names are listed. For prim /A and set look this is "/A{look=}", while a single
            // variant has a path with its name filled in.
            SdfPath setPath(path.GetString() + "{" + set + "=}");
            for (const auto& variant : layer_.listNames(setPath, SdfFieldKeys::VariantChildren)) {
                SdfPath variantPath = path.AppendVariantSelection(set, variant);
                indent(level + 2);
                appendQuoted(out_, variant);
                // The variant's name and body are written even when it has no spec; only the
                // metadata depends on one.
                if (const SdfSpec* v = layer_.GetSpec(variantPath)) metadataBlock(*v, level + 2, {});
                out_ += "\n";
                body(variantPath, level + 2);
            }
            indent(level + 1);
            out_ += "}\n";
        }
        indent(level);
        out_ += "}\n";
    }

    // Writes the header line, such as def Xform "A", then the body. The metadata must follow the
    // name before the newline, because it belongs to the header.
    void prim(const SdfPath& path, int level) {
        const SdfSpec* spec = layer_.GetSpec(path);
        if (!spec) return;
        indent(level);
        std::string specifier = spec->text(SdfFieldKeys::Specifier);
        // With no specifier stored, over is used, which adds opinions without defining the prim.
        out_ += specifier.empty() ? "over" : specifier;
        std::string typeName = spec->text(SdfFieldKeys::TypeName);
        if (!typeName.empty()) out_ += " " + typeName;
        out_ += " ";
        appendQuoted(out_, path.GetName());
        metadataBlock(*spec, level, {});
        out_ += "\n";
        body(path, level);
    }

    // Held by reference, so the layer must outlive the Writer.
    const SdfLayer& layer_;
    std::string out_;
};

} // namespace

// Each call uses a fresh Writer, so no state is carried from one layer to the next.
std::string writeUsdaLayer(const SdfLayer& layer) { return Writer(layer).run(); }

} // namespace usdkit
