#pragma once
// Record lists that carry data across the boundary between the optimiser and
// the geometry core, the mesh and instance records, and the owning list of
// UV charts. Records are stored by value in insertion order; element access
// does not check the index.
#include "base/ArrayHandles.h"
#include "base/TextureView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tsn {

// A list of plain records behind one handle: create stores a new empty list,
// destroy frees it, an empty handle holds nothing.
template <typename Record>
class RecordList {
public:
    void create() { list_ = std::make_unique<std::vector<Record>>(); }
    void destroy() { list_.reset(); }
    bool isCreated() const { return list_ != nullptr; }

    void append(const Record& record) { items().push_back(record); }
    void clear() { items().clear(); }
    Record& at(std::size_t i) { return (*list_)[i]; }
    const Record& at(std::size_t i) const { return (*list_)[i]; }
    Record& front() { return list_->front(); }
    Record& back() { return list_->back(); }
    bool empty() const { return !list_ || list_->empty(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }

private:
    std::vector<Record>& items() {
        if (!list_) create();
        return *list_;
    }
    std::unique_ptr<std::vector<Record>> list_;
};

// One UV set of a mesh record: its index array and its coordinates.
struct UVPair {
    const UIntVector* indices = nullptr;
    const DoubleVector* values = nullptr;
};

// One extra per-vertex channel (channel 0 carries the vertex colours).
struct AttributeChannel {
    const DoubleVector* values = nullptr;
    std::int32_t componentCount = 1;
    std::int32_t kind = 1; // 1 marks a vertex colour set
};

// A non-owning view of one mesh's attribute arrays; the arrays stay owned by
// the mesh, which must stay unchanged while the record is in use. Optional
// references are null when the mesh's array is empty.
struct MeshRecord {
    const UIntVector* indices = nullptr;
    const DoubleVector* positions = nullptr;
    const UIntVector* normalIndices = nullptr;
    const DoubleVector* normals = nullptr;
    const UIntVector* tangentIndices = nullptr;
    const DoubleVector* tangents = nullptr;
    const DoubleVector* bitangents = nullptr;
    UVPair uvSets[8];
    AttributeChannel channels[8];
    const UIntVector* faceMaterials = nullptr;
    std::int32_t materialIndex = -1;
};

// One scene node that shows a mesh record.
struct InstanceRecord {
    std::int32_t meshIndex = 0;
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column by column
};

// Two flag bytes per material: double-sided, then the shading choice.
struct MaterialFlags {
    std::uint8_t doubleSided = 0;
    std::uint8_t shading = 0;
};

using MeshRecordList = RecordList<MeshRecord>;
using InstanceRecordList = RecordList<InstanceRecord>;
using MaterialFlagsArray = RecordList<MaterialFlags>;
using ImageViewArray = RecordList<TextureView>;

// One UV chart. A chart owns its three arrays.
struct Chart {
    UIntVector vertexIndices; // three mesh position indices per triangle
    UIntVector uvIndices;     // three chart-local UV vertex indices per triangle
    DoubleVector uvs;         // two reals per chart UV vertex
    double scale = 0.0;

    static std::unique_ptr<Chart> create() { return std::make_unique<Chart>(); }
    // Builds a chart from the given arrays.
    static std::unique_ptr<Chart> create(UIntVector vertexIndices, UIntVector uvIndices, DoubleVector uvs);
    static void destroy(std::unique_ptr<Chart>& chart) { chart.reset(); }
    // 3D surface area over the given positions.
    static double area(const Chart& chart, const DoubleVector& positions);
};

// An owning list of charts; moving charts between lists hands over ownership
// without copying their arrays. Range operations check their ranges and do
// nothing when a range does not fit.
class ChartList {
public:
    void create() { list_ = std::make_unique<std::vector<std::unique_ptr<Chart>>>(); }
    void destroy() { list_.reset(); }
    bool isCreated() const { return list_ != nullptr; }

    void clear() { items().clear(); }
    void append(std::unique_ptr<Chart> chart) { items().push_back(std::move(chart)); }
    Chart& at(std::size_t i) { return *(*list_)[i]; }
    const Chart& at(std::size_t i) const { return *(*list_)[i]; }
    // The chart at i, or null when that entry holds none.
    const Chart* get(std::size_t i) const { return (*list_)[i].get(); }
    Chart* first() { return empty() ? nullptr : list_->front().get(); }
    Chart* last() { return empty() ? nullptr : list_->back().get(); }
    bool empty() const { return !list_ || list_->empty(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }

    void removeLast();
    void erase(std::size_t first, std::size_t count);
    void assignFrom(ChartList& other);
    void appendAll(ChartList& other);
    void appendRange(ChartList& other, std::size_t first, std::size_t count);
    void insertRange(std::size_t position, ChartList& other, std::size_t first, std::size_t count);
    void replaceRange(std::size_t first, std::size_t count, ChartList& other, std::size_t otherFirst);
    // Appends each chart's area to areas, in order, and returns their sum.
    double appendAreas(const DoubleVector& positions, DoubleVector& areas) const;

private:
    std::vector<std::unique_ptr<Chart>>& items();
    std::unique_ptr<std::vector<std::unique_ptr<Chart>>> list_;
};

} // namespace tsn
