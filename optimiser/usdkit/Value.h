#pragma once
// The value model of the USD layer: tokens, paths, asset paths, the small
// vector and matrix types, and VtValue, a dynamically typed value as a layer
// stores it. A VtValue keeps the value as written (numbers, texts, tuples,
// lists, dictionaries, list operations, time samples); typed reads convert it
// on request and fail when the shape does not fit. Numbers are held as
// doubles, or, for arrays a crate stores as 32-bit integers, floats or
// halves, in that narrower type; every one of them is exactly a double, so a
// read gives the same result either way.
#include "usdkit/ElementIterator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace usdkit {

class TfToken {
public:
    TfToken() = default;
    TfToken(std::string text) : text_(std::move(text)) {}
    TfToken(const char* text) : text_(text) {}
    const std::string& GetString() const { return text_; }
    const char* GetText() const { return text_.c_str(); }
    bool IsEmpty() const { return text_.empty(); }
    friend bool operator==(const TfToken& a, const TfToken& b) = default;
    friend auto operator<=>(const TfToken& a, const TfToken& b) = default;

private:
    std::string text_;
};

// A valid identifier made from text: letters, digits and '_', not starting
// with a digit; other characters become '_', an empty text "_".
std::string TfMakeValidIdentifier(const std::string& text);

class SdfAssetPath {
public:
    SdfAssetPath() = default;
    explicit SdfAssetPath(std::string path) : path_(std::move(path)) {}
    const std::string& GetAssetPath() const { return path_; }
    friend bool operator==(const SdfAssetPath& a, const SdfAssetPath& b) = default;

private:
    std::string path_;
};

template <typename T, int N>
struct GfVec {
    std::array<T, N> v{};
    GfVec() = default;
    template <typename... A>
    GfVec(A... a) requires(sizeof...(A) == N) : v{static_cast<T>(a)...} {}
    T& operator[](int i) { return v[static_cast<std::size_t>(i)]; }
    const T& operator[](int i) const { return v[static_cast<std::size_t>(i)]; }
    friend bool operator==(const GfVec& a, const GfVec& b) = default;
};
using GfVec2f = GfVec<float, 2>;
using GfVec3f = GfVec<float, 3>;
using GfVec4f = GfVec<float, 4>;
using GfVec2d = GfVec<double, 2>;
using GfVec3d = GfVec<double, 3>;
using GfVec4d = GfVec<double, 4>;
using GfVec2i = GfVec<int, 2>;
using GfVec3i = GfVec<int, 3>;

// Quaternions keep the real part apart; the text form is (real, i, j, k).
template <typename T>
struct GfQuat {
    T real = 1;
    GfVec<T, 3> imaginary{};
    GfQuat() = default;
    GfQuat(T w, T x, T y, T z) : real(w), imaginary(x, y, z) {}
    T GetReal() const { return real; }
    const GfVec<T, 3>& GetImaginary() const { return imaginary; }
    friend bool operator==(const GfQuat& a, const GfQuat& b) = default;
};
using GfQuatf = GfQuat<float>;
using GfQuatd = GfQuat<double>;

// Row-major 4x4 matrix for row vectors: the translation is in row 3.
struct GfMatrix4d {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GfMatrix4d() = default;
    explicit GfMatrix4d(double diagonal) { m = {diagonal, 0, 0, 0, 0, diagonal, 0, 0, 0, 0, diagonal, 0, 0, 0, 0, diagonal}; }
    double* operator[](int row) { return m.data() + 4 * row; }
    const double* operator[](int row) const { return m.data() + 4 * row; }
    const double* data() const { return m.data(); }
    GfMatrix4d& SetIdentity() { *this = GfMatrix4d(); return *this; }
    GfMatrix4d operator*(const GfMatrix4d& o) const;
    // The inverse, or the identity with *ok false when the matrix is singular.
    GfMatrix4d GetInverse(bool* ok = nullptr) const;
    friend bool operator==(const GfMatrix4d& a, const GfMatrix4d& b) = default;
};

template <typename T>
using VtArray = std::vector<T>;

