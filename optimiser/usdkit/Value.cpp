/*
 * Builds and reads VtValue, a tagged value, and supplies the identifier and 4x4 matrix helpers
 * that go with it. The make functions set a kind and the members belonging to it, and the
 * makeValue overloads choose the kind from the C++ type. Number arrays sit either in the value's
 * own doubles or in a shared int or float buffer, a difference that doubles() and numbersOf() hide
 * from callers. The read overloads check the kind first; on a mismatch they return false and leave
 * the output untouched.
 */
#include "usdkit/Value.h"

#include <cmath>

namespace usdkit {

// Works byte by byte and keeps the length, so "2 cats" becomes "__cats" and a two-byte UTF-8
// character becomes two underscores. Different inputs can give the same name: "a b" and "a-b" both
// become "a_b".
std::string TfMakeValidIdentifier(const std::string& text) {
    if (text.empty()) return "_";
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!(letter || (digit && i > 0))) out[i] = '_';
    }
    return out;
}

GfMatrix4d GfMatrix4d::operator*(const GfMatrix4d& o) const {
    GfMatrix4d r(0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)[i][k] * o[k][j];
            r[i][j] = s;
        }
    return r;
}

// The left half of a starts as this matrix and the right half as the identity. Row operations that
// turn the left half into the identity turn the right half into the inverse. ok may be null; on
// failure a default-constructed matrix is returned, so callers that must tell the difference have
// to pass ok.
GfMatrix4d GfMatrix4d::GetInverse(bool* ok) const {
    // Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = (*this)[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // Written as a negated comparison so that a NaN pivot is also treated as singular.
        if (!(std::fabs(a[pivot][c]) > 1e-300)) {
            if (ok) *ok = false;
            return GfMatrix4d();
        }
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
        // The divisor is copied because the loop overwrites a[c][c] at j = c; f below is copied
        // for the same reason.
        double d = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            double f = a[r][c];
            if (f != 0)
                for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    GfMatrix4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = a[i][j + 4];
    if (ok) *ok = true;
    return r;
}

// Storing 1 or 0 in number lets numbersOf() treat a bool as a single number.
VtValue VtValue::makeBool(bool b) {
    VtValue v;
    v.kind = Kind::Bool;
    v.number = b ? 1 : 0;
    v.integral = true;
    return v;
}

VtValue VtValue::makeNumber(double d, bool integral) {
    VtValue v;
    v.kind = Kind::Number;
    v.number = d;
    v.integral = integral;
    return v;
}

VtValue VtValue::makeText(Kind kind, std::string text) {
    VtValue v;
    v.kind = kind;
    v.text = std::move(text);
    return v;
}

VtValue VtValue::makeNumbers(std::vector<double> values, int width, bool array, bool integral) {
    VtValue v;
    v.kind = Kind::Numbers;
    v.numbers = std::move(values);
    v.width = width;
    v.array = array;
    v.integral = integral;
    return v;
}

// Refers to the buffer without copying it; owner keeps it alive for as long as the value holds it.
// count is the number of single ints, not of elements: two elements of width 3 need a count of 6.
VtValue VtValue::makeInts(std::shared_ptr<const void> owner, const std::int32_t* data, std::size_t count, int width,
                          bool array, bool integral) {
    VtValue v;
    v.kind = Kind::Numbers;
    v.storage = Storage::Ints;
    v.stored = std::move(owner);
    v.storedData = data;
    v.storedCount = count;
    v.width = width;
    v.array = array;
    v.integral = integral;
    return v;
}

VtValue VtValue::makeFloats(std::shared_ptr<const void> owner, const float* data, std::size_t count, int width,
                            bool array) {
    // The int version fills in the common members with a null pointer, then storage and pointer
    // are replaced together, since storage tells how storedData is to be read.
    VtValue v = makeInts(std::move(owner), nullptr, count, width, array, false);
    v.storage = Storage::Floats;
    v.storedData = data;
    return v;
}

VtValue VtValue::makeInts(std::vector<std::int32_t> values, int width, bool array, bool integral) {
    auto owned = std::make_shared<const std::vector<std::int32_t>>(std::move(values));
    // Pointer and size are taken before the call, because owned is moved within it and arguments
    // have no fixed order of evaluation. Moving the shared_ptr does not move the vector, so data
    // stays valid.
    const std::int32_t* data = owned->data();
    const std::size_t count = owned->size();
    return makeInts(std::move(owned), data, count, width, array, integral);
}

VtValue VtValue::makeFloats(std::vector<float> values, int width, bool array) {
    auto owned = std::make_shared<const std::vector<float>>(std::move(values));
    const float* data = owned->data();
    const std::size_t count = owned->size();
    return makeFloats(std::move(owned), data, count, width, array);
}

VtValue VtValue::makeReference(std::string asset, std::string path) {
    VtValue v;
    v.kind = Kind::Reference;
    v.text = std::move(asset);
    v.text2 = std::move(path);
    return v;
}

