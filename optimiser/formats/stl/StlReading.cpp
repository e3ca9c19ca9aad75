/*
 * Reads STL data, binary or ASCII, into a single mesh. The path version of importSTL opens the
 * file and passes it to the stream version, where isBinarySTL picks the reader. Both readers
 * gather twelve floats per facet and leave the rest to addSTLFacet, so the mesh arrays have the
 * same layout either way. Last, appendNode hangs the mesh under the root, even when the ASCII text
 * broke off.
 */
#include "stl/StlFormat.h"
#include "settings/Logging.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

namespace tsnx {
namespace {

// Twelve 4-byte floats and two further bytes, which the reader steps over.
constexpr std::size_t kFacetBytes = 50;
constexpr std::size_t kFacetsPerRead = 256;

// Puts the number together byte by byte, so the result does not depend on the byte order of the
// machine. The casts come before the shifts because a byte of 128 or more shifted by 24 does not
// fit a signed int.
std::uint32_t readLittleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float readFloat(const unsigned char* p) {
    const std::uint32_t bits = readLittleEndian32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Mesh index 0 is right because importSTL empties the mesh list and adds just this one mesh.
void appendNode(Asset& asset, const Mesh& mesh, const std::string& name) {
    Node node;
    node.meshIndex = 0;
    node.name = mesh.name.empty() ? name : mesh.name;
    asset.root.children.push_back(node);
}

void normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int c = 0; c < 3; ++c) v[c] /= length;
}

} // namespace

bool isBinarySTL(std::istream& in) {
    // Error flags left from earlier use would make the seeks and reads below fail.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::int64_t length = std::int64_t(in.tellg());
    bool binary = false;
    // 80 header bytes and the 4-byte count are the least a binary file has. If tellg fails it
    // gives -1, which also ends up here as not binary.
    if (length >= 84) {
        unsigned char count[4];
        in.seekg(80);
        if (in.read(reinterpret_cast<char*>(count), 4)) {
            // A file of 184 bytes with a count of 2 is binary, as (184 - 84) / 50 = 2. The
            // division rounds down, so up to 49 extra bytes at the end are accepted.
            binary = (length - 84) / 50 == std::int64_t(readLittleEndian32(count));
        }
    }
    in.clear();
    in.seekg(0);
    return binary;
}

// Vertices are not shared between facets: facet 2 gets the indices 6, 7, 8 and the normal index 2
// three times. So k must be the number of facets already in the arrays.
void addSTLFacet(const std::array<float, 12>& facet, std::uint32_t k, tsn::UIntVector& indices,
                 tsn::DoubleVector& positions, tsn::UIntVector& normalIndices, tsn::DoubleVector& normals) {
    for (std::uint32_t c = 0; c < 3; ++c) indices.push_back(3 * k + c);
    for (int i = 3; i < 12; ++i) positions.push_back(double(facet[i]));
    for (int c = 0; c < 3; ++c) normalIndices.push_back(k);
    if (facet[0] == 0.0f && facet[1] == 0.0f && facet[2] == 0.0f) {
        // The normal is the cross product of the edges from the first vertex to the second and
        // third. For (0, 0, 0), (1, 0, 0), (0, 1, 0) that is (0, 0, 1); swapping two vertices
        // flips it.
        float e1[3], e2[3], n[3];
        for (int c = 0; c < 3; ++c) {
            e1[c] = facet[6 + c] - facet[3 + c];
            e2[c] = facet[9 + c] - facet[3 + c];
        }
        normalise(e1);
        normalise(e2);
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        normalise(n);
        for (int c = 0; c < 3; ++c) normals.push_back(double(n[c]));
    } else {
        for (int c = 0; c < 3; ++c) normals.push_back(double(facet[c]));
    }
}