// A prim, property or variant path as text ("/World/Mesh", "/World.xformOp:translate",
// "/Model{look=red}Body"). The empty path is invalid.
class SdfPath {
public:
    SdfPath() = default;
    explicit SdfPath(std::string text) : text_(std::move(text)) {}
    static const SdfPath& AbsoluteRootPath();
    const std::string& GetString() const { return text_; }
    const char* GetText() const { return text_.c_str(); }
    bool IsEmpty() const { return text_.empty(); }
    bool IsAbsoluteRootPath() const { return text_ == "/"; }
    bool IsPropertyPath() const;
    // The last element: prim name, property name, or "" for the root.
    std::string GetName() const;
    SdfPath GetParentPath() const;
    SdfPath GetPrimPath() const;
    SdfPath AppendChild(const std::string& name) const;
    SdfPath AppendProperty(const std::string& name) const;
    SdfPath AppendVariantSelection(const std::string& set, const std::string& selection) const;
    bool HasPrefix(const SdfPath& prefix) const;
    // This path with prefix replaced by replacement (unchanged when it lacks the prefix).
    SdfPath ReplacePrefix(const SdfPath& prefix, const SdfPath& replacement) const;
    // Relative paths ("Looks/Mat", "../Mat", ".xformOp") against an absolute anchor.
    SdfPath MakeAbsolutePath(const SdfPath& anchor) const;
    static bool IsValidIdentifier(const std::string& name);
    friend bool operator==(const SdfPath& a, const SdfPath& b) = default;
    friend auto operator<=>(const SdfPath& a, const SdfPath& b) = default;

private:
    std::string text_;
};

struct SdfLayerOffset {
    double offset = 0;
    double scale = 1;
};

// Whether v converts to the integral T inside T's range (a conversion
// outside it is undefined): from its lowest value up to 2 to the power of
// its digits, exclusive.
template <typename T>
constexpr bool fitsIntegral(double v) {
    return v >= static_cast<double>(std::numeric_limits<T>::min()) &&
           v < 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
}

// A value as a layer holds it.
class VtValue {
public:
    enum class Kind : std::uint8_t {
        Empty,       // no value ("None" in text)
        Bool,
        Number,      // integral says whether it was written without fraction
        String,
        Token,       // an identifier-like word
        Asset,       // @path@
        Path,        // <path>
        Numbers,     // flat numbers; width per element; array or a single tuple
        List,        // [ ... ] of non-numeric items
        Tuple,       // ( ... ) of non-numeric items
        Dictionary,  // { type key = value }
        TimeSamples, // { time: value }
        ListOp,      // explicit / add / prepend / append / delete / reorder lists
        Reference,   // @asset@<path> (asset or path may be empty)
    };
    enum ListOpPart : int { Explicit = 0, Added, Prepended, Appended, Deleted, Ordered, PartCount };

    struct DictEntry {
        std::string typeName; // empty for nested dictionaries
        std::string key;
        VtValue* value() const { return item.get(); }
        std::shared_ptr<VtValue> item;
    };

    // How a Numbers value holds its numbers: as doubles in `numbers`, or as
    // 32-bit integers or floats at `storedData`.
    enum class Storage : std::uint8_t { Doubles, Ints, Floats };

    VtValue() = default;
    static VtValue makeBool(bool b);
    static VtValue makeNumber(double d, bool integral);
    static VtValue makeText(Kind kind, std::string text);
    static VtValue makeNumbers(std::vector<double> values, int width, bool array, bool integral);
    // Numbers kept as the 32-bit integers or floats they were stored as:
    // taken over, or count of them at data, which owner keeps alive and
    // unchanged (copies of the value share them).
    static VtValue makeInts(std::vector<std::int32_t> values, int width, bool array, bool integral);
    static VtValue makeFloats(std::vector<float> values, int width, bool array);
    static VtValue makeInts(std::shared_ptr<const void> owner, const std::int32_t* data, std::size_t count, int width,
                            bool array, bool integral);
    static VtValue makeFloats(std::shared_ptr<const void> owner, const float* data, std::size_t count, int width,
                              bool array);
    static VtValue makeReference(std::string asset, std::string path);

    bool IsEmpty() const { return kind == Kind::Empty; }
    // Whether this holds a value of C++ type T (by shape), and the typed read.
    template <typename T>
    bool IsHolding() const { T t; return read(t); }
    template <typename T>
    bool Get(T& out) const { return read(out); }
    template <typename T>
    static VtValue Take(const T& value);

