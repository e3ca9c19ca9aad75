#pragma once
// Test support: writes FBX documents as the common writers lay them out,
// binary (7.4 with 32-bit record headers, 7.5 and 7.7 with 64-bit ones;
// arrays raw or zlib-compressed) or ASCII, from a small record tree. The
// scene helpers add the usual header, settings, objects and connections.
// The product itself has no FBX writer.
#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::test {

struct FbxOut {
    // 'C' 'I' 'L' 'F' 'D' 'S' 'R', arrays 'i' 'l' 'f' 'd' 'b', and 'N' for an
    // object name with its class (binary "name\0\1Class", ASCII
    // "Class::name").
    char type = 'I';
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::string className;
    std::vector<std::int64_t> integers;
    std::vector<double> reals;

    static FbxOut I(std::int64_t v) { FbxOut o; o.type = 'I'; o.integer = v; return o; }
    static FbxOut L(std::int64_t v) { FbxOut o; o.type = 'L'; o.integer = v; return o; }
    static FbxOut C(bool v) { FbxOut o; o.type = 'C'; o.integer = v; return o; }
    static FbxOut D(double v) { FbxOut o; o.type = 'D'; o.real = v; return o; }
    static FbxOut S(std::string v) { FbxOut o; o.type = 'S'; o.text = std::move(v); return o; }
    static FbxOut N(std::string name, std::string cls) {
        FbxOut o; o.type = 'N'; o.text = std::move(name); o.className = std::move(cls); return o;
    }
    static FbxOut Ad(std::vector<double> v) { FbxOut o; o.type = 'd'; o.reals = std::move(v); return o; }
    static FbxOut Af(std::vector<double> v) { FbxOut o; o.type = 'f'; o.reals = std::move(v); return o; }
    static FbxOut Ai(std::vector<std::int64_t> v) { FbxOut o; o.type = 'i'; o.integers = std::move(v); return o; }
    static FbxOut Al(std::vector<std::int64_t> v) { FbxOut o; o.type = 'l'; o.integers = std::move(v); return o; }
};

struct FbxOutRecord {
    std::string name;
    std::vector<FbxOut> values;
    std::vector<FbxOutRecord> children;

    FbxOutRecord& add(std::string childName, std::vector<FbxOut> childValues = {});
    // The first child of that name, made when missing.
    FbxOutRecord& child(const std::string& childName);
};

enum class FbxForm { Binary, Ascii };

struct FbxWriteOptions {
    FbxForm form = FbxForm::Binary;
    std::uint32_t version = 7400;
    bool compress = false; // zlib arrays (binary)
};

// The document of the top-level records.
std::string writeFbxDocument(const std::vector<FbxOutRecord>& top, const FbxWriteOptions& options);

// A scene document under construction.
class FbxSceneOut {
public:
    // Header with FBXVersion and SceneInfo "LastSaved" application name and
    // version; GlobalSettings with the axes and unit given (Y up, cm).
    explicit FbxSceneOut(const std::string& application = "tsnx tests", const std::string& applicationVersion = "1");
    void setAxes(int up, int upSign, int front, int frontSign, int coord, int coordSign);
    void setUnit(double centimetresPerUnit);
    void setTimeMode(int mode, double customRate = 0);

    // An object record under "Objects" with its Properties70.
    FbxOutRecord& object(const std::string& recordName, std::int64_t id, const std::string& name,
                         const std::string& cls, const std::string& subclass);
    FbxOutRecord& model(std::int64_t id, const std::string& name, const std::string& subclass = "Mesh");
    // A mesh: control points, PolygonVertexIndex (negative ends a polygon).
    FbxOutRecord& mesh(std::int64_t id, const std::string& name, const std::vector<double>& vertices,
                       const std::vector<std::int64_t>& polygonVertexIndex);
    FbxOutRecord& material(std::int64_t id, const std::string& name, const std::string& shadingModel);
    FbxOutRecord& texture(std::int64_t id, const std::string& name, const std::string& fileName);

    // "P" properties.
    static void p3(FbxOutRecord& object, const std::string& name, const std::string& type, double x, double y, double z);
    static void p1(FbxOutRecord& object, const std::string& name, const std::string& type, double v);
    static void pi(FbxOutRecord& object, const std::string& name, const std::string& type, std::int64_t v);
    static void ps(FbxOutRecord& object, const std::string& name, const std::string& type, const std::string& v);
    // A layer element with its mapping, reference, values and indices.
    static FbxOutRecord& element(FbxOutRecord& mesh, const std::string& kind, const std::string& name,
                                 const std::string& mapping, const std::string& reference);

    void oo(std::int64_t child, std::int64_t parent);
    void op(std::int64_t child, std::int64_t parent, const std::string& property);

    // Node "<name>" (id) under the root with its own triangle (id + 1), one
    // UV set, and the material given.
    void texturedTriangle(std::int64_t id, const std::string& name, std::int64_t material);

    std::string write(const FbxWriteOptions& options) const;

    std::vector<FbxOutRecord> top;

private:
    FbxOutRecord& settingsProperties();
    FbxOutRecord& objects();
    FbxOutRecord& connections();
};

} // namespace tsnx::test
