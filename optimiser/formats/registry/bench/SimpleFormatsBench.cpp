// Reading the simple model formats against the library a user would call
// instead: the bare OBJ parse and Assimp for OBJ, Assimp for PLY and STL, the
// OpenCTM library alone for OpenCTM. Every file is made in memory from one
// grid of 500,000 triangles and read from memory by both sides.
#include "ctm/CtmFormat.h"
#include "obj/ObjFormat.h"
#include "ply/PlyFormat.h"
#include "stl/StlFormat.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>
#include <openctm.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 501 x 501 grid of vertices with UVs, one normal: 500,000 triangles.
// 101 x 101 (20,000 triangles) in a brief run.
// Read when first used: the brief mark is set by main, after static start-up.
int side() {
    // Fixed at the first call for the rest of the process, so the grid and the files built from it
    // agree on one size. The triangle count is 2 * (side - 1)^2: 2 * 500 * 500 = 500,000.
    static const int value = kw::benchSize(501, 101);
    return value;
}

// Vertex v starts at positions[3 * v] and uvs[2 * v]; three indices make a triangle. At side 501
// that is 251,001 vertices and 1,500,000 indices.
struct Grid {
    std::vector<float> positions, uvs;
    std::vector<std::uint32_t> indices;
};

const Grid& grid() {
    static const Grid g = [] {
        Grid out;
        for (int y = 0; y < side(); ++y) {
            for (int x = 0; x < side(); ++x) {
                // The height ripples between 0 and 0.006, so the surface is not flat: x = 3, y = 4
                // gives 12 % 7 = 5, a height of 0.005.
                out.positions.insert(out.positions.end(), {float(x) * 0.01f, float(y) * 0.01f, float((x * y) % 7) * 0.001f});
                out.uvs.insert(out.uvs.end(), {float(x) / (side() - 1), float(y) / (side() - 1)});
            }
        }
        // Both loops stop one short of the side, because a cell also uses the next column and the
        // next row.
        for (int y = 0; y + 1 < side(); ++y) {
            for (int x = 0; x + 1 < side(); ++x) {
                // Corners of one cell, row by row. At side 501, x = 2, y = 1: a = 503, b = 504, c
                // = 1004, d = 1005. The triangles a-b-d and a-d-c share the diagonal and both run
                // counter-clockwise seen from +z, in keeping with the normal 0 0 1 in the OBJ and
                // STL data.
                const std::uint32_t a = std::uint32_t(y * side() + x), b = a + 1, c = a + side(), d = c + 1;
                out.indices.insert(out.indices.end(), {a, b, d, a, d, c});
            }
        }
        return out;
    }();
    return g;
}

const std::string& objText() {
    static const std::string text = [] {
        const Grid& g = grid();
        std::ostringstream out;
        out << "mtllib grid.mtl\nvn 0 0 1\n";
        for (std::size_t v = 0; v < g.positions.size() / 3; ++v) {
            // OBJ numbers v and vt lines separately, so alternating them still gives a vertex and
            // its UV the same number.
            out << "v " << g.positions[3 * v] << ' ' << g.positions[3 * v + 1] << ' ' << g.positions[3 * v + 2] << '\n';
            out << "vt " << g.uvs[2 * v] << ' ' << g.uvs[2 * v + 1] << '\n';
        }
        out << "usemtl grid\n";
        for (std::size_t t = 0; t < g.indices.size(); t += 3) {
            out << 'f';
            // OBJ counts from 1, hence the + 1, and each corner refers to the single normal. At
            // side 501 the first triangle 0, 1, 502 becomes "f 1/1/1 2/2/1 503/503/1".
            for (int c = 0; c < 3; ++c) out << ' ' << g.indices[t + c] + 1 << '/' << g.indices[t + c] + 1 << "/1";
            out << '\n';
        }
        return out.str();
    }();
    return text;
}

// Handed to the readers from memory in place of grid.mtl. The newmtl name must equal the usemtl
// name in objText, or the faces find no material.
const std::string kMtl = "newmtl grid\nKd 0.8 0.8 0.8\nPr 0.5\n";