// Succeeds only if both width and array form match; an array of width 1 does not pass as a single
// number. A plain Number or Bool is accepted as a non-array of width 1.
bool VtValue::numbersOf(std::vector<double>& out, int w, bool wantArray) const {
    if (kind == Kind::Numbers) {
        if (array != wantArray) return false;
        if (width != w) return false;
        // doubles() leaves its scratch vector alone for this storage, so the numbers have to be
        // copied here.
        if (storage == Storage::Doubles) out = numbers;
        else doubles(out);
        return true;
    }
    if (!wantArray && w == 1 && (kind == Kind::Number || kind == Kind::Bool)) {
        out.assign(1, number);
        return true;
    }
    return false;
}

std::size_t VtValue::numberCount() const {
    return visitNumbers([](const auto*, std::size_t n) { return n; });
}

// The result refers to numbers or to scratch, so it is valid only while both this value and
// scratch live unchanged.
const std::vector<double>& VtValue::doubles(std::vector<double>& scratch) const {
    if (storage == Storage::Doubles) return numbers;
    visitNumbers([&](const auto* d, std::size_t n) { scratch.assign(d, d + n); });
    return scratch;
}

// A number passes as a bool only if it is exactly 0 or 1; 2 is refused.
bool VtValue::read(bool& out) const {
    if ((kind == Kind::Bool || kind == Kind::Number) && (number == 0 || number == 1)) {
        out = number != 0;
        return true;
    }
    return false;
}

bool VtValue::read(int& out) const {
    if (kind != Kind::Number || !integral) return false;
    // The range is tested before the cast because converting a double that does not fit is
    // undefined. The negated form also refuses NaN.
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) return false;
    out = static_cast<int>(number);
    return true;
}

bool VtValue::read(std::int64_t& out) const {
    // The limit lies just below 2^63, about 9.223e18, so the cast cannot overflow.
    if (kind != Kind::Number || !integral || !(std::fabs(number) < 9.2e18)) return false;
    out = static_cast<std::int64_t>(number);
    return true;
}

bool VtValue::read(unsigned& out) const {
    if (kind != Kind::Number || !integral || !(number >= 0 && number <= 4294967295.0)) return false;
    out = static_cast<unsigned>(number);
    return true;
}

// Whole numbers are accepted too; the integral flag matters only when reading integers.
bool VtValue::read(float& out) const {
    if (kind != Kind::Number) return false;
    out = static_cast<float>(number);
    return true;
}

bool VtValue::read(double& out) const {
    if (kind != Kind::Number) return false;
    out = number;
    return true;
}

bool VtValue::read(std::string& out) const {
    if (kind != Kind::String && kind != Kind::Token) return false;
    out = text;
    return true;
}

bool VtValue::read(TfToken& out) const {
    if (kind != Kind::String && kind != Kind::Token) return false;
    out = TfToken(text);
    return true;
}

bool VtValue::read(SdfAssetPath& out) const {
    if (kind != Kind::Asset) return false;
    out = SdfAssetPath(text);
    return true;
}

bool VtValue::read(SdfPath& out) const {
    if (kind != Kind::Path) return false;
    out = SdfPath(text);
    return true;
}

bool VtValue::read(GfMatrix4d& out) const {
    std::vector<double> d;
    if (!numbersOf(d, 16, false)) return false;
    for (int k = 0; k < 16; ++k) out.m[static_cast<std::size_t>(k)] = d[static_cast<std::size_t>(k)];
    return true;
}

// Searches this level only and returns the first match. The entry still owns the item, so the
// pointer must not outlive the dictionary.
const VtValue* VtValue::findEntry(const std::string& key) const {
    if (kind != Kind::Dictionary) return nullptr;
    for (const auto& e : entries)
        if (e.key == key) return e.item.get();
    return nullptr;
}

VtValue makeValue(bool v) { return VtValue::makeBool(v); }
VtValue makeValue(int v) { return VtValue::makeNumber(v, true); }
VtValue makeValue(unsigned v) { return VtValue::makeNumber(v, true); }
// Widening is exact, but the value no longer knows it was a float; the text writer needs the type
// name to print 0.1 again.
VtValue makeValue(float v) { return VtValue::makeNumber(v, false); }
VtValue makeValue(double v) { return VtValue::makeNumber(v, false); }
VtValue makeValue(const std::string& v) { return VtValue::makeText(VtValue::Kind::String, v); }
// Tokens are stored as strings. They still read back as TfToken, because that overload accepts
// both kinds.
VtValue makeValue(const TfToken& v) { return VtValue::makeText(VtValue::Kind::String, v.GetString()); }
VtValue makeValue(const SdfAssetPath& v) { return VtValue::makeText(VtValue::Kind::Asset, v.GetAssetPath()); }
VtValue makeValue(const GfMatrix4d& v) {
    return VtValue::makeNumbers(std::vector<double>(v.m.begin(), v.m.end()), 16, false, false);
}

} // namespace usdkit
