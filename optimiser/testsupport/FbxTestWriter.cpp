/*
 * Builds an FBX document as a tree of named records and turns it into binary or ASCII text. The
 * scene class fills five top-level records whose order is fixed, because its accessors find them
 * by position; its helpers append objects, their properties and the connections between them.
 * Writing copies the tree, puts the requested version into the header record and hands the copy to
 * the document writer, which walks it recursively in the chosen form. Many helpers return
 * references into growing vectors, so finish with one record before adding its next sibling.
 */
#include "testsupport/FbxTestWriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tsnx::test {

// The reference points into the children vector, so adding another child to the same record may
// move the storage and leave it dangling.
FbxOutRecord& FbxOutRecord::add(std::string childName, std::vector<FbxOut> childValues) {
    children.push_back(FbxOutRecord{std::move(childName), std::move(childValues), {}});
    return children.back();
}

// Returns the first child of that name, or appends one without values, so callers can ask for a
// block without checking that it exists.
FbxOutRecord& FbxOutRecord::child(const std::string& childName) {
    for (FbxOutRecord& c : children)
        if (c.name == childName) return c;
    return add(childName);
}

namespace {

// Copies the value's bytes in the machine's own order. Binary FBX is little-endian, so this relies
// on a little-endian host.
template <typename T>
void put(std::string& out, T v) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Converts each item to T before writing it, so the payload takes sizeof(T) bytes per item
// whatever the source vector holds.
template <typename T, typename Source>
std::string packed(const std::vector<Source>& items) {
    std::string raw;
    for (const Source& s : items) put<T>(raw, T(s));
    return raw;
}

// An array is its type letter, the item count, a flag for zlib, the payload's byte length and the
// payload. Uncompressed, type i with {0, 1, -3} takes 1 + 4 + 4 + 4 + 12 = 25 bytes. The count is
// of items, not bytes, and stays the same when the payload is compressed.
void putArray(std::string& out, char type, const FbxOut& v, bool compress) {
    std::string raw;
    std::size_t count = 0;
    switch (type) {
    case 'd': raw = packed<double>(v.reals); count = v.reals.size(); break;
    case 'f': raw = packed<float>(v.reals); count = v.reals.size(); break;
    case 'i': raw = packed<std::int32_t>(v.integers); count = v.integers.size(); break;
    case 'l': raw = packed<std::int64_t>(v.integers); count = v.integers.size(); break;
    // Other type letters are written with one byte per item.
    default: raw = packed<std::uint8_t>(v.integers); count = v.integers.size(); break;
    }
    out.push_back(type);
    put<std::uint32_t>(out, std::uint32_t(count));
    if (compress) {
        // The bound is the worst case that zlib may need; compress2 replaces size with the length
        // really used, and the string is cut to it before that length is written.
        uLongf size = compressBound(uLong(raw.size()));
        std::string z(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      uLong(raw.size()), 6) != Z_OK)
            throw std::runtime_error("zlib compression failed");
        z.resize(size);
        put<std::uint32_t>(out, 1);
        put<std::uint32_t>(out, std::uint32_t(z.size()));
        out += z;
    } else {
        put<std::uint32_t>(out, 0);
        put<std::uint32_t>(out, std::uint32_t(raw.size()));
        out += raw;
    }
}

void putValue(std::string& out, const FbxOut& v, bool compress) {
    switch (v.type) {
    case 'C': out.push_back('C'); put<std::uint8_t>(out, v.integer ? 1 : 0); break;
    case 'Y': out.push_back('Y'); put<std::int16_t>(out, std::int16_t(v.integer)); break;
    case 'I': out.push_back('I'); put<std::int32_t>(out, std::int32_t(v.integer)); break;
    case 'L': out.push_back('L'); put<std::int64_t>(out, v.integer); break;
    case 'F': out.push_back('F'); put<float>(out, float(v.real)); break;
    case 'D': out.push_back('D'); put<double>(out, v.real); break;
    case 'S':
    case 'R':
        out.push_back(v.type);
        put<std::uint32_t>(out, std::uint32_t(v.text.size()));
        out += v.text;
        break;
    case 'N': {
        // The explicit length 2 is needed because a plain literal would end at its zero byte. Name
        // Cube with class Model gives 4 + 2 + 5 = 11 bytes, name first; the ASCII form puts the
        // class first, as Model::Cube.
        const std::string s = v.text + std::string("\0\1", 2) + v.className;
        out.push_back('S');
        put<std::uint32_t>(out, std::uint32_t(s.size()));
        out += s;
        break;
    }
    default: putArray(out, v.type, v, compress); break;
    }
}

