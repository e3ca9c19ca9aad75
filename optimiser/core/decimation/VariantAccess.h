#pragma once
// The four attribute sets of the decimator, selected by the dimension D of
// the attribute vector: 3 positions only, 5 with texture coordinates, 6 with
// normals, 8 with both. These helpers read and write a vertex's attribute
// vector and quadric wherever the context keeps them.
#include "decimation/DecimationContext.h"

#include "base/HugePages.h"

namespace tsn {

template <int D>
struct Variant {
    static_assert(D == 3 || D == 5 || D == 6 || D == 8, "unsupported attribute set");
    static constexpr bool kTexCoords = D == 5 || D == 8;
    static constexpr bool kNormals = D == 6 || D == 8;
    static constexpr int kNormalStart = kTexCoords ? 5 : 3;
    // Runs that hold their borders in place (TexCoordBorders.h): the texture
    // charts' borders with texture coordinates, the open borders of the mesh
    // without them (over positions, or positions and normals).
    static constexpr bool kHoldsBorders = kTexCoords || D == 3 || D == 6;
};

template <int D>
const std::vector<double>* texCoordArray(const DecimationContext& c) {
    return Variant<D>::kTexCoords ? c.attrValues : nullptr;
}
template <int D>
std::vector<double>* normalArray(const DecimationContext& c) {
    if constexpr (D == 6) return c.attrValues;
    if constexpr (D == 8) return c.attr2Values;
    return nullptr;
}

template <int D>
AttributeVector<D> attributeVector(const DecimationContext& c, std::uint32_t v) {
    AttributeVector<D> x;
    const double* p = c.positions->data() + 3 * std::size_t(v);
    x(0) = p[0];
    x(1) = p[1];
    x(2) = p[2];
    if constexpr (Variant<D>::kTexCoords) {
        const double* t = c.attrValues->data() + 2 * std::size_t(v);
        x(3) = t[0];
        x(4) = t[1];
    }
    if constexpr (Variant<D>::kNormals) {
        const double* n = normalArray<D>(c)->data() + 3 * std::size_t(v);
        constexpr int s = Variant<D>::kNormalStart;
        x(s) = n[0];
        x(s + 1) = n[1];
        x(s + 2) = n[2];
    }
    return x;
}

template <int D>
void writeAttributeVector(DecimationContext& c, std::uint32_t v, const AttributeVector<D>& x) {
    double* p = c.positions->data() + 3 * std::size_t(v);
    p[0] = x(0);
    p[1] = x(1);
    p[2] = x(2);
    if constexpr (Variant<D>::kTexCoords) {
        double* t = c.attrValues->data() + 2 * std::size_t(v);
        t[0] = x(3);
        t[1] = x(4);
    }
    if constexpr (Variant<D>::kNormals) {
        double* n = normalArray<D>(c)->data() + 3 * std::size_t(v);
        constexpr int s = Variant<D>::kNormalStart;
        n[0] = x(s);
        n[1] = x(s + 1);
        n[2] = x(s + 2);
    }
}

inline Eigen::Vector3d positionOf(const DecimationContext& c, std::uint32_t v) {
    const double* p = c.positions->data() + 3 * std::size_t(v);
    return {p[0], p[1], p[2]};
}

// The packed quadric array of the variant (10, 21, 28 or 45 doubles a vertex).
template <int D>
const std::vector<double>* packedQuadrics(const DecimationContext& c) {
    if constexpr (D == 5 || D == 6) return &c.attrQuadrics;
    if constexpr (D == 8) return &c.attr2Quadrics;
    return nullptr;
}

template <int D>
bool hasQuadrics(const DecimationContext& c) {
    if constexpr (D == 3) return !c.quadrics.empty();
    else return !packedQuadrics<D>(c)->empty();
}

template <int D>
void resizeQuadrics(DecimationContext& c, std::size_t vertexCount) {
    // Read in the order of the collapses, that is at random.
    if constexpr (D == 3) {
        reserveWithHugePages(c.quadrics, vertexCount, vertexCount);
        c.quadrics.assign(vertexCount, PositionQuadricRecord{});
    } else {
        std::vector<double>& packed = *const_cast<std::vector<double>*>(packedQuadrics<D>(c));
        const std::size_t entries = vertexCount * Quadric<D>::kSize;
        reserveWithHugePages(packed, entries, entries);
        packed.assign(entries, 0.0);
    }
}

// The packed entries of vertex v's quadric.
template <int D>
const double* vertexQuadricEntries(const DecimationContext& c, std::uint32_t v) {
    if constexpr (D == 3) return c.quadrics[v].quadric.data();
    else return packedQuadrics<D>(c)->data() + std::size_t(v) * Quadric<D>::kSize;
}

template <int D>
Quadric<D> vertexQuadric(const DecimationContext& c, std::uint32_t v) {
    Quadric<D> q{typename Quadric<D>::Unset{}};
    q.load(vertexQuadricEntries<D>(c, v));
    return q;
}

// The quadric of u plus the quadric of v, entry by entry.
template <int D>
Quadric<D> summedVertexQuadrics(const DecimationContext& c, std::uint32_t u, std::uint32_t v) {
    const double* a = vertexQuadricEntries<D>(c, u);
    const double* b = vertexQuadricEntries<D>(c, v);
    Quadric<D> q{typename Quadric<D>::Unset{}};
    for (int i = 0; i < Quadric<D>::kSize; ++i) q.values[i] = a[i] + b[i];
    return q;
}

template <int D>
void setVertexQuadric(DecimationContext& c, std::uint32_t v, const Quadric<D>& q) {
    if constexpr (D == 3) c.quadrics[v].quadric = q;
    else q.store(const_cast<std::vector<double>*>(packedQuadrics<D>(c))->data() + std::size_t(v) * Quadric<D>::kSize);
}

template <int D>
void addVertexQuadric(DecimationContext& c, std::uint32_t v, const Quadric<D>& q) {
    if constexpr (D == 3) c.quadrics[v].quadric += q;
    else {
        double* p = const_cast<std::vector<double>*>(packedQuadrics<D>(c))->data() + std::size_t(v) * Quadric<D>::kSize;
        for (int i = 0; i < Quadric<D>::kSize; ++i) p[i] += q.values[i];
    }
}

// Vertex v's place on the borders the run holds (TexCoordBorders.h), 0 when
// the run classifies none: over positions only with quadrics from the copy in
// the quadric record, which a placement reads anyway.
template <int D>
std::uint8_t borderClassOf(const DecimationContext& c, std::uint32_t v) {
    if constexpr (D == 3) {
        if (!c.quadrics.empty()) return c.quadrics[v].border;
    }
    return c.texBorder.empty() ? 0 : c.texBorder[v];
}

// Sets vertex v's border class, and its copy in the quadric record.
inline void setBorderClass(DecimationContext& c, std::uint32_t v, std::uint8_t value) {
    c.texBorder[v] = value;
    if (!c.quadrics.empty()) c.quadrics[v].border = value;
}

// Copies the border classes into the quadric records (after they are both set up).
inline void copyBorderClassesToQuadrics(DecimationContext& c) {
    if (c.quadrics.empty() || c.texBorder.empty()) return;
    for (std::size_t v = 0; v < c.texBorder.size() && v < c.quadrics.size(); ++v) c.quadrics[v].border = c.texBorder[v];
}

// Reads a value from every cache line of vertex v's attribute vector and
// quadric, ahead of a placement or cost that reads them, and adds them to
// `sum`, which keepLoaded() takes. Unlike a prefetch, which the processor
// may drop, a load always brings its line in, and the work that follows
// does not wait for it: where the lines are needed a few hundred
// nanoseconds later (the costs after a collapse, the far ends a collapse
// test reads), loading them took 6 to 9 % off the collapse loop on the
// machines measured, where the prefetches left most of those misses in
// place.
template <int D>
void touchVertexData(const DecimationContext& c, std::uint32_t v, double& sum) {
    const double* p = c.positions->data() + 3 * std::size_t(v);
    sum += p[0] + p[2];
    if constexpr (Variant<D>::kTexCoords) sum += (*c.attrValues)[2 * std::size_t(v)];
    if constexpr (Variant<D>::kNormals) {
        const double* n = normalArray<D>(c)->data() + 3 * std::size_t(v);
        sum += n[0] + n[2];
    }
    if (!hasQuadrics<D>(c)) return;
    const double* q = vertexQuadricEntries<D>(c, v);
    constexpr int kSize = Quadric<D>::kSize;
    for (int k = 0; k < kSize; k += 8) sum += q[k];
    sum += q[kSize - 1];
}

// Keeps the loads that fed `sum` from being left out as unused.
inline void keepLoaded(double sum) {
#if defined(__GNUC__)
    asm volatile("" : : "g"(sum));
#else
    static volatile double sink;
    sink = sum;
#endif
}

// Asks for the cache lines of vertex v's attribute vector and quadric, ahead
// of a placement or cost that reads them.
template <int D>
void prefetchVertexData(const DecimationContext& c, std::uint32_t v) {
    __builtin_prefetch(c.positions->data() + 3 * std::size_t(v));
    if constexpr (Variant<D>::kTexCoords) __builtin_prefetch(c.attrValues->data() + 2 * std::size_t(v));
    if constexpr (Variant<D>::kNormals) __builtin_prefetch(normalArray<D>(c)->data() + 3 * std::size_t(v));
    if (!hasQuadrics<D>(c)) return;
    const char* first;
    if constexpr (D == 3) first = reinterpret_cast<const char*>(&c.quadrics[v]);
    else first = reinterpret_cast<const char*>(packedQuadrics<D>(c)->data() + std::size_t(v) * Quadric<D>::kSize);
    // Every line the record touches, the last one included.
    constexpr std::size_t bytes = sizeof(double) * Quadric<D>::kSize;
    for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(first + offset);
    __builtin_prefetch(first + bytes - 1);
}

} // namespace tsn