bool readSTLBinary(std::istream& in, Mesh& mesh) {
    unsigned char countBytes[4] = {0, 0, 0, 0};
    in.seekg(80);
    in.read(reinterpret_cast<char*>(countBytes), 4);
    const std::uint32_t n = readLittleEndian32(countBytes);
    // The caller has checked that the file holds n facets.
    mesh.indices.reserve(3 * std::size_t(n));
    mesh.positions->reserve(9 * std::size_t(n));
    mesh.normalIndices.reserve(3 * std::size_t(n));
    mesh.normals.reserve(3 * std::size_t(n));
    std::vector<unsigned char> block(kFacetBytes * kFacetsPerRead);
    std::size_t available = 0;
    std::array<float, 12> facet;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::size_t slot = k % kFacetsPerRead;
        // Reads a new block of 256 facets whenever the last one is used up. With 300 facets the
        // second read gets at least 2200 bytes, enough for the remaining 44.
        if (slot == 0) {
            in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
            available = std::size_t(in.gcount()) / kFacetBytes;
            // The last block is usually shorter than asked for, which sets the end and fail flags
            // although the data is good.
            in.clear();
        }
        if (slot >= available) break; // the file shrank while it was read
        const unsigned char* record = block.data() + slot * kFacetBytes;
        for (int i = 0; i < 12; ++i) facet[std::size_t(i)] = readFloat(record + 4 * i);
        addSTLFacet(facet, k, mesh.indices, *mesh.positions, mesh.normalIndices, mesh.normals);
    }
    return true;
}

bool readSTLAscii(std::istream& in, Mesh& mesh) {
    // Numbers in the file use a decimal point; a stream with another locale might expect a comma.
    in.imbue(std::locale::classic());
    auto fail = [] {
        logError(1) << "Cannot parse file. Does not look like a valid ASCII STL file." << std::endl;
        return false;
    };
    std::string word;
    if (!(in >> word) || word != "solid") return fail();
    std::string rest;
    std::getline(in, rest);
    std::istringstream restWords(rest);
    std::string first;
    // Only the first word counts: "solid my part" gives "my". After a bare "solid" the name stays
    // empty and appendNode uses the name passed in.
    mesh.name = (restWords >> first) ? first : rest;

    std::array<float, 12> facet;
    for (std::uint32_t k = 0;; ++k) {
        if (!(in >> word)) return fail();
        // The only way to succeed. Text that ends before this word is a failure.
        if (word == "endsolid") return true;
        std::string second;
        if (!(in >> second) || word != "facet" || second != "normal") return fail();
        if (!(in >> facet[0] >> facet[1] >> facet[2])) return fail();
        if (!(in >> word >> second) || word != "outer" || second != "loop") return fail();
        for (int v = 0; v < 3; ++v) {
            if (!(in >> word >> facet[std::size_t(3 + 3 * v)] >> facet[std::size_t(4 + 3 * v)] >>
                  facet[std::size_t(5 + 3 * v)])) {
                return fail();
            }
        }
        if (!(in >> word >> second) || word != "endloop" || second != "endfacet") return fail();
        // A facet is added only once it has been read completely, so after an error in facet k the
        // mesh holds exactly k whole facets.
        addSTLFacet(facet, k, mesh.indices, *mesh.positions, mesh.normalIndices, mesh.normals);
    }
}

bool importSTL(std::istream& in, const std::string& name, Asset& asset) {
    asset.meshes.clear();
    auto mesh = std::make_shared<Mesh>();
    mesh->setMaterial(0);
    // The asset and this function share the mesh, so whatever the reader adds is in the asset at
    // once, also when it fails later.
    asset.meshes.push_back(mesh);
    bool ok = true;
    if (isBinarySTL(in)) {
        readSTLBinary(in, *mesh);
    } else {
        ok = readSTLAscii(in, *mesh);
        if (!ok) logError(1) << "Could not process file \"" << name << "\"." << std::endl;
    }
    appendNode(asset, *mesh, name);
    return ok;
}

bool importSTL(const std::string& path, Asset& asset) {
    // Binary mode keeps line ends untranslated, so the offsets and length that isBinarySTL relies
    // on match the bytes in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError(1) << "Cannot read file \"" << path << "\"." << std::endl;
        return false;
    }
    return importSTL(in, path, asset);
}

} // namespace tsnx