    // Typed reads; false, output unspecified, when the shape does not fit.
    bool read(bool& out) const;
    bool read(int& out) const;
    bool read(std::int64_t& out) const;
    bool read(unsigned& out) const;
    bool read(float& out) const;
    bool read(double& out) const;
    bool read(std::string& out) const;
    bool read(TfToken& out) const;
    bool read(SdfAssetPath& out) const;
    bool read(SdfPath& out) const;
    bool read(GfMatrix4d& out) const;
    template <typename T, int N>
    bool read(GfVec<T, N>& out) const {
        std::vector<double> d;
        if (!numbersOf(d, N, false)) return false;
        if constexpr (std::is_integral_v<T>) {
            for (double v : d)
                if (!fitsIntegral<T>(v)) return false;
        }
        for (int i = 0; i < N; ++i) out[i] = static_cast<T>(d[static_cast<std::size_t>(i)]);
        return true;
    }
    template <typename T>
    bool read(GfQuat<T>& out) const {
        std::vector<double> d;
        if (!numbersOf(d, 4, false)) return false;
        out = GfQuat<T>(static_cast<T>(d[0]), static_cast<T>(d[1]), static_cast<T>(d[2]), static_cast<T>(d[3]));
        return true;
    }
    template <typename T>
    bool read(std::vector<T>& out) const;
    // Appends what read of a std::vector<Element> would give, component by
    // component, each converted to Out (a float array read as doubles holds
    // exactly its floats), without the intermediate array. False, with out
    // unchanged, where that read fails. Element is a number or a GfVec.
    template <typename Element, typename Out>
    bool appendComponents(std::vector<Out>& out) const;

    Kind kind = Kind::Empty;
    bool integral = false;
    bool array = false;
    Storage storage = Storage::Doubles;
    int width = 1;
    double number = 0;
    std::string text;  // String, Token, Asset, Path; Reference: the asset
    std::string text2; // Reference: the prim path
    std::vector<double> numbers;          // Numbers held as doubles
    std::shared_ptr<const void> stored;   // keeps the numbers of Ints and Floats alive
    const void* storedData = nullptr;     // Ints: std::int32_t; Floats: float
    std::size_t storedCount = 0;
    std::vector<VtValue> items;                          // List, Tuple; ListOp: PartCount lists
    std::vector<DictEntry> entries;                      // Dictionary
    std::vector<std::pair<double, VtValue>> samples;     // TimeSamples, ascending times

    // Numbers of one element of width w (array false), or all elements of an
    // array of width w (array true).
    bool numbersOf(std::vector<double>& out, int w, bool wantArray) const;
    // How many numbers a Numbers value holds, wherever they are kept.
    std::size_t numberCount() const;
    // The numbers as doubles: `numbers` itself, or scratch filled with the
    // stored numbers widened.
    const std::vector<double>& doubles(std::vector<double>& scratch) const;
    // f(first, count) on the numbers where they are kept: first is a const
    // double*, std::int32_t* or float*.
    template <typename F>
    decltype(auto) visitNumbers(F&& f) const {
        switch (storage) {
        case Storage::Ints: return f(static_cast<const std::int32_t*>(storedData), storedCount);
        case Storage::Floats: return f(static_cast<const float*>(storedData), storedCount);
        default: return f(static_cast<const double*>(numbers.data()), numbers.size());
        }
    }
    const VtValue* findEntry(const std::string& key) const;

private:
    template <typename T>
    static constexpr int widthOf();
    // The count elements of T whose components start at d, as read of a
    // std::vector<T> gives them from the matching array.
    template <typename T, typename S>
    static bool readElements(std::vector<T>& out, const S* d, std::size_t count);
};

template <typename T>
constexpr int VtValue::widthOf() {
    if constexpr (requires { T::imaginary; }) return 4;
    else if constexpr (requires { T{}.v.size(); }) return static_cast<int>(std::tuple_size<decltype(T::v)>::value);
    else if constexpr (std::is_same_v<T, GfMatrix4d>) return 16;
    else return 1;
}

// Builds a GfVec of N components from N stored numbers of type S.
template <typename T, int N, typename S>
struct VecFromNumbers {
    T operator()(const char* p) const {
        S e[N];
        std::memcpy(e, p, sizeof(e));
        T out;
        for (int k = 0; k < N; ++k) out[k] = static_cast<typename decltype(T::v)::value_type>(e[k]);
        return out;
    }
};

