/*
 * Checks import and export against files from the test data folder, files saved by the library and
 * byte strings built by hand. The two import helpers return the log along with the result, so a
 * test can match the message as well as the outcome. The byte builders start from a common header
 * and add a body that breaks a rule of the header check. Exported files go to scratch directories
 * and are read back through the library or the importer.
 */
#include "ctm/CtmFormat.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <openctm.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cstdlib>
#include <cstring>

namespace {

using namespace tsnx;
using test::CapturedLog;
using test::ScratchDirectory;

const std::string kData = TSN_CTM_TEST_DATA;

// The outcome of one import; the log is kept so that a failed assertion can print it.
struct Imported {
    bool ok;
    Asset asset;
    std::string log;
};

Imported importFile(const std::string& path) {
    Imported r;
    CapturedLog log;
    r.ok = importCTM(path, r.asset);
    r.log = log.text();
    return r;
}

// The name "mem.ctm" is never opened. It names the node, and having no slash it gives an empty
// texture folder.
Imported importBytes(const std::string& bytes) {
    Imported r;
    CapturedLog log;
    r.ok = importCTM(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "mem.ctm", r.asset);
    r.log = log.text();
    return r;
}

// A triangle with the given attribute maps (four floats per vertex, the
// map's number in red) and UV maps, saved raw.
std::string saveTriangle(const ScratchDirectory& dir, const std::vector<std::string>& attribs, int uvMaps) {
    const CTMfloat vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const CTMuint indices[3] = {0, 1, 2};
    const CTMfloat uv[6] = {0, 0, 1, 0, 0, 1};
    CTMcontext ctm = ctmNewContext(CTM_EXPORT);
    ctmCompressionMethod(ctm, CTM_METHOD_RAW);
    ctmDefineMesh(ctm, vertices, 3, indices, 1, nullptr);
    // The library keeps the pointers passed to it until the file is saved. When the outer vector
    // grows, the inner ones are moved and keep their storage, so pointers handed over earlier stay
    // valid.
    std::vector<std::vector<CTMfloat>> values;
    for (std::size_t i = 0; i < attribs.size(); ++i) {
        // Twelve values are three vertices of four floats.
        values.emplace_back(12, float(i));
        ctmAddAttribMap(ctm, values.back().data(), attribs[i].c_str());
    }
    for (int i = 0; i < uvMaps; ++i) ctmAddUVMap(ctm, uv, ("uv" + std::to_string(i)).c_str(), nullptr);
    const std::string path = dir.file("triangle.ctm");
    ctmSave(ctm, path.c_str());
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a string does not allow.
    EXPECT_EQ(ctmGetError(ctm), CTM_NONE);
    ctmFreeContext(ctm);
    return path;
}

TEST(CtmImport, PanelWithNormalsUVsAndTexture) {
    Imported r = importFile(kData + "/panel.ctm");
    ASSERT_TRUE(r.ok) << r.log;
    ASSERT_EQ(r.asset.meshes.size(), 1u);
    const Mesh& mesh = *r.asset.meshes[0];
    // The panel is a 2 by 1 rectangle of four vertices, split into two triangles along its
    // diagonal.
    EXPECT_EQ(mesh.positions->vec(), (std::vector<double>{0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0}));
    EXPECT_EQ(mesh.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh.normalIndices, mesh.indices);
    ASSERT_EQ(mesh.numUVSets(), 1u);
    EXPECT_EQ(mesh.uvIndexSets[0], mesh.indices);
    EXPECT_EQ(mesh.materialIndex, 0);
    // The node carries the path exactly as it was passed in, folder included.
    EXPECT_EQ(r.asset.root.children.at(0).name, kData + "/panel.ctm");
    ASSERT_EQ(r.asset.materials.size(), 1u);
    // The texture is found through the file name in the UV map, looked up in the folder of the
    // model.
    EXPECT_TRUE(r.asset.materials[0]->getTexture(BaseColor));
}

TEST(CtmImport, ColourMapChoiceAndUVMaps) {
    ScratchDirectory dir("ctm_maps");
    struct Case {
        const char* what;
        std::vector<std::string> attribs;
        int uvMaps;
        double red; // of the colours taken, -1 for none
        bool warning;
    };
    // Each map is filled with its own position, so the red value tells which one was taken. For
    // "Color", "x", "Color" the maps hold 0, 1 and 2, and the last match gives 2. In the list of
    // nine, "Color" comes ninth, past the eight that the reader looks at, so the mesh stays
    // without colours.
    const std::vector<Case> cases = {
        {"second map named Color", {"Other", "Color"}, 1, 1, false},
        {"the later of two", {"Color", "x", "Color"}, 0, 2, false},
        {"case matters", {"color", "COLOR"}, 0, -1, false},
        {"only eight maps looked at", {"a", "b", "c", "d", "e", "f", "g", "h", "Color"}, 0, -1, false},
        {"two UV maps", {}, 2, -1, true},
    };
    // Every case overwrites the same file, which is imported before the next one is saved.
    for (const auto& c : cases) {
        Imported r = importFile(saveTriangle(dir, c.attribs, c.uvMaps));
        ASSERT_TRUE(r.ok) << c.what << r.log;
        const Mesh& mesh = *r.asset.meshes[0];
        if (c.red < 0) {
            EXPECT_TRUE(mesh.colors.empty()) << c.what;
        } else {
            ASSERT_EQ(mesh.colors.size(), 12u) << c.what;
            EXPECT_EQ(mesh.colors[0], c.red) << c.what;
        }
        // Two UV maps still give one set, as only the first is read.
        EXPECT_EQ(mesh.numUVSets(), c.uvMaps > 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(r.log.find("multiple UV maps") != std::string::npos, c.warning) << c.what << r.log;
    }
}

// Builds the fixed start of a file: the tag, then version, method, vertices, triangles, UV maps,
// attribute maps and flags, and a comment length of 0. That makes 4 + 8 * 4 = 36 bytes. The
// numbers are copied as they lie in memory, which matches the format on a little-endian machine.
std::string header(const char* method, std::uint32_t vertices, std::uint32_t triangles, std::uint32_t uvMaps,
                   std::uint32_t flags) {
    std::string bytes = "OCTM";
    const std::uint32_t fields[] = {5, 0, vertices, triangles, uvMaps, 0, flags, 0};
    for (std::uint32_t f : fields) bytes.append(reinterpret_cast<const char*>(&f), 4);
    // Byte 8 follows the tag and the version; the method name replaces the zero put there as a
    // placeholder.
    std::memcpy(&bytes[8], method, 4);
    return bytes;
}

// A file that cannot be opened gives an empty string, so a case built on it fails on its message
// and not here.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An MG1 file of one triangle whose index block holds size bytes after the
// property byte props, the first of them first.
std::string mg1Block(unsigned char props, std::uint32_t size, char first) {
    // The layout follows the check: the size is at byte 0 of the block, the property byte at 4,
    // and the first data byte at 9. A property byte of 93 is below the limit of 225, so those
    // cases are refused for their size or first byte instead.
    std::string bytes = header("MG1\0", 3, 1, 0, 0) + "INDX";
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    bytes += char(props);
    bytes.append(4, '\0');
    std::string data(size, '\0');
    if (size > 0) data[0] = first;
    return bytes + data + "VERT" + std::string(40, '\0');
}

constexpr const char* kDamaged = "OpenCTM read error occured: 'CTM_BAD_FORMAT: damaged compressed block'";

// An MG2 file of one triangle up to its grid: precisions, bounds and the
// divisions per axis (the blocks after it are never reached).
std::string mg2Grid(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // The check multiplies the divisions in 64 bits. For 0x06000000 and 0x00060000 the product is
    // 36 * 2^40, above the 32-bit limit after two axes; in 32 bits it would wrap to exactly 0.
    std::string bytes = header("MG2\0", 3, 1, 0, 0) + "MG2H";
    // These eight floats are the 32 bytes that the check skips before it reads the divisions.
    const float floats[8] = {0.01f, 0.01f, 0, 0, 0, 1, 1, 1};
    bytes.append(reinterpret_cast<const char*>(floats), sizeof floats);
    for (std::uint32_t d : {x, y, z}) bytes.append(reinterpret_cast<const char*>(&d), 4);
    return bytes + "VERT" + std::string(40, '\0');
}

TEST(CtmImport, HeaderCountsAreCheckedAgainstTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The block claims 0x7FFFFFF0 bytes, but the file ends after its size and five property bytes.
    // Nine bytes are left at the block, so none remain for the data.
    std::string mg1Packed = header("MG1\0", 3, 1, 0, 0) + "INDX";
    const std::uint32_t huge = 0x7FFFFFF0;
    mg1Packed.append(reinterpret_cast<const char*>(&huge), 4);
    mg1Packed.append(5, '\0');
    // Some cases must pass earlier checks to reach their own. Eight UV maps on 2^26 vertices
    // announce 19 * 2^26 + 3 values against a cap of 16 * 2^26; the 200 padding bytes leave room
    // for 16 maps of 12 bytes, so the map count itself is accepted. The header cut to 20 bytes
    // ends after the triangle count. The MG2 header cut in its divisions has 36 bytes after its
    // tag: 32 for the floats and 4 for one division out of three.
    const std::vector<Case> cases = {
        {"RAW counts beyond the file", header("RAW\0", 1000000, 2000000, 0, 1) + std::string(64, '\0'),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: file too small for its counts'"},
        {"MG2 above the cap", header("MG2\0", (1u << 26) + 1, 1, 0, 0),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: counts above the supported maximum'"},
        {"MG1 with too many map values", header("MG1\0", 1u << 26, 1, 8, 0) + std::string(200, '\0'),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: counts above the supported maximum'"},
        {"MG1 block beyond the file", mg1Packed,
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: file too small for its counts'"},
        {"header cut after the counts", header("RAW\0", 1u << 26, 1, 0, 0).substr(0, 20),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: file too small for its counts'"},
        {"a map name longer than the file",
         header("RAW\0", 0, 0, 1, 0) + "INDX" + "VERT" + "TEXC" + std::string("\x01\0\0\0n\xff\xff\0\0", 9),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: file too small for its counts'"},
        {"not a CTM file", "PLY whatever", "OpenCTM read error occured: 'CTM_BAD_FORMAT'"},
        // The library's MG1 decoder loses memory when a block fails to decode:
        // blocks that cannot be LZMA data and misplaced tags are refused first.
        {"MG1 index block of no bytes", readBytes(kData + "/mg1_empty_index_block.ctm"), kDamaged},
        {"MG1 block with a bad property byte", mg1Block(225, 5, '\0'), kDamaged},
        {"MG1 block not starting with zero", mg1Block(93, 5, '\x01'), kDamaged},
        {"MG1 block of four bytes", mg1Block(93, 4, '\0'), kDamaged},
        {"MG1 without its index tag", header("MG1\0", 3, 1, 0, 0) + "VERT" + std::string(40, '\0'), kDamaged},
        // The decoder divides by the grid's divisions and their 32-bit products.
        {"MG2 grid with a zero division", mg2Grid(4, 0, 4),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: MG2 grid divisions out of range'"},
        {"MG2 grid of more than 2^32 cells", mg2Grid(0x06000000, 0x00060000, 4),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: MG2 grid divisions out of range'"},
        {"MG2 header cut in its divisions", header("MG2\0", 3, 1, 0, 0) + "MG2H" + std::string(36, '\0'),
         "OpenCTM read error occured: 'CTM_BAD_FORMAT: file too small for its counts'"},
    };
    for (const auto& c : cases) {
        Imported r = importBytes(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        // Text that is not a CTM file passes the header check and is refused by the library, so
        // its expected message has no reason after the error name.
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.what << r.log;
        // A refused file must leave the asset without a mesh.
        EXPECT_TRUE(r.asset.meshes.empty()) << c.what;
    }
}

TEST(CtmImport, CompressedFileWithFarMoreValuesThanBytes) {
    Imported r = importFile(kData + "/grid_mg2.ctm");
    ASSERT_TRUE(r.ok) << r.log;
    // A grid of 400 by 400 vertices has 399 by 399 cells of two triangles, 318402 in all. The
    // length rule for raw files would turn such a file down, so this guards the separate limits
    // for compressed ones.
    EXPECT_EQ(r.asset.meshes[0]->vertexCount(), 160000u);
    EXPECT_EQ(r.asset.meshes[0]->triangleCount(), 2u * 399 * 399);
}

TEST(CtmImport, MissingFile) {
    // Reading the file fails first, so the message is the plain file error and no header reason
    // follows.
    Imported r = importFile("/nonexistent/nosuch.ctm");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("OpenCTM read error occured: 'CTM_FILE_ERROR'"), std::string::npos) << r.log;
}

TEST(CtmExport, WritesCommentNormalsAndTheBaseColourMap) {
    ScratchDirectory dir("ctm_export");
    Imported in = importFile(kData + "/panel.ctm");
    ASSERT_TRUE(in.ok);
    const std::string out = dir.file("panel.ctm");
    {
        CapturedLog log;
        // Method 1 is neither 0 nor 2, so the library's default applies, which is expected below
        // to be MG1.
        ASSERT_TRUE(exportCTM(in.asset, out, dir.path(), 1, 1)) << log.text();
        EXPECT_NE(log.text().find("This format does not support materials."), std::string::npos);
    }
    // The library reads the file directly here, because the importer does not keep the comment,
    // the map's name or the method.
    CTMcontext ctm = ctmNewContext(CTM_IMPORT);
    ctmLoad(ctm, out.c_str());
    ASSERT_EQ(ctmGetError(ctm), CTM_NONE);
    EXPECT_STREQ(ctmGetString(ctm, CTM_FILE_COMMENT), "Created with Tessoran.");
    EXPECT_EQ(ctmGetInteger(ctm, CTM_HAS_NORMALS), CTMuint(CTM_TRUE));
    EXPECT_EQ(ctmGetInteger(ctm, CTM_UV_MAP_COUNT), 1u);
    EXPECT_STREQ(ctmGetUVMapString(ctm, CTM_UV_MAP_1, CTM_NAME), "baseColor");
    EXPECT_STREQ(ctmGetUVMapString(ctm, CTM_UV_MAP_1, CTM_FILE_NAME), "material0_basecolor.png");
    EXPECT_EQ(ctmGetInteger(ctm, CTM_COMPRESSION_METHOD), CTMuint(CTM_METHOD_MG1));
    ctmFreeContext(ctm);
    EXPECT_FALSE(test::readFileBytes(dir.file("material0_basecolor.png")).empty());
    // The converter of the OpenCTM tools reads it too.
    const std::string command = "ctmconv '" + out + "' '" + dir.file("back.obj") + "' >/dev/null 2>&1";
    // This needs ctmconv on the search path. The quotes allow spaces in the paths, and the output
    // is discarded, so only the exit status counts.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(CtmExport, WithoutTextureNoUVMap) {
    ScratchDirectory dir("ctm_plain");
    Imported in = importFile(kData + "/panel.ctm");
    // The material itself stays, so the warning about materials is still expected. With no texture
    // to name, the export adds no UV map although the mesh has UVs.
    in.asset.materials[0]->removeTexture(BaseColor);
    const std::string out = dir.file("plain.ctm");
    {
        CapturedLog log;
        ASSERT_TRUE(exportCTM(in.asset, out, dir.path(), 0, 1));
        EXPECT_NE(log.text().find("This format does not support materials."), std::string::npos);
    }
    Imported back = importFile(out);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.asset.meshes[0]->numUVSets(), 0u);
    // The normals do not depend on the texture and must survive the round trip.
    EXPECT_FALSE(back.asset.meshes[0]->normals.empty());
}

TEST(CtmExport, UnwritablePath) {
    Imported in = importFile(kData + "/panel.ctm");
    ScratchDirectory dir("ctm_blocked");
    // A regular file stands where the folder should be, so opening a path below it fails whatever
    // rights the user has. The texture cannot be written there either, but that alone does not
    // stop the export, which goes on to the failing save.
    const std::string blocker = dir.write("blocker", "a file where a folder should be");
    CapturedLog log;
    EXPECT_FALSE(exportCTM(in.asset, blocker + "/x.ctm", blocker, 1, 1));
    // The message is matched only up to the opening quote, which leaves the library's error name
    // open.
    EXPECT_NE(log.text().find("OpenCTM write error occured: '"), std::string::npos) << log.text();
}

} // namespace