const std::string& plyBytes() {
    static const std::string bytes = [] {
        const Grid& g = grid();
        std::ostringstream out;
        out << "ply\nformat binary_little_endian 1.0\nelement vertex " << g.positions.size() / 3
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << g.indices.size() / 3
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        // Copies the floats as they lie in memory, which matches the header's binary_little_endian
        // only on a little-endian machine.
        out.write(reinterpret_cast<const char*>(g.positions.data()), std::streamsize(4 * g.positions.size()));
        for (std::size_t t = 0; t < g.indices.size(); t += 3) {
            // One byte for the list length, then three 4-byte indices: 13 bytes a face, as the
            // header's "list uchar int" demands.
            out.put(3);
            out.write(reinterpret_cast<const char*>(&g.indices[t]), 12);
        }
        return out.str();
    }();
    return bytes;
}

const std::string& stlBytes() {
    static const std::string bytes = [] {
        const Grid& g = grid();
        // Binary STL: an 80-byte header, a 4-byte triangle count, then 50 bytes a triangle. For
        // 500,000 triangles that makes 25,000,084 bytes.
        std::string out(80, '\0');
        const auto n = std::uint32_t(g.indices.size() / 3);
        out.append(reinterpret_cast<const char*>(&n), 4);
        const float normal[3] = {0, 0, 1};
        for (std::size_t t = 0; t < g.indices.size(); t += 3) {
            out.append(reinterpret_cast<const char*>(normal), 12);
            // STL has no index list, so the three positions are written out for each triangle and
            // shared vertices repeat.
            for (int c = 0; c < 3; ++c) out.append(reinterpret_cast<const char*>(&g.positions[3 * g.indices[t + c]]), 12);
            // The attribute field that ends each record: 12 + 36 + 2 = 50 bytes. Without it the
            // following triangles would be read from shifted offsets.
            out.append(2, '\0');
        }
        return out;
    }();
    return bytes;
}

// OpenCTM's write callback; user is the string given to ctmSaveCustom. Returning the full count
// tells the library that the block was written.
CTMuint CTMCALL appendBytes(const void* data, CTMuint count, void* user) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), count);
    return count;
}

// Read position in a string it does not own; the string must outlive the load.
struct MemoryRead {
    const std::string* bytes;
    std::size_t at = 0;
};

CTMuint CTMCALL readBytes(void* data, CTMuint count, void* user) {
    auto& r = *static_cast<MemoryRead*>(user);
    // at never passes the size, so the subtraction cannot wrap. With 100 bytes, at = 96 and a
    // request for 8, the callback copies 4 and returns 4; at the end it returns 0.
    const std::size_t n = std::min<std::size_t>(count, r.bytes->size() - r.at);
    std::memcpy(data, r.bytes->data() + r.at, n);
    r.at += n;
    return CTMuint(n);
}

const std::string& ctmBytes() {
    static const std::string bytes = [] {
        const Grid& g = grid();
        std::string out;
        CTMcontext ctm = ctmNewContext(CTM_EXPORT);
        ctmCompressionMethod(ctm, CTM_METHOD_MG1);
        // The mesh comes before the UV map, which holds one pair for each of its vertices. In
        // export mode OpenCTM keeps pointers to the arrays, so they must live until the save; the
        // static grid does.
        ctmDefineMesh(ctm, g.positions.data(), CTMuint(g.positions.size() / 3), g.indices.data(),
                      CTMuint(g.indices.size() / 3), nullptr);
        ctmAddUVMap(ctm, g.uvs.data(), "uv", nullptr);
        ctmSaveCustom(ctm, appendBytes, &out);
        ctmFreeContext(ctm);
        return out;
    }();
    return bytes;
}

// The inputs are made before the first timed iteration.
void assimpRead(benchmark::State& state, const std::string& bytes, const char* hint) {
    for (auto _ : state) {
        // The importer owns the scene, so a fresh one for each iteration also puts the release of
        // the scene into the measured time.
        Assimp::Importer importer;
        // Flags 0 ask for no post-processing. The hint stands in for the file extension, which
        // data in memory lacks.
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, hint);
        if (!scene) state.SkipWithError("Assimp could not read the file");
        benchmark::DoNotOptimize(scene);
    }
}