// The type of one component: the number itself, or a vector's component.
template <typename E>
struct ComponentOf {
    using type = E;
};
template <typename T, int N>
struct ComponentOf<GfVec<T, N>> {
    using type = T;
};

// Reads an S from unaligned bytes, converts it to T and then to Out.
template <typename S, typename T, typename Out>
struct LoadThrough {
    Out operator()(const char* p) const {
        S v;
        std::memcpy(&v, p, sizeof(S));
        return static_cast<Out>(static_cast<T>(v));
    }
};

// Whether every value of the integral S lies in the range of the integral T.
template <typename S, typename T>
constexpr bool rangeWithin() {
    if constexpr (std::is_integral_v<S> && std::is_integral_v<T> && !std::is_same_v<S, bool> && !std::is_same_v<T, bool>)
        return std::cmp_greater_equal(std::numeric_limits<S>::min(), std::numeric_limits<T>::min()) &&
               std::cmp_less_equal(std::numeric_limits<S>::max(), std::numeric_limits<T>::max());
    else return false;
}

// Appends count numbers at d (doubles, or 32-bit integers or floats, each
// exactly a double) to out, each converted to T and then to Out. For an
// integral T each value is checked against T's range in the same pass as its
// conversion, block by block through a small buffer (a loop the compiler
// vectorises), unless every S lies in that range; false, with out as it was,
// when one lies outside.
template <typename T, typename Out, typename S>
bool appendConverted(std::vector<Out>& out, const S* d, std::size_t count) {
    if constexpr (!std::is_integral_v<T> || rangeWithin<S, T>()) {
        using It = ElementIterator<Out, LoadThrough<S, T, Out>, static_cast<std::ptrdiff_t>(sizeof(S))>;
        out.insert(out.end(), It::at(d, 0), It::at(d, count));
        return true;
    } else {
        const std::size_t before = out.size();
        out.reserve(before + count);
        constexpr std::size_t block = 1024;
        Out converted[block];
        for (std::size_t begin = 0; begin < count; begin += block) {
            const std::size_t n = std::min(block, count - begin);
            const S* from = d + begin;
            unsigned outside = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double v = static_cast<double>(from[k]);
                const bool inside = fitsIntegral<T>(v);
                outside |= !inside;
                converted[k] = static_cast<Out>(static_cast<T>(inside ? v : 0.0));
            }
            if (outside) {
                out.resize(before);
                return false;
            }
            out.insert(out.end(), converted, converted + n);
        }
        return true;
    }
}

template <typename T>
bool VtValue::read(std::vector<T>& out) const {
    out.clear();
    if constexpr (std::is_arithmetic_v<T> || requires { T{}.v.size(); } || requires { T::imaginary; } ||
                  std::is_same_v<T, GfMatrix4d>) {
        constexpr int w = widthOf<T>();
        if (kind == Kind::List && items.empty()) return true;
        // Only an array of elements of this width reads as one.
        if (kind != Kind::Numbers || !array || width != w) return false;
        if constexpr (std::is_integral_v<T>) {
            if (!integral) return false;
        }
        return visitNumbers([&](const auto* d, std::size_t n) { return readElements(out, d, n / static_cast<std::size_t>(w)); });
    } else {
        if (kind != Kind::List) return false;
        out.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].read(out[i])) return false;
        return true;
    }
}

template <typename T, typename S>
bool VtValue::readElements(std::vector<T>& out, const S* d, std::size_t count) {
    constexpr int w = widthOf<T>();
    if constexpr (std::is_arithmetic_v<T>) {
        return appendConverted<T>(out, d, count);
    } else if constexpr (requires { T{}.v.size(); }) {
        using C = typename ComponentOf<T>::type;
        const std::size_t components = count * static_cast<std::size_t>(w);
        if constexpr (std::is_integral_v<C> && !rangeWithin<S, C>()) {
            for (std::size_t i = 0; i < components; ++i)
                if (!fitsIntegral<C>(static_cast<double>(d[i]))) return false;
        }
        using It = ElementIterator<T, VecFromNumbers<T, w, S>, static_cast<std::ptrdiff_t>(w * sizeof(S))>;
        out.assign(It::at(d, 0), It::at(d, count));
        return true;
    } else {
        out.resize(count);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const S* e = d + i * static_cast<std::size_t>(w);
            if constexpr (std::is_same_v<T, GfMatrix4d>) for (int k = 0; k < 16; ++k) out[i].m[k] = static_cast<double>(e[k]);
            else {
                // Each component goes straight to the quaternion's own type, so
                // a quatd array keeps its doubles.
                using Q = decltype(T::real);
                out[i] = T(static_cast<Q>(e[0]), static_cast<Q>(e[1]), static_cast<Q>(e[2]), static_cast<Q>(e[3]));
            }
        }
        return true;
    }
}