void putRecord(std::string& out, const FbxOutRecord& r, bool wide, bool compress) {
    const std::size_t start = out.size();
    std::string properties;
    // Values are built apart from the output because the header also needs their total size in
    // bytes.
    for (const FbxOut& v : r.values) putValue(properties, v, compress);
    const std::size_t headerSize = wide ? 24 : 12;
    out.append(headerSize, '\0');
    put<std::uint8_t>(out, std::uint8_t(r.name.size()));
    out += r.name;
    out += properties;
    // A list of children ends with an empty record: a zeroed header plus a zero name length, 24 +
    // 1 or 12 + 1 bytes. A record with neither values nor children gets it as well and so reads as
    // an empty block.
    const bool nested = !r.children.empty() || r.values.empty();
    for (const FbxOutRecord& c : r.children) putRecord(out, c, wide, compress);
    if (nested) out.append(wide ? 25 : 13, '\0');
    const std::uint64_t end = out.size();
    std::string header;
    if (wide) {
        put<std::uint64_t>(header, end);
        put<std::uint64_t>(header, r.values.size());
        put<std::uint64_t>(header, properties.size());
    } else {
        put<std::uint32_t>(header, std::uint32_t(end));
        put<std::uint32_t>(header, std::uint32_t(r.values.size()));
        put<std::uint32_t>(header, std::uint32_t(properties.size()));
    }
    out.replace(start, headerSize, header);
}

// Seventeen significant digits are enough for a double to read back unchanged, and the longest
// such text fits the buffer.
std::string number(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string asciiValue(const FbxOut& v) {
    switch (v.type) {
    case 'C': return v.integer ? "T" : "F";
    case 'Y': case 'I': case 'L': return std::to_string(v.integer);
    case 'F': case 'D': return number(v.real);
    case 'S': case 'R': return "\"" + v.text + "\"";
    case 'N': return "\"" + v.className + "::" + v.text + "\"";
    default: break;
    }
    // Arrays are written as their count and a block, so {0, 1, -3} gives *3 with the line a:
    // 0,1,-3 inside. The counter also decides the commas: it is 0 before the first item, which
    // therefore gets none.
    std::string s;
    std::size_t count = 0;
    if (v.type == 'd' || v.type == 'f') {
        // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
        #pragma GCC diagnostic push
        #if !defined(__clang__)
        #pragma GCC diagnostic ignored "-Wrestrict"
        #endif
        for (double d : v.reals) s += (count++ ? "," : "") + number(d);
        #pragma GCC diagnostic pop
    } else {
        // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
        #pragma GCC diagnostic push
        #if !defined(__clang__)
        #pragma GCC diagnostic ignored "-Wrestrict"
        #endif
        for (std::int64_t i : v.integers) s += (count++ ? "," : "") + std::to_string(i);
        #pragma GCC diagnostic pop
    }
    return "*" + std::to_string(count) + " {\n\ta: " + s + "\n}";
}

void putAscii(std::string& out, const FbxOutRecord& r, int depth) {
    const std::string indent(std::size_t(depth), '\t');
    out += indent + r.name + ": ";
    for (std::size_t i = 0; i < r.values.size(); ++i) out += (i ? ", " : "") + asciiValue(r.values[i]);
    // The same test as in the binary form, so a record without values and children still gets its
    // braces.
    if (!r.children.empty() || r.values.empty()) {
        out += " {\n";
        for (const FbxOutRecord& c : r.children) putAscii(out, c, depth + 1);
        out += indent + "}\n";
    } else {
        out += "\n";
    }
}

} // namespace

