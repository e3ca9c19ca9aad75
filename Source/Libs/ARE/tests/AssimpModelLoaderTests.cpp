/*
 * Loads small models from files held in memory and compares the resulting meshes, materials, log
 * lines and exceptions. Most tests fill a MemoryIOSystem, call loadWith and then look either at
 * the model or at the reason carried by CouldNotLoadModel. The tables of malformed PLY, material
 * library, glTF and GLB content pin the exact refusal text, so a changed message needs a changed
 * table. One test switches the process-wide list of allowed file types off and has to put the
 * default back for the tests after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <opencv2/imgcodecs.hpp>

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "ARE/model/AREAssimpModelLoader.h"
#include "ARE/model/AREBinaryModelLoader.h"
#include "ARE/model/AREImporterAllowList.h"
#include "ARE/model/AREMaterialLibraryCheck.h"
#include "LogCapture.h"
#include "MemoryIOSystem.h"

namespace {

using ARE::Testing::LogCapture;
using ARE::Testing::MemoryIOSystem;

// Two triangles over four vertices, with OBJ's indices counting from 1. The vertices span (0, 0,
// 0) to (1, 1, 2), which is the bounding box expected later. The library name is relative, so
// box.mtl is looked up beside the OBJ file.
const char* const texturedObj =
    "mtllib box.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\n"
    "usemtl red\n"
    "f 1 2 3\nf 1 3 4\n";

// The material has to be called "red" because the OBJ selects it by that name. The three channels
// of each colour differ, so a mix-up shows: diffuse green is 0.5 and specular blue is 0.3.
std::string mtlWithTexture(const std::string& texture) {
  return "newmtl red\nKd 1 0.5 0.25\nKs 0.1 0.2 0.3\nmap_Kd " + texture + "\n";
}

// OpenCV orders channels blue, green, red, so the scalar (0, 0, 255) is pure red and the loaded
// pixel is expected as RGBA (255, 0, 0, 255).
std::string png2x2() {
  std::vector<uint8_t> bytes;
  cv::imencode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 255)), bytes);
  return std::string(bytes.begin(), bytes.end());
}

// Both images are present whichever one the material names, so a test picks its outcome through
// the texture argument alone: a good image, an undecodable one or a name that is not stored.
std::shared_ptr<MemoryIOSystem> texturedFolder(const std::string& texture) {
  auto io = std::make_shared<MemoryIOSystem>();
  io->files["/models/box.obj"] = texturedObj;
  io->files["/models/box.mtl"] = mtlWithTexture(texture);
  io->files["/models/tex/red.png"] = png2x2();
  io->files["/models/tex/bad.png"] = "not an image";
  return io;
}

// The type handed to loadModel comes from the path's extension, so the tests choose it by naming
// the file.
ARE::Model loadWith(std::shared_ptr<MemoryIOSystem> io, const std::string& path,
                    ARE::LoadFlags flags = ARE::LoadFlags::None) {
  return ARE::loadModel(path, io, flags, io->getExtension(path));
}

TEST(AssimpModelLoader, ObjWithMaterialAndTextureInASubFolder) {
  auto io = texturedFolder("tex/red.png");
  // Made before the load so that warnings logged during it are collected; a clean load must leave
  // it empty.
  LogCapture log;
  ARE::Model model = loadWith(io, "/models/box.obj");
  ASSERT_EQ(model.children.size(), 1u);
  const ARE::Mesh& mesh = *model.children[0];
  EXPECT_EQ(mesh.shape->getVertexCount(), 6u);  // the OBJ importer gives each face corner its own vertex
  EXPECT_EQ(mesh.shape->getTriangleIndexCount(), 6u);
  EXPECT_EQ(mesh.shape->getBoundingBox(), (ARE::BoundingBox{0, 0, 0, 1, 1, 2}));
  EXPECT_EQ(mesh.shape->getVersion(), 5u);  // vertices, normals, triangles and lines were set
  // Without generated normals every vertex gets (1, 1, 1).
  EXPECT_EQ(mesh.shape->getNormals(), std::vector<float>(18, 1.0f));
  EXPECT_EQ(mesh.appearance->getDiffuseColor()[1], 0.5f);
  EXPECT_EQ(mesh.appearance->getSpecularColor()[2], 0.3f);
  ASSERT_TRUE(mesh.appearance->hasTexture());
  EXPECT_EQ(ARE::RGBA8::fromPixel(mesh.appearance->getTexture().getImage().at(0, 0)), (ARE::RGBA8{255, 0, 0, 255}));
  // Directories entered while resolving the material library and the texture must have been left
  // again by the end of the load.
  EXPECT_EQ(io->getStackSize(), 0u);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(model.rotation.w(), 1.0f);
  EXPECT_EQ(model.scale, Eigen::Vector3f::Ones());
}

TEST(AssimpModelLoader, GeneratedNormalsAreUnitLength) {
  auto io = texturedFolder("tex/red.png");
  ARE::Model model = loadWith(io, "/models/box.obj", ARE::LoadFlags::GenerateNormals);
  const std::vector<float>& normals = model.children.at(0)->shape->getNormals();
  // Six vertices with three components each. The placeholder normal (1, 1, 1) has length 1.73, so
  // the check below fails if the flag is ignored.
  ASSERT_EQ(normals.size(), 18u);
  EXPECT_NEAR(Eigen::Vector3f(normals[0], normals[1], normals[2]).norm(), 1.0f, 1e-5f);
}

TEST(AssimpModelLoader, TextureProblemsAreWarningsAndLeaveTheMaterialUntextured) {
  struct Case {
    std::string texture;
    std::string warning;
  };
  // The three cases fail at different steps: decoding, opening and choosing by extension. The last
  // name differs from the stored file only in the case of its extension, and the message shows
  // that "PNG" is refused as a type before a missing file is reported.
  const Case cases[] = {
      {"tex/bad.png", "Failed to read image file \"/models/tex/bad.png\"\n"},
      {"tex/missing.png", "Failed to open \"/models/tex/missing.png\"\n"},
      {"tex/red.PNG", "Failed to load image from \"/models/tex/red.PNG\". Unsupported extension \"PNG\".\n"},
  };
  for (const Case& c : cases) {
    auto io = texturedFolder(c.texture);
    LogCapture log;
    ARE::Model model = loadWith(io, "/models/box.obj");
    ASSERT_EQ(model.children.size(), 1u) << c.texture;
    EXPECT_FALSE(model.hasTexture()) << c.texture;
    // Level 2 is the warning level here; on a mismatch the first logged line is added to the test
    // output.
    EXPECT_TRUE(log.contains(2, c.warning)) << c.texture << (log.lines.empty() ? "" : ": " + log.lines[0].text);
  }
}

TEST(AssimpModelLoader, FailuresNameThePathAndKeepTheDirectoryStack) {
  auto io = std::make_shared<MemoryIOSystem>();
  io->files["/bad.ply"] = "ply\nformat nonsense\n";
  // One directory is already on the stack, so the final size of 1 tells an untouched stack from
  // one that was emptied or left with extra entries.
  io->pushDirectory("/somewhere/");
  try {
    loadWith(io, "/bad.ply");
    FAIL() << "no exception";
  } catch (const ARE::CouldNotLoadModel& e) {
    EXPECT_EQ(e.file, "/bad.ply");
    // rfind with position 0 matches only at the start, which makes this a prefix test; the rest of
    // the message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Could not load model /bad.ply: ", 0), 0u) << e.what();
  }
  EXPECT_THROW(loadWith(io, "/missing.ply"), ARE::CouldNotLoadModel);
  EXPECT_EQ(io->getStackSize(), 1u);
}

/// An IO system whose open throws for one name, as the SDK's does for names it
/// cannot resolve.
class ThrowingIOSystem : public MemoryIOSystem {
 public:
  // Matched as a substring of the full name. An empty value is found in any name and would refuse
  // each open, so it is set before the first load.
  std::string refused;
  std::unique_ptr<ARE::IOStream> open(const std::string& name, const std::string& mode) override {
    if (name.find(refused) != std::string::npos) throw std::runtime_error("cannot resolve " + name);
    return MemoryIOSystem::open(name, mode);
  }
};

TEST(AssimpModelLoader, ExceptionsOfTheIOSystemDuringTheReadBecomeTheReason) {
  auto io = std::make_shared<ThrowingIOSystem>();
  io->files["/m/box.obj"] = texturedObj;
  io->files["/m/box.mtl"] = mtlWithTexture("red.png");
  // The material library is opened while the OBJ is being read, so the exception is caught there
  // and its text becomes the reason of a CouldNotLoadModel.
  io->refused = "box.mtl";
  try {
    loadWith(io, "/m/box.obj");
    FAIL() << "no exception";
  } catch (const ARE::CouldNotLoadModel& e) {
    EXPECT_EQ(e.reason, "cannot resolve /m/box.mtl");
  }
  // A texture whose open throws ends the whole load with that exception.
  io->refused = "red.png";
  // The inner handler compares the message and rethrows, so EXPECT_THROW still sees the exception.
  // The exact text also rules out a wrapped error, whose message would begin with "Could not load
  // model".
  EXPECT_THROW(
      {
        try {
          loadWith(io, "/m/box.obj");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "cannot resolve /m/red.png");
          throw;
        }
      },
      std::runtime_error);
  // Checked after both failures, so neither the wrapped exception nor the one passed through may
  // leave a directory behind.
  EXPECT_EQ(io->getStackSize(), 0u);
}

TEST(AssimpModelLoader, PlyHeadersWithoutEndAreRefused) {
  // A header that is complete except for its closing line; the cases append near misses of that
  // line, such as the word inside a comment or with a letter added.
  const std::string head = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n";
  struct Case {
    std::string content;
    bool loads;
  };
  const Case cases[] = {
      {head + "0\n", false},
      {head + "comment end_header is not here\n0\n", false},
      {head + "end_headerx\n0\n", false},
      {"plyx\nformat ascii 1.0\n", false},
      {head + "end_header\n0\n", true},
      {head + "end_header", true},
      // The token far behind the first piece the check reads.
      {head + std::string(200000, ' ') + "\nend_header\n0\n", true},
  };
  for (const Case& c : cases) {
    auto io = std::make_shared<MemoryIOSystem>();
    io->files["/h.ply"] = c.content;
    try {
      loadWith(io, "/h.ply");
    } catch (const ARE::CouldNotLoadModel& e) {
      // Only the end_header reason is compared, so a case marked as loading may still be refused
      // for something else, such as data missing after the header. The cut to 120 characters keeps
      // the 200000-space case readable in the output.
      EXPECT_EQ(e.reason == "The PLY header has no end_header line", !c.loads) << c.content.substr(0, 120);
    }
  }
}

TEST(AssimpModelLoader, FacesWithoutIndicesAreRefusedBeforeTriangulation) {
  // A face whose index list is empty: the PLY importer makes a face without
  // indices, on which the triangulation would abort.
  auto io = std::make_shared<MemoryIOSystem>();
  // The final "0" is a list count of zero. The line is complete for its declaration, so the
  // structure check has nothing to refuse and the reason names the face instead.
  io->files["/f.ply"] =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0\n";
  try {
    loadWith(io, "/f.ply");
    FAIL() << "no exception";
  } catch (const ARE::CouldNotLoadModel& e) {
    EXPECT_EQ(e.reason, "face 0 of mesh 0 has no indices");
  }
}

// PLY files whose counts do not fit their data are refused before Assimp
// reads them: Assimp sizes its arrays from those counts unchecked.
TEST(AssimpModelLoader, PlyFilesWhoseStructureDoesNotFitAreRefused) {
  const std::string vertices =
      "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\n";
  const std::string ascii = "ply\nformat ascii 1.0\n" + vertices + "end_header\n";
  const std::string points = "0 0 0\n1 0 0\n0 1 0\n";
  // Builds the same triangle in binary form: 36 bytes of coordinates, the face count and 12 bytes
  // of indices. faceCount is the raw count byte, not a digit, and dropped cuts that many bytes off
  // the end, so 1 leaves only 11 index bytes.
  auto binary = [&](bool bigEndian, const std::string& faceCount, int dropped) {
    std::string file = std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
                       " 1.0\n" + vertices + "end_header\n";
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (float v : xyz) {
      char bytes[4];
      std::memcpy(bytes, &v, 4);
      // The bytes are copied in the host's order, so reversing them gives big-endian data on a
      // little-endian host.
      if (bigEndian) std::reverse(bytes, bytes + 4);
      file.append(bytes, 4);
    }
    file += faceCount;
    for (int index = 0; index < 3; ++index) {
      // The index is below 256 and fits the lowest byte, which comes first in little-endian order;
      // the reversal moves it to the end.
      char bytes[4] = {static_cast<char>(index), 0, 0, 0};
      if (bigEndian) std::reverse(bytes, bytes + 4);
      file.append(bytes, 4);
    }
    return file.substr(0, file.size() - dropped);
  };
  const std::string endsEarly = "The PLY data ends before its elements do";
  const std::string badCount = "A PLY list count is not a non-negative integer";
  struct Case {
    const char* what;
    std::string content;
    std::string reason;  // empty: the triangle loads
  };
  // A case with a reason breaks one rule of the format. A count too large for its type shares the
  // reason of one that is no integer: 222222222222 is beyond 32 bits. The binary count 0xC8 is
  // 200, which calls for 800 bytes of indices where 12 follow. 4000000000 vertices still fit an
  // unsigned 32-bit number, so that case is refused by comparing the count with the file's size.
  const Case cases[] = {
      {"ascii triangle", ascii + points + "3 0 1 2\n", ""},
      {"ascii with CR LF line ends", "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\n"
                                     "property float y\r\nproperty float z\r\nelement face 1\r\n"
                                     "property list uchar int vertex_indices\r\nend_header\r\n"
                                     "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n",
       ""},
      {"little-endian triangle", binary(false, "\x03", 0), ""},
      {"big-endian triangle", binary(true, "\x03", 0), ""},
      {"list count far beyond the data", ascii + points + "222222222222 0 1 2\n", badCount},
      {"list count beyond its line", ascii + points + "5 0 1 2\n", "A PLY list count exceeds the values of its line"},
      // Assimp reads an instance per line: a short vertex line would make
      // it take the next line's first value as the face's list count.
      {"short vertex line", ascii + "0 0 0\n1 0 0\n02 1\n2022222222222 0 1 2\n",
       "A PLY data line holds fewer values than its element declares"},
      {"long vertex line", ascii + "0 0 0\n1 0 0\n0 1 0 7\n3 0 1 2\n",
       "A PLY data line holds more values than its element declares"},
      {"instances without properties", "ply\nformat ascii 1.0\nelement vertex 2\nend_header\n\n\n",
       "A PLY element with instances declares no properties"},
      {"list count that is no integer", ascii + points + "3.0 0 1 2\n", badCount},
      {"negative list count", ascii + points + "-3 0 1 2\n", badCount},
      {"a vertex missing", ascii + "0 0 0\n1 0 0\n", endsEarly},
      {"a zero byte ends ASCII data", ascii + points + std::string(1, '\0') + "3 0 1 2\n", endsEarly},
      {"binary data one byte short", binary(false, "\x03", 1), endsEarly},
      {"binary list count beyond the data", binary(false, "\xC8", 0), endsEarly},
      {"negative signed binary count",
       [&] {
         // As a signed char the byte 0xFF is -1, whereas under the uchar declaration it would be
         // 255.
         std::string file = binary(false, "\xFF", 0);
         // Both texts are 10 characters long; the trailing blank keeps the header's length and
         // only widens the gap before the next word.
         file.replace(file.find("list uchar"), 10, "list char ");
         return file;
       }(),
       badCount},
      {"more instances than bytes",
       "ply\nformat ascii 1.0\nelement vertex 4000000000\nproperty float x\nend_header\n",
       "The PLY elements name more instances than the file has bytes"},
      {"unknown property type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty flaot x\nend_header\n0\n",
       "The PLY header names an unknown property type"},
      {"float list count", "ply\nformat ascii 1.0\nelement face 1\nproperty list float int i\nend_header\n0\n",
       "The PLY header names a list count that is not an integer type"},
      {"unknown format", "ply\nformat ebcdic 1.0\nelement vertex 1\nproperty float x\nend_header\n0\n",
       "The PLY header names an unknown format"},
      {"no format", "ply\nelement vertex 1\nproperty float x\nend_header\n0\n", "The PLY header names no format"},
      {"property before any element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n",
       "The PLY header has a property before any element"},
      {"malformed element line", "ply\nformat ascii 1.0\nelement vertex\nend_header\n",
       "The PLY header has a malformed element line"},
      // Assimp sizes the vertex array from the first declaration and writes
      // the vertices of both past its end.
      {"element declared twice",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
       "element vertex 3\nproperty float x\nend_header\n0 0 0\n1\n2\n3\n",
       "The PLY header declares an element twice"},
      {"property declared twice",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float x\nend_header\n0 0\n",
       "The PLY header declares a property of an element twice"},
      {"empty file", "", "The model file is empty"},
      {"undefined header line", "ply\nformat ascii 1.0\nelement vertex 1\nproserty float x\nend_header\n0\n",
       "The PLY header has a line the format does not define"},
  };
  for (const Case& c : cases) {
    auto io = std::make_shared<MemoryIOSystem>();
    io->files["/s.ply"] = c.content;
    try {
      const ARE::Model model = loadWith(io, "/s.ply");
      // Getting here means the file loaded, so a case that names a reason fails on this line; in
      // the handler below, a case that should load fails because its reason is empty.
      EXPECT_EQ(c.reason, "") << c.what;
      EXPECT_EQ(model.children.size(), 1u) << c.what;
    } catch (const ARE::CouldNotLoadModel& e) {
      EXPECT_EQ(e.reason, c.reason) << c.what;
    }
  }
}

// Assimp's PLY importer takes a file by its content, "ply" in any case,
// whatever its name; the structure check sees every such file first. The
// element declared twice makes Assimp write past its arrays.
TEST(AssimpModelLoader, PlyFilesAreCheckedWhateverTheirSignatureCaseAndName) {
  // The signature line is left out so that each variant can be put in front. The second
  // declaration of "vertex" is the defect that the check must report before Assimp reads the file.
  const std::string body =
      "format ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
      "element vertex 3\nproperty float x\nend_header\n0 0 0\n1\n2\n3\n";
  const std::string signatures[] = {"ply\n", "PLY\n", "Ply\n", "pLY \n", "\nPLY\n", "\r\nply\n",
                                    std::string("\0junk\nPly\n", 10)};
  // Names the allow-list refuses reach Assimp when a host turns it off.
  ARE::setAllowedModelFileTypes(std::nullopt);
  for (const std::string& signature : signatures) {
    // With seven signatures this gives 49 combinations. The extensions of other formats show that
    // the content decides, not the name.
    for (const char* path : {"/d.dat", "/d", "/d.gltf", "/d.glb", "/d.PLY", "/d.stl", "/d.obj"}) {
      auto io = std::make_shared<MemoryIOSystem>();
      io->files[path] = signature + body;
      try {
        loadWith(io, path);
        // ADD_FAILURE records the failure and goes on, whereas FAIL would return from the test and
        // skip the restoring call at its end.
        ADD_FAILURE() << path << " " << signature;
      } catch (const ARE::CouldNotLoadModel& e) {
        // A signature that begins with the letter itself gets as far as the element check. Those
        // with a line break or a zero byte in front are refused earlier, for not starting with the
        // signature.
        const std::string expected = signature.rfind("p", 0) == 0 || signature.rfind("P", 0) == 0
                                         ? "The PLY header declares an element twice"
                                         : "The file does not start with the PLY signature";
        EXPECT_EQ(e.reason, expected) << path << " " << signature;
      }
    }
  }
  // Files of other formats that merely contain "ply" load as before.
  auto io = std::make_shared<MemoryIOSystem>();
  // OBJ statements under a neutral name: "reply" contains the three letters in its first line, yet
  // the file has to reach the OBJ importer.
  io->files["/reply.dat"] = "# reply\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  EXPECT_EQ(loadWith(io, "/reply.dat").children.size(), 1u);
  // A well-formed file with a capital signature still loads, so the check refuses the structure
  // and not the spelling.
  io->files["/upper.dat"] =
      "PLY\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  EXPECT_EQ(loadWith(io, "/upper.dat").children.size(), 1u);
  ARE::setAllowedModelFileTypes(ARE::defaultModelFileTypes());
}

// Assimp's OBJ importer writes through a null material for statements before
// the first "newmtl" of a material library.
TEST(AssimpModelLoader, MaterialLibrariesAreCheckedBeforeAssimpReadsThem) {
  const std::string refusal = "The material library sets material properties before its first newmtl";
  // An empty reason means that the library is accepted. The keyword cases show the rule for
  // letters: "Newmtl" counts as the keyword, but "nEwmtl" and "NEWMTL" do not, so the map_Kd after
  // them comes too early. The UTF-16 text is given its length of 8 because its zero bytes would
  // otherwise end the string.
  const struct Case {
    const char* what;
    std::string library;
    std::string reason;
  } cases[] = {
      {"texture first", "map_Kd red.png\nnewmtl red\n", refusal},
      {"indented texture after a comment", "# made here\n  map_Kd red.png\n", refusal},
      {"after a carriage return", "\rbump b.png\n", refusal},
      {"anisotropy first", "aniso 1\n", refusal},
      {"keyword in capitals", "NEWMTL red\nmap_Kd tex/red.png\n", refusal},
      {"keyword with a capital second letter", "nEwmtl red\nmap_Kd tex/red.png\n", refusal},
      {"keyword with a capital first letter", "Newmtl red\nmap_Kd tex/red.png\nKd 1 0 0\n", ""},
      {"UTF-16", std::string("\xFF\xFEn\0e\0w\0", 8), "The material library is not 8-bit text"},
      {"comments and blank lines first", "# c\n\n\t\n  newmtl red\nmap_Kd tex/red.png\nKd 1 0 0\n", ""},
      {"byte order mark", "\xEF\xBB\xBFnewmtl red\nKd 1 0 0\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    auto io = texturedFolder("tex/red.png");
    // Replaces the library that texturedFolder stored, while the OBJ and the images stay as they
    // were.
    io->files["/models/box.mtl"] = c.library;
    // Stays empty when nothing is thrown, so one comparison below covers both accepted and refused
    // libraries.
    std::string reason;
    try {
      loadWith(io, "/models/box.obj");
    } catch (const ARE::CouldNotLoadModel& e) {
      reason = e.reason;
    }
    EXPECT_EQ(reason, c.reason.empty() ? "" : c.reason + ": /models/box.mtl") << c.what;
  }
  // The buffers of other formats are no material libraries (this one's
  // first line would not pass).
  auto io = std::make_shared<MemoryIOSystem>();
  // Six bytes of indices, two of padding and 36 of positions make 44. The padding puts the floats
  // at offset 8, a multiple of their size, as the buffer views in the JSON state.
  std::string bin(44, '\0');
  const uint16_t indices[3] = {0, 1, 2};
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), indices, 6);
  std::memcpy(bin.data() + 8, positions, 36);
  // Confirms that the check would refuse this buffer if it were applied to it; otherwise the
  // successful load below would prove nothing.
  ASSERT_TRUE(ARE::findMaterialLibraryProblem(bin));
  io->files["/g/tri.bin"] = bin;
  io->files["/g/m.gltf"] = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":1},"indices":0}]}],
    "buffers":[{"uri":"tri.bin","byteLength":44}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":6},{"buffer":0,"byteOffset":8,"byteLength":36}],
    "accessors":[{"bufferView":0,"componentType":5123,"count":3,"type":"SCALAR"},
                 {"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]})";
  EXPECT_EQ(loadWith(io, "/g/m.gltf").children.size(), 1u);
}

// A .gltf file that is not JSON is refused: Assimp would offer it to every
// other importer by its content.
TEST(AssimpModelLoader, GltfFilesThatAreNotJsonAreRefused) {
  // Three ways not to be a JSON object: text that is no JSON, valid JSON whose top level is an
  // array, and an object that breaks off. They share one reason.
  for (const std::string& content : {std::string("g\x03indexarray glTF JSON{"), std::string("[1, 2]"),
                                    std::string("{\"asset\": ")}) {
    auto io = std::make_shared<MemoryIOSystem>();
    io->files["/n.gltf"] = content;
    try {
      loadWith(io, "/n.gltf");
      FAIL() << content;
    } catch (const ARE::CouldNotLoadModel& e) {
      EXPECT_EQ(e.reason, "The glTF file is not a JSON object") << content;
    }
  }
}

TEST(AssimpModelLoader, GlbChunksLongerThanTheFileAreRefused) {
  // The length is passed because the literal contains zero bytes. These are the magic and the
  // version number 2, stored with its lowest byte first.
  std::string glb("glTF\x02\0\0\0", 8);
  // The total of 28 is correct: 8 bytes so far, 8 for these two lengths and 12 for the text
  // appended next. Only the chunk length is wrong, as just 8 bytes follow the chunk's type.
  const uint32_t lengths[2] = {28, 0xEC000000u};  // total length, JSON chunk length
  glb.append(reinterpret_cast<const char*>(lengths), 8);
  glb += "JSON{}      ";
  auto io = std::make_shared<MemoryIOSystem>();
  io->files["/c.glb"] = glb;
  try {
    loadWith(io, "/c.glb");
    FAIL() << "no exception";
  } catch (const ARE::CouldNotLoadModel& e) {
    EXPECT_EQ(e.reason, "The GLB header names chunks longer than the file");
  }
}

TEST(AssimpModelLoader, PointsOnlyAndLines) {
  auto io = std::make_shared<MemoryIOSystem>();
  io->files["/points.ply"] =
      "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
      "end_header\n0 0 0\n1 1 1\n";
  // A file with vertices but no faces is not an error: the load succeeds and gives a model without
  // meshes.
  EXPECT_TRUE(loadWith(io, "/points.ply").children.empty());
  io->files["/lines.obj"] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n";
  ARE::Model lines = loadWith(io, "/lines.obj");
  ASSERT_EQ(lines.children.size(), 1u);
  // The two segments share the file's second vertex, but the indices run from 0 to 3, so each line
  // end has a vertex of its own.
  EXPECT_EQ(lines.children[0]->shape->getLineIndices(), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_FALSE(lines.children[0]->shape->hasTriangleIndices());
}

// One facet in STL's binary layout: an 80-byte header, a 32-bit count, twelve floats (the normal,
// then three corners) and two attribute bytes, 134 in all. The zero header also keeps the file
// from starting with "solid", the mark of the text form.
std::string binaryStl() {
  std::string stl(80, '\0');
  const uint32_t count = 1;
  const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  stl.append(reinterpret_cast<const char*>(&count), 4);
  stl.append(reinterpret_cast<const char*>(facet), sizeof facet);
  stl.append(2, '\0');
  return stl;
}

TEST(AssimpModelLoader, OneTriangleInEachFormat) {
  // The files describe the same triangle, so one set of expectations fits them. The two STL files
  // share an extension and differ only in content, which has to tell text from binary.
  const std::pair<const char*, std::string> cases[] = {
      {"/t.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
                 "endfacet\nendsolid t\n"},
      {"/b.stl", binaryStl()},
      {"/t.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
  };
  for (const auto& [path, content] : cases) {
    auto io = std::make_shared<MemoryIOSystem>();
    io->files[path] = content;
    ARE::Model model = loadWith(io, path);
    ASSERT_EQ(model.children.size(), 1u) << path;
    EXPECT_EQ(model.children[0]->shape->getTriangleIndexCount(), 3u) << path;
    EXPECT_EQ(model.children[0]->shape->getBoundingBox(), (ARE::BoundingBox{0, 0, 0, 1, 1, 0})) << path;
  }
}

TEST(AssimpModelLoader, GltfNodesAreFlattenedAndShareTheirShape) {
  auto io = std::make_shared<MemoryIOSystem>();
  // Indices at offset 0 and positions at offset 8, matching the buffer views below; bytes 6 and 7
  // are padding.
  std::string bin(44, '\0');
  const uint16_t indices[3] = {0, 1, 2};
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), indices, 6);
  std::memcpy(bin.data() + 8, positions, 36);
  io->files["/g/tri.bin"] = bin;
  // Nodes 0 and 1 are the roots and node 2 is a child of node 1. All three draw mesh 0, so three
  // meshes come out with a single shape between them.
  io->files["/g/two.gltf"] = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
    "nodes":[{"mesh":0,"translation":[10,0,0]},{"mesh":0,"scale":[2,2,2],"children":[2]},
             {"mesh":0,"translation":[0,0,5]}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":1},"indices":0}]}],
    "buffers":[{"uri":"tri.bin","byteLength":44}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":6},{"buffer":0,"byteOffset":8,"byteLength":36}],
    "accessors":[{"bufferView":0,"componentType":5123,"count":3,"type":"SCALAR"},
                 {"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]})";
  ARE::Model model = loadWith(io, "/g/two.gltf");
  ASSERT_EQ(model.children.size(), 3u);
  EXPECT_EQ(model.children[0]->shape, model.children[1]->shape);
  EXPECT_EQ(model.children[1]->shape, model.children[2]->shape);
  // Global transforms: the child's is the parent's scale times its own
  // translation (Assimp may reorder the nodes it keeps).
  const Eigen::Affine3f expected[] = {Eigen::Affine3f(Eigen::Translation3f(10, 0, 0)),
                                      Eigen::Affine3f(Eigen::Scaling(2.0f)),
                                      Eigen::Scaling(2.0f) * Eigen::Translation3f(0, 0, 5)};
  // Searches for each transform among the meshes instead of comparing by position, because the
  // order of the nodes is not fixed.
  for (const Eigen::Affine3f& transform : expected) {
    EXPECT_TRUE(std::any_of(model.children.begin(), model.children.end(),
                            [&](const auto& mesh) { return mesh->transform.isApprox(transform); }))
        << transform.matrix();
  }
  // The unit triangle moved by 10 reaches x = 11, the doubled one reaches y = 2, and the child's
  // offset of 5 is doubled to z = 10; the box is the union of the three.
  EXPECT_EQ(ARE::computeBoundingBox(model), (ARE::BoundingBox{0, 0, 0, 11, 2, 10}));
}

TEST(ModelLoaderFactory, TypesAndNullIOSystem) {
  auto io = std::make_shared<MemoryIOSystem>();
  EXPECT_NE(dynamic_cast<ARE::BinaryModelLoader*>(ARE::ModelLoader::create(io, "binary").get()), nullptr);
  // The type is compared exactly: "Binary" with a capital letter does not select the binary loader
  // and falls through to Assimp, as does any type other than "binary" tried here.
  for (const char* type : {"Binary", "obj", ""}) {
    EXPECT_NE(dynamic_cast<ARE::AssimpModelLoader*>(ARE::ModelLoader::create(io, type).get()), nullptr) << type;
  }
  // A missing IO system is refused when the loader or writer is created, before any path is
  // involved.
  EXPECT_THROW(ARE::ModelLoader::create(nullptr, "obj"), ARE::Exception);
  EXPECT_THROW(ARE::ModelWriter::create(nullptr), ARE::Exception);
  try {
    ARE::loadModel("/x.obj", nullptr, ARE::LoadFlags::None, "obj");
  } catch (const ARE::Exception& e) {
    EXPECT_STREQ(e.what(), "No IOSystem provided");
  }
  EXPECT_EQ(ARE::LoadFlags::GenerateNormals | ARE::LoadFlags::FixInfacingNormals, static_cast<ARE::LoadFlags>(3));
}

}  // namespace