void objImport(benchmark::State& state) {
    // Builds the static text ahead of the loop; otherwise the first iteration would also time the
    // making of the grid and the text.
    objText();
    for (auto _ : state) {
        // The stream copies the text within the timed loop; the tinyobj reference does the same,
        // so the cost falls on both.
        std::istringstream in(objText());
        tsnx::MtlTextReader materials(kMtl);
        tsnx::Asset asset;
        if (!tsnx::importOBJ(in, materials, "", asset)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}

void BM_ObjImport(benchmark::State& state) { objImport(state); }
BENCHMARK(BM_ObjImport)->Unit(benchmark::kMillisecond);

void BM_ObjImport_Reference(benchmark::State& state) {
    objText();
    for (auto _ : state) {
        std::istringstream in(objText());
        std::istringstream mtl(kMtl);
        tinyobj::MaterialStreamReader materials(mtl);
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> list;
        std::string warnings, errors;
        // The two flags turn triangulation on, which has nothing to split in a file of triangles,
        // and the filling in of default vertex colours off.
        tinyobj::LoadObj(&attrib, &shapes, &list, &warnings, &errors, &in, &materials, true, false);
        benchmark::DoNotOptimize(shapes.data());
    }
}
BENCHMARK(BM_ObjImport_Reference)->Unit(benchmark::kMillisecond);

// The same work as BM_ObjImport under a second name, so that each reference has a partner: tinyobj
// there, Assimp here.
void BM_ObjImportVsAssimp(benchmark::State& state) { objImport(state); }
BENCHMARK(BM_ObjImportVsAssimp)->Unit(benchmark::kMillisecond);

void BM_ObjImportVsAssimp_Reference(benchmark::State& state) { assimpRead(state, objText(), "obj"); }
BENCHMARK(BM_ObjImportVsAssimp_Reference)->Unit(benchmark::kMillisecond);

void BM_PlyImport(benchmark::State& state) {
    plyBytes();
    for (auto _ : state) {
        std::istringstream in(plyBytes());
        tsnx::Asset asset;
        // The data come from the stream; no grid.ply exists on disk.
        if (!tsnx::importPLY(in, "grid.ply", asset)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}
BENCHMARK(BM_PlyImport)->Unit(benchmark::kMillisecond);

void BM_PlyImport_Reference(benchmark::State& state) { assimpRead(state, plyBytes(), "ply"); }
BENCHMARK(BM_PlyImport_Reference)->Unit(benchmark::kMillisecond);

void BM_StlImport(benchmark::State& state) {
    stlBytes();
    for (auto _ : state) {
        std::istringstream in(stlBytes());
        tsnx::Asset asset;
        if (!tsnx::importSTL(in, "grid.stl", asset)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}
BENCHMARK(BM_StlImport)->Unit(benchmark::kMillisecond);

void BM_StlImport_Reference(benchmark::State& state) { assimpRead(state, stlBytes(), "stl"); }
BENCHMARK(BM_StlImport_Reference)->Unit(benchmark::kMillisecond);

void BM_CtmImport(benchmark::State& state) {
    const std::string& bytes = ctmBytes();
    for (auto _ : state) {
        tsnx::Asset asset;
        // Reads the bytes in place, without the stream copy of the OBJ, PLY and STL runs.
        if (!tsnx::importCTM(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "grid.ctm", asset)) {
            state.SkipWithError("import failed");
        }
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}
BENCHMARK(BM_CtmImport)->Unit(benchmark::kMillisecond);

void BM_CtmImport_Reference(benchmark::State& state) {
    const std::string& bytes = ctmBytes();
    for (auto _ : state) {
        CTMcontext ctm = ctmNewContext(CTM_IMPORT);
        // Made anew for each iteration so that reading starts at 0; a reused one would stand at
        // the end and deliver nothing.
        MemoryRead reader{&bytes};
        ctmLoadCustom(ctm, readBytes, &reader);
        // The vertex array belongs to the context, so it has to be fetched before ctmFreeContext.
        benchmark::DoNotOptimize(ctmGetFloatArray(ctm, CTM_VERTICES));
        ctmFreeContext(ctm);
    }
}
BENCHMARK(BM_CtmImport_Reference)->Unit(benchmark::kMillisecond);

} // namespace