std::string writeFbxDocument(const std::vector<FbxOutRecord>& top, const FbxWriteOptions& options) {
    std::string out;
    if (options.form == FbxForm::Ascii) {
        // Version 7400 gives 7400 / 1000 = 7 and 7400 / 100 % 10 = 4, so the heading says 7.4.0.
        out = "; FBX " + std::to_string(options.version / 1000) + "." + std::to_string(options.version / 100 % 10) +
              ".0 project file\n; ----------------------------------------------------\n\n";
        for (const FbxOutRecord& r : top) putAscii(out, r, 0);
        return out;
    }
    // The signature of 20 characters, three more bytes and the version make 27 bytes, so the first
    // record starts at offset 27.
    out.append("Kaydara FBX Binary  ", 20);
    out.push_back('\0');
    out.push_back('\x1a');
    out.push_back('\0');
    put<std::uint32_t>(out, options.version);
    // From version 7500 on, record headers hold 64-bit numbers instead of 32-bit ones; the choice
    // must be the same for the whole file.
    const bool wide = options.version >= 7500;
    for (const FbxOutRecord& r : top) putRecord(out, r, wide, options.compress);
    // The top-level records form a list too and need the same empty record at their end.
    out.append(wide ? 25 : 13, '\0');
    // A footer as the common writers end their files with.
    out.append(16, '\xfa');
    out.append(4, '\0');
    put<std::uint32_t>(out, options.version);
    out.append(120, '\0');
    return out;
}

// Pushes the five top-level records in the order the accessors rely on: header, settings,
// definitions, objects, connections. The header is built as a local and copied in once complete.
FbxSceneOut::FbxSceneOut(const std::string& application, const std::string& applicationVersion) {
    FbxOutRecord header{"FBXHeaderExtension", {}, {}};
    header.add("FBXHeaderVersion", {FbxOut::I(1003)});
    header.add("FBXVersion", {FbxOut::I(7400)});
    FbxOutRecord& info = header.add("SceneInfo", {FbxOut::N("GlobalInfo", "SceneInfo"), FbxOut::S("UserData")});
    info.add("Type", {FbxOut::S("UserData")});
    FbxOutRecord& properties = info.add("Properties70");
    properties.add("P", {FbxOut::S("LastSaved|ApplicationName"), FbxOut::S("KString"), FbxOut::S(""), FbxOut::S(""),
                         FbxOut::S(application)});
    properties.add("P", {FbxOut::S("LastSaved|ApplicationVersion"), FbxOut::S("KString"), FbxOut::S(""),
                         FbxOut::S(""), FbxOut::S(applicationVersion)});
    top.push_back(header);
    top.push_back(FbxOutRecord{"GlobalSettings", {}, {}});
    top.back().add("Version", {FbxOut::I(1000)});
    top.back().add("Properties70");
    // Needs the settings record at position 1, so it comes after that push. The defaults are axis
    // 1 up, axis 2 front and axis 0 as the coordinate axis, all positive, with one centimetre per
    // unit.
    setAxes(1, 1, 2, 1, 0, 1);
    setUnit(1);
    top.push_back(FbxOutRecord{"Definitions", {}, {}});
    top.back().add("Version", {FbxOut::I(100)});
    top.push_back(FbxOutRecord{"Objects", {}, {}});
    top.push_back(FbxOutRecord{"Connections", {}, {}});
}

// These three accessors use fixed positions in top, so a new top-level record must go after the
// existing ones or the numbers here must change.
FbxOutRecord& FbxSceneOut::settingsProperties() { return top[1].child("Properties70"); }
FbxOutRecord& FbxSceneOut::objects() { return top[3]; }
FbxOutRecord& FbxSceneOut::connections() { return top[4]; }