template <typename Element, typename Out>
bool VtValue::appendComponents(std::vector<Out>& out) const {
    static_assert(std::is_arithmetic_v<Element> || requires { Element{}.v.size(); }, "numbers or GfVec elements");
    using Component = typename ComponentOf<Element>::type;
    constexpr int w = widthOf<Element>();
    if (kind == Kind::List && items.empty()) return true;
    if (kind != Kind::Numbers || !array || width != w) return false;
    if constexpr (std::is_integral_v<Component>) {
        if (!integral) return false;
    }
    return visitNumbers([&](const auto* d, std::size_t n) {
        return appendConverted<Component>(out, d, n / static_cast<std::size_t>(w) * static_cast<std::size_t>(w));
    });
}

// The text form of a typed value, for Set.
VtValue makeValue(bool v);
VtValue makeValue(int v);
VtValue makeValue(unsigned v);
VtValue makeValue(float v);
VtValue makeValue(double v);
VtValue makeValue(const std::string& v);
VtValue makeValue(const TfToken& v);
VtValue makeValue(const SdfAssetPath& v);
VtValue makeValue(const GfMatrix4d& v);
template <typename T, int N>
VtValue makeValue(const GfVec<T, N>& v) {
    std::vector<double> d(v.v.begin(), v.v.end());
    return VtValue::makeNumbers(std::move(d), N, false, std::is_integral_v<T>);
}
template <typename T>
VtValue makeValue(const GfQuat<T>& q) {
    return VtValue::makeNumbers({q.real, q.imaginary[0], q.imaginary[1], q.imaginary[2]}, 4, false, false);
}
template <typename T>
VtValue makeValue(const std::vector<T>& values) {
    if constexpr (std::is_same_v<T, TfToken> || std::is_same_v<T, std::string> || std::is_same_v<T, SdfAssetPath> ||
                  std::is_same_v<T, SdfPath>) {
        VtValue list;
        list.kind = VtValue::Kind::List;
        for (const auto& v : values) {
            if constexpr (std::is_same_v<T, SdfPath>) list.items.push_back(VtValue::makeText(VtValue::Kind::Path, v.GetString()));
            else list.items.push_back(makeValue(v));
        }
        return list;
    } else {
        // The components in text order, written straight into one list.
        int w = 1;
        bool integral = std::is_integral_v<T>;
        if constexpr (std::is_same_v<T, GfMatrix4d>) w = 16;
        else if constexpr (requires { T::imaginary; }) w = 4;
        else if constexpr (requires { T{}.v.size(); }) w = static_cast<int>(std::tuple_size<decltype(T::v)>::value);
        std::vector<double> d;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            // One converting copy, which vectorises (index and count arrays).
            d.assign(values.begin(), values.end());
            return VtValue::makeNumbers(std::move(d), w, true, integral);
        }
        d.reserve(values.size() * static_cast<std::size_t>(w));
        for (const auto& v : values) {
            if constexpr (std::is_same_v<T, GfMatrix4d>) d.insert(d.end(), v.m.begin(), v.m.end());
            else if constexpr (requires { T::imaginary; }) {
                d.push_back(static_cast<double>(v.real));
                for (int k = 0; k < 3; ++k) d.push_back(static_cast<double>(v.imaginary[k]));
            } else if constexpr (requires { T{}.v.size(); }) {
                for (const auto& c : v.v) d.push_back(static_cast<double>(c));
            } else if constexpr (std::is_same_v<T, bool>) {
                d.push_back(v ? 1.0 : 0.0);
            } else {
                d.push_back(static_cast<double>(v));
            }
        }
        return VtValue::makeNumbers(std::move(d), w, true, integral);
    }
}

template <typename T>
VtValue VtValue::Take(const T& value) { return makeValue(value); }

} // namespace usdkit
