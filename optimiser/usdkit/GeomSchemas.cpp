/*
 * Maps USD's transform, primvar and stage-metadata conventions onto plain attribute reads and
 * writes. A local matrix comes from walking xformOpOrder, turning each named op into a matrix with
 * opMatrix and multiplying these together; the methods that add ops write the matching pair, an
 * attribute and its entry in the order. Matrices act on row vectors, so translation sits in the
 * last row and the left factor of a product applies first. Scene values are not cached here, so
 * each call reads the prim or stage again.
 */
#include "usdkit/GeomSchemas.h"

#include <cmath>

namespace usdkit {
namespace {

const char* kPrimvarsPrefix = "primvars:";

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
// The size test must come first: with a shorter s the unsigned subtraction would wrap and compare
// would throw.
bool endsWith(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Sets only the last row, relying on a default-constructed GfMatrix4d being the identity, as the
// other builders here do.
GfMatrix4d translation(double x, double y, double z) {
    GfMatrix4d m;
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

GfMatrix4d scaling(double x, double y, double z) {
    GfMatrix4d m;
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// Row-vector rotation about one axis by degrees.
GfMatrix4d rotation(int axis, double degrees) {
    double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    GfMatrix4d m;
    // The two axes that turn, in cyclic order. For Z (axis 2) a is 0 and b is 1, so 90 degrees
    // sets m[0][1] to 1 and takes the row vector (1,0,0) to (0,1,0).
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[a][a] = c;
    m[a][b] = s;
    m[b][a] = -s;
    m[b][b] = c;
    return m;
}

// Takes the real part first. The input is normalised, so its length does not scale the result; a
// zero quaternion skips the division and yields the identity.
GfMatrix4d quaternion(double w, double x, double y, double z) {
    double n = std::sqrt(w * w + x * x + y * y + z * z);
    if (n > 0) {
        w /= n;
        x /= n;
        y /= n;
        z /= n;
    }
    GfMatrix4d m;
    // Transpose of the column-vector rotation matrix.
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[1][0] = 2 * (x * y - z * w);
    m[2][0] = 2 * (x * z + y * w);
    m[0][1] = 2 * (x * y + z * w);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[2][1] = 2 * (y * z - x * w);
    m[0][2] = 2 * (x * z - y * w);
    m[1][2] = 2 * (y * z + x * w);
    m[2][2] = 1 - 2 * (x * x + y * y);
    return m;
}

bool readVector(const UsdAttribute& attr, UsdTimeCode time, double out[3]) {
    VtValue v;
    if (!attr.GetValue(v, time)) return false;
    std::vector<double> d;
    if (!v.numbersOf(d, 3, false)) return false;
    // Written only once all three numbers are there, so a failed read leaves out untouched.
    for (int k = 0; k < 3; ++k) out[k] = d[static_cast<std::size_t>(k)];
    return true;
}

// The matrix of one op of xformOpOrder (without "!invert!").
bool opMatrix(const UsdPrim& prim, const std::string& name, UsdTimeCode time, GfMatrix4d& m) {
    UsdAttribute attr = prim.GetAttribute(name);
    if (!attr.IsValid()) return false;
    std::string kind = name.substr(8); // after "xformOp:"
    // Drops the optional suffix: "xformOp:translate:pivot" becomes "translate:pivot" and then
    // "translate". The suffix only tells ops of one kind apart and has no effect on the matrix.
    kind = kind.substr(0, kind.find(':'));
    double v[3];
    if (kind == "translate") {
        if (!readVector(attr, time, v)) return false;
        m = translation(v[0], v[1], v[2]);
        return true;
    }
    if (kind == "scale") {
        if (!readVector(attr, time, v)) return false;
        m = scaling(v[0], v[1], v[2]);
        return true;
    }
    if (kind == "rotateX" || kind == "rotateY" || kind == "rotateZ") {
        VtValue value;
        double d;
        if (!attr.GetValue(value, time) || !value.Get(d)) return false;
        // The last letter gives the axis index, X, Y and Z being 0, 1 and 2.
        m = rotation(kind.back() - 'X', d);
        return true;
    }
    // Three-axis rotations such as "rotateXYZ", six letters plus three. Single-axis kinds were
    // handled above.
    if (kind.size() == 9 && startsWith(kind, "rotate")) {
        if (!readVector(attr, time, v)) return false;
        m = GfMatrix4d();
        // The letters give the order in which the axes apply, but the angles are always stored as
        // x, y, z, hence v[axis] and not v[i - 6]. "rotateZYX" with (10, 20, 30) turns 30 about Z,
        // then 20 about Y, then 10 about X. A bad letter can leave a partial product in m, so
        // callers must ignore m on false.
        for (int i = 6; i < 9; ++i) {
            int axis = kind[static_cast<std::size_t>(i)] - 'X';
            if (axis < 0 || axis > 2) return false;
            m = m * rotation(axis, v[axis]);
        }
        return true;
    }
    if (kind == "orient") {
        VtValue value;
        std::vector<double> q;
        if (!attr.GetValue(value, time) || !value.numbersOf(q, 4, false)) return false;
        m = quaternion(q[0], q[1], q[2], q[3]);
        return true;
    }
    if (kind == "transform") {
        VtValue value;
        if (!attr.GetValue(value, time) || !value.Get(m)) return false;
        return true;
    }
    // An unknown kind fails instead of counting as identity, so GetLocalTransformation gives no
    // matrix with an op silently left out.
    return false;
}

std::vector<TfToken> opOrder(const UsdPrim& prim) {
    std::vector<TfToken> order;
    UsdAttribute attr = prim.GetAttribute("xformOpOrder");
    VtValue v;
    // When no value can be read the list stays empty, which callers treat as a prim without ops.
    if (attr.GetValue(v)) v.Get(order);
    return order;
}

} // namespace

// Falls back to 0.01, centimetres, when the stage is null or the metadata is missing or not
// readable as a number.
double UsdGeomGetStageMetersPerUnit(const UsdStageWeakPtr& stage) {
    if (!stage) return 0.01;
    const VtValue* v = stage->GetLayerMetadata("metersPerUnit");
    double d;
    if (v && v->Get(d)) return d;
    return 0.01;
}

bool UsdGeomSetStageMetersPerUnit(const UsdStageWeakPtr& stage, double metersPerUnit) {
    if (!stage) return false;
    stage->SetLayerMetadata("metersPerUnit", VtValue::makeNumber(metersPerUnit, false));
    return true;
}

bool UsdGeomSetStageUpAxis(const UsdStageWeakPtr& stage, const TfToken& axis) {
    if (!stage) return false;
    stage->SetLayerMetadata("upAxis", VtValue::makeText(VtValue::Kind::String, axis.GetString()));
    return true;
}

// --- Primvars ----------------------------------------------------------------

bool UsdGeomPrimvar::IsDefined() const { return attr_.IsValid() && startsWith(attr_.GetName(), kPrimvarsPrefix); }

// The name must start with the nine-character prefix, so check IsDefined first: "primvars:st"
// gives "st", while substr throws on a name shorter than the prefix.
std::string UsdGeomPrimvar::GetPrimvarName() const { return attr_.GetName().substr(std::string(kPrimvarsPrefix).size()); }

// Without readable metadata the answer is "constant", so callers cannot tell an unset
// interpolation from an authored "constant".
TfToken UsdGeomPrimvar::GetInterpolation() const {
    const VtValue* v = attr_.GetMetadata("interpolation");
    TfToken t;
    if (v && v->Get(t)) return t;
    return TfToken("constant");
}

bool UsdGeomPrimvar::SetInterpolation(const TfToken& interpolation) const {
    return attr_.SetMetadata("interpolation", VtValue::makeText(VtValue::Kind::String, interpolation.GetString()));
}

// Indices live in a sibling attribute named after the primvar, for example "primvars:st:indices".
UsdAttribute UsdGeomPrimvar::GetIndicesAttr() const { return attr_.GetPrim().GetAttribute(attr_.GetName() + ":indices"); }

bool UsdGeomPrimvar::GetIndices(VtArray<int>* indices, UsdTimeCode time) const {
    UsdAttribute a = GetIndicesAttr();
    return a.IsValid() && a.Get(indices, time);
}

UsdAttribute UsdGeomPrimvar::CreateIndicesAttr() const {
    return attr_.GetPrim().CreateAttribute(attr_.GetName() + ":indices", SdfValueTypeName("int[]"));
}

UsdGeomPrimvar UsdGeomImageable::CreatePrimvar(const TfToken& name, const SdfValueTypeName& typeName,
                                               const TfToken& interpolation) const {
    UsdGeomPrimvar primvar(prim_.CreateAttribute(kPrimvarsPrefix + name.GetString(), typeName));
    // An empty token writes nothing, so a new primvar then reads back as "constant".
    if (!interpolation.IsEmpty()) primvar.SetInterpolation(interpolation);
    return primvar;
}

UsdGeomPrimvar UsdGeomImageable::GetPrimvar(const TfToken& name) const {
    return UsdGeomPrimvar(prim_.GetAttribute(kPrimvarsPrefix + name.GetString()));
}

std::vector<UsdGeomPrimvar> UsdGeomImageable::GetPrimvars() const {
    std::vector<UsdGeomPrimvar> out;
    for (const auto& name : prim_.GetPropertyNames()) {
        // Index attributes share the prefix but belong to another primvar, so they are not listed
        // as primvars themselves.
        if (!startsWith(name, kPrimvarsPrefix) || endsWith(name, ":indices")) continue;
        UsdGeomPrimvar p(prim_.GetAttribute(name));
        if (p.IsDefined()) out.push_back(p);
    }
    return out;
}

// --- Xformable ---------------------------------------------------------------

bool UsdGeomXformable::GetLocalTransformation(GfMatrix4d* transform, bool* resetsXformStack, UsdTimeCode time) const {
    // The outputs are written only at the end, so on any false return both keep their earlier
    // values.
    if (!*this) return false;
    GfMatrix4d result;
    bool reset = false;
    for (const auto& token : opOrder(prim_)) {
        std::string name = token.GetString();
        if (name == "!resetXformStack!") {
            reset = true;
            // Ops listed before the reset are discarded; only those after it shape the matrix.
            // With no ops at all the result is the identity and the call succeeds.
            result = GfMatrix4d();
            continue;
        }
        bool invert = startsWith(name, "!invert!");
        // Cuts the eight characters of "!invert!", leaving the plain attribute name that opMatrix
        // expects.
        if (invert) name = name.substr(8);
        if (!startsWith(name, "xformOp:")) return false;
        GfMatrix4d m;
        if (!opMatrix(prim_, name, time, m)) return false;
        if (invert) {
            bool ok;
            m = m.GetInverse(&ok);
            // A singular op, such as a scale with a zero component, has no inverse and fails the
            // whole transform.
            if (!ok) return false;
        }
        // Each later op goes on the left and so reaches points earlier. The order translate,
        // rotate, scale gives S * R * T: points are scaled first and moved last.
        result = m * result;
    }
    *transform = result;
    if (resetsXformStack) *resetsXformStack = reset;
    return true;
}

bool UsdGeomXformable::TransformMightBeTimeVarying() const {
    for (const auto& token : opOrder(prim_)) {
        std::string name = token.GetString();
        if (startsWith(name, "!invert!")) name = name.substr(8);
        // A single sample gives the same value at every time, so only two or more count. Sample
        // values are not compared, so true can also be returned for a transform that stays still.
        if (prim_.GetAttribute(name).GetNumTimeSamples() > 1) return true;
    }
    return false;
}

UsdGeomXformOp UsdGeomXformable::addOp(const std::string& kind, const SdfValueTypeName& type, const std::string& suffix) const {
    std::string name = "xformOp:" + kind + (suffix.empty() ? "" : ":" + suffix);
    UsdAttribute attr = prim_.CreateAttribute(name, type);
    std::vector<TfToken> order = opOrder(prim_);
    // Appending makes the newest op the first to act on points, so add translate before scale if
    // the translation is not to be scaled.
    order.emplace_back(name);
    prim_.CreateAttribute("xformOpOrder", SdfValueTypeName("token[]"), false, true).Set(order);
    return UsdGeomXformOp(attr);
}

UsdGeomXformOp UsdGeomXformable::AddTranslateOp(UsdGeomXformOpPrecision p, const std::string& suffix) const {
    return addOp("translate", SdfValueTypeName(p == UsdGeomXformOpPrecision::Double ? "double3" : "float3"), suffix);
}
UsdGeomXformOp UsdGeomXformable::AddOrientOp(UsdGeomXformOpPrecision p, const std::string& suffix) const {
    return addOp("orient", SdfValueTypeName(p == UsdGeomXformOpPrecision::Double ? "quatd" : "quatf"), suffix);
}
UsdGeomXformOp UsdGeomXformable::AddScaleOp(UsdGeomXformOpPrecision p, const std::string& suffix) const {
    return addOp("scale", SdfValueTypeName(p == UsdGeomXformOpPrecision::Double ? "double3" : "float3"), suffix);
}
// Precision is ignored: the type is matrix4d whatever the caller passes.
UsdGeomXformOp UsdGeomXformable::AddTransformOp(UsdGeomXformOpPrecision, const std::string& suffix) const {
    return addOp("transform", SdfValueTypeName("matrix4d"), suffix);
}

std::vector<UsdGeomSubset> UsdGeomSubset::GetAllGeomSubsets(const UsdGeomImageable& geom) {
    std::vector<UsdGeomSubset> out;
    // Looks at the children only, without descending further.
    for (const auto& child : geom.GetPrim().GetAllChildren())
        if (child.IsA("GeomSubset")) out.emplace_back(child);
    return out;
}

// Climbs from primType through its parents until schemaType turns up: "Mesh" reaches "Imageable"
// through PointBased, Gprim, Boundable and Xformable. A type missing from the table matches only
// itself, and an empty primType matches nothing.
bool schemaIsA(const std::string& primType, const std::string& schemaType) {
    static const std::map<std::string, std::string> parents = {
        {"Mesh", "PointBased"},       {"Points", "PointBased"},    {"BasisCurves", "Curves"},
        {"NurbsCurves", "Curves"},    {"Curves", "PointBased"},    {"NurbsPatch", "PointBased"},
        {"PointBased", "Gprim"},      {"Cube", "Gprim"},           {"Sphere", "Gprim"},
        {"Cylinder", "Gprim"},        {"Cone", "Gprim"},           {"Capsule", "Gprim"},
        {"Plane", "Gprim"},           {"Gprim", "Boundable"},      {"PointInstancer", "Boundable"},
        {"SkelRoot", "Boundable"},    {"Skeleton", "Boundable"},   {"Boundable", "Xformable"},
        {"Xform", "Xformable"},       {"Camera", "Xformable"},     {"Xformable", "Imageable"},
        {"Scope", "Imageable"},       {"Imageable", "Typed"},      {"GeomSubset", "Typed"},
        {"Material", "NodeGraph"},    {"NodeGraph", "Typed"},      {"Shader", "Typed"},
        {"SkelAnimation", "Typed"},   {"DistantLight", "Xformable"}, {"SphereLight", "Boundable"},
        {"RectLight", "Boundable"},   {"DiskLight", "Boundable"},  {"DomeLight", "Xformable"},
    };
    std::string t = primType;
    // The longest chain, from BasisCurves to Typed, has eight names, so sixteen steps suffice; the
    // bound also ends the loop should an edit to the table introduce a cycle.
    for (int guard = 0; guard < 16 && !t.empty(); ++guard) {
        if (t == schemaType) return true;
        auto it = parents.find(t);
        if (it == parents.end()) return false;
        t = it->second;
    }
    return false;
}

} // namespace usdkit