namespace {
// Replaces the value of an existing property or appends a new one, so a later setAxes overrides
// the constructor's defaults instead of adding duplicates. A property holds its name in slot 0 and
// its value in slot 4, after two type strings and a flags string, so a match must have at least
// five values.
void setInt(FbxOutRecord& properties, const std::string& name, std::int64_t v) {
    for (FbxOutRecord& p : properties.children)
        if (!p.values.empty() && p.values[0].text == name) {
            p.values[4] = FbxOut::I(v);
            return;
        }
    properties.add("P", {FbxOut::S(name), FbxOut::S("int"), FbxOut::S("Integer"), FbxOut::S(""), FbxOut::I(v)});
}
// Works as setInt does, with a double in slot 4.
void setReal(FbxOutRecord& properties, const std::string& name, double v) {
    for (FbxOutRecord& p : properties.children)
        if (!p.values.empty() && p.values[0].text == name) {
            p.values[4] = FbxOut::D(v);
            return;
        }
    properties.add("P", {FbxOut::S(name), FbxOut::S("double"), FbxOut::S("Number"), FbxOut::S(""), FbxOut::D(v)});
}
} // namespace

void FbxSceneOut::setAxes(int up, int upSign, int front, int frontSign, int coord, int coordSign) {
    FbxOutRecord& p = settingsProperties();
    setInt(p, "UpAxis", up);
    setInt(p, "UpAxisSign", upSign);
    setInt(p, "FrontAxis", front);
    setInt(p, "FrontAxisSign", frontSign);
    setInt(p, "CoordAxis", coord);
    setInt(p, "CoordAxisSign", coordSign);
}

void FbxSceneOut::setUnit(double centimetresPerUnit) { setReal(settingsProperties(), "UnitScaleFactor", centimetresPerUnit); }

// Call this once per scene: the mode is appended on each call, while the rate replaces an earlier
// one.
void FbxSceneOut::setTimeMode(int mode, double customRate) {
    FbxOutRecord& p = settingsProperties();
    p.add("P", {FbxOut::S("TimeMode"), FbxOut::S("enum"), FbxOut::S(""), FbxOut::S(""), FbxOut::I(mode)});
    setReal(p, "CustomFrameRate", customRate);
}

// The id is what connections refer to, so it must be unique in the scene and not 0, which stands
// for the scene root. The empty property block is made first, and p1, p3, pi and ps later fill it.
FbxOutRecord& FbxSceneOut::object(const std::string& recordName, std::int64_t id, const std::string& name,
                                  const std::string& cls, const std::string& subclass) {
    FbxOutRecord& r = objects().add(recordName, {FbxOut::L(id), FbxOut::N(name, cls), FbxOut::S(subclass)});
    r.add("Properties70");
    return r;
}

FbxOutRecord& FbxSceneOut::model(std::int64_t id, const std::string& name, const std::string& subclass) {
    FbxOutRecord& r = object("Model", id, name, "Model", subclass);
    r.add("Version", {FbxOut::I(232)});
    return r;
}

// The indices go out as given, so the caller marks the last corner of each polygon by storing
// -(index + 1): {0, 1, -3} is one triangle over vertices 0, 1 and 2.
FbxOutRecord& FbxSceneOut::mesh(std::int64_t id, const std::string& name, const std::vector<double>& vertices,
                                const std::vector<std::int64_t>& polygonVertexIndex) {
    FbxOutRecord& r = object("Geometry", id, name, "Geometry", "Mesh");
    r.add("Vertices", {FbxOut::Ad(vertices)});
    r.add("PolygonVertexIndex", {FbxOut::Ai(polygonVertexIndex)});
    r.add("GeometryVersion", {FbxOut::I(124)});
    return r;
}

FbxOutRecord& FbxSceneOut::material(std::int64_t id, const std::string& name, const std::string& shadingModel) {
    FbxOutRecord& r = object("Material", id, name, "Material", "");
    r.add("Version", {FbxOut::I(102)});
    r.add("ShadingModel", {FbxOut::S(shadingModel)});
    r.add("MultiLayer", {FbxOut::I(0)});
    return r;
}

FbxOutRecord& FbxSceneOut::texture(std::int64_t id, const std::string& name, const std::string& fileName) {
    FbxOutRecord& r = object("Texture", id, name, "Texture", "");
    r.add("Type", {FbxOut::S("TextureVideoClip")});
    r.add("FileName", {FbxOut::S(fileName)});
    r.add("RelativeFilename", {FbxOut::S(fileName)});
    return r;
}

// Appends without looking for an earlier property of the same name, unlike setInt and setReal. The
// three numbers follow the four strings as separate values, so the record has seven.
void FbxSceneOut::p3(FbxOutRecord& object, const std::string& name, const std::string& type, double x, double y,
                     double z) {
    object.child("Properties70").add("P", {FbxOut::S(name), FbxOut::S(type), FbxOut::S(""), FbxOut::S("A"),
                                           FbxOut::D(x), FbxOut::D(y), FbxOut::D(z)});
}

void FbxSceneOut::p1(FbxOutRecord& object, const std::string& name, const std::string& type, double v) {
    object.child("Properties70").add("P", {FbxOut::S(name), FbxOut::S(type), FbxOut::S(""), FbxOut::S("A"), FbxOut::D(v)});
}

void FbxSceneOut::pi(FbxOutRecord& object, const std::string& name, const std::string& type, std::int64_t v) {
    object.child("Properties70").add("P", {FbxOut::S(name), FbxOut::S(type), FbxOut::S(""), FbxOut::S(""), FbxOut::I(v)});
}

void FbxSceneOut::ps(FbxOutRecord& object, const std::string& name, const std::string& type, const std::string& v) {
    object.child("Properties70").add("P", {FbxOut::S(name), FbxOut::S(type), FbxOut::S(""), FbxOut::S(""), FbxOut::S(v)});
}

// Writes the part common to layer elements and returns the record, to which the caller adds the
// data array, such as UV or Materials. The mapping says what each entry belongs to, the reference
// whether entries are used directly or through indices.
FbxOutRecord& FbxSceneOut::element(FbxOutRecord& mesh, const std::string& kind, const std::string& name,
                                   const std::string& mapping, const std::string& reference) {
    FbxOutRecord& e = mesh.add(kind, {FbxOut::I(0)});
    e.add("Version", {FbxOut::I(101)});
    e.add("Name", {FbxOut::S(name)});
    e.add("MappingInformationType", {FbxOut::S(mapping)});
    e.add("ReferenceInformationType", {FbxOut::S(reference)});
    return e;
}

// Links two objects by id, child first; parent 0 puts the child at the scene root.
void FbxSceneOut::oo(std::int64_t child, std::int64_t parent) {
    connections().add("C", {FbxOut::S("OO"), FbxOut::L(child), FbxOut::L(parent)});
}

// Links the child to one named property of the parent, as for a texture that drives a material's
// colour.
void FbxSceneOut::op(std::int64_t child, std::int64_t parent, const std::string& property) {
    connections().add("C", {FbxOut::S("OP"), FbxOut::L(child), FbxOut::L(parent), FbxOut::S(property)});
}

std::string FbxSceneOut::write(const FbxWriteOptions& options) const {
    // Works on a copy, so one scene can be written several times with different versions and
    // forms.
    std::vector<FbxOutRecord> records = top;
    // The constructor stored 7400; this makes the header record agree with the version written at
    // the start of the file.
    for (FbxOutRecord& c : records[0].children)
        if (c.name == "FBXVersion") c.values[0] = FbxOut::I(options.version);
    return writeFbxDocument(records, options);
}

// Takes two ids, id for the model and id + 1 for its geometry, so triangles in one scene need ids
// at least 2 apart. The material is only connected here; the caller creates it.
void FbxSceneOut::texturedTriangle(std::int64_t id, const std::string& name, std::int64_t material) {
    model(id, name);
    FbxOutRecord& triangle = mesh(id + 1, name + "Mesh", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
    // ByControlPoint with Direct needs one UV pair per vertex in vertex order, hence six numbers
    // for three vertices.
    element(triangle, "LayerElementUV", "only", "ByControlPoint", "Direct").add("UV", {FbxOut::Ad({0, 0, 1, 0, 0, 1})});
    // The single index 0 gives the whole mesh the first material connected to its model.
    element(triangle, "LayerElementMaterial", "", "AllSame", "IndexToDirect").add("Materials", {FbxOut::Ai({0})});
    oo(id, 0);
    oo(id + 1, id);
    oo(material, id);
}

} // namespace tsnx::test
