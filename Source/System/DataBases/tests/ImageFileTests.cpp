/*
 * Exercises reading and writing of pictures: encoded files, raw and depth formats, XML references
 * and the binary depth record. File tests share a fixture that gives them a private folder and a
 * "working-dir" scheme, while codec tests feed byte strings directly to decodeImage. A recurring
 * pattern is to load something good, then something damaged, and check that the refusal left the
 * earlier picture in place. Many inputs are built by hand, so their byte counts must stay in step
 * with the sizes their headers claim.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/KRVCalibratedImage.h"
#include "Base/KRVException.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCodec.h"
#include "DataBases/KRVImageIO.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "FileIO/KRVXMLSupport.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;
namespace fs = std::filesystem;

namespace {

using KRV::Testing::CapturedLog;

// Marked temporary so that removeTemporarySchemes() in TearDown drops the registration again.
const VFS::SchemeInfo kTemporary{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""};

// Gives each test an empty folder and maps "working-dir" to its "work" subfolder. The registration
// lives in the global VFS context, so TearDown has to undo both or the next test would inherit
// them.
class ImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Tests within one process reuse the same name, which is why TearDown deletes it.
    folder = fs::temp_directory_path() / ("kw_images_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    getVFSContext()->registerScheme("working-dir", std::make_shared<VFS::FileScheme>((folder / "work").string()),
                                    kTemporary);
  }
  void TearDown() override {
    getVFSContext()->removeTemporarySchemes();
    fs::remove_all(folder);
  }
  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Binary mode keeps the bytes as given, without newline translation on platforms that do it. The
  // parent folder must already exist.
  static void writeBytes(const std::string& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The empty braces are a default-constructed iterator, which marks the end of the stream. A file
  // that can't be opened yields an empty vector.
  static std::vector<unsigned char> readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder;
};

// Finds the first name=' in the text and returns what stands before the next quote; the added 2
// skips the equals sign and the opening quote. An absent attribute and an empty one both return
// "", so callers can't tell them apart.
std::string attribute(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name + "='");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 2;
  return text.substr(start, text.find('\'', start) - start);
}

}  // namespace

TEST_F(ImageFiles, PngRoundTripThroughLoadAndSave) {
  ImageRGB image;
  image.allocate(3, 2);
  // The colours differ per pixel so that swapped channels or positions show. Pixel 5, for example,
  // is (50, 100, 250), which is what the checks after loading expect.
  for (int i = 0; i < 6; ++i) image.getPixels()[i] = {uint8_t(i * 10), uint8_t(i * 20), uint8_t(255 - i)};
  // The folder "sub" is not created beforehand; saving has to create it.
  ASSERT_TRUE(image.saveFile(path("sub/a.png")));
  ImageRGBA rgba;
  ASSERT_TRUE(rgba.loadFile(path("sub/a.png")));
  EXPECT_EQ(rgba.getWidth(), 3u);
  EXPECT_EQ(rgba.getPixels()[5].g, 100);
  EXPECT_EQ(rgba.getPixels()[5].b, 250);
  // The saved picture has no alpha, so loading into RGBA fills it with 255.
  EXPECT_EQ(rgba.getPixels()[5].a, 255);
  EXPECT_EQ(rgba.getFileName(), path("sub/a.png"));
  ImageGREY grey;
  ASSERT_TRUE(grey.loadFile(path("sub/a.png")));
  EXPECT_EQ(grey.getPixelCount(), 6u);

  EXPECT_EQ(encodeImage(image, "png", 0.8f), encodeImage(image, ".png", 0.8f));
  try {
    // Without an extension there is no format to encode to, and that is reported by an exception,
    // not by a false return value.
    image.saveFile(path("noextension"));
    FAIL();
  } catch (const InternalError& e) {
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Could not encode image", 0), 0u);
  }
  CapturedLog log;
  // Undecodable contents and a missing file both return false but log different messages, and
  // neither changes the 1x1 picture nor sets its file name.
  writeBytes(path("text.png"), {'h', 'e', 'l', 'l', 'o'});
  ImageRGB unchanged;
  unchanged.allocate(1, 1);
  EXPECT_FALSE(unchanged.loadFile(path("text.png")));
  EXPECT_NE(log.lines.find("ImageIO::load: Could not deserialize file from"), std::string::npos);
  EXPECT_FALSE(unchanged.loadFile(path("missing.png")));
  EXPECT_NE(log.lines.find("ImageIO::load: Could not load file from"), std::string::npos);
  EXPECT_EQ(unchanged.getWidth(), 1u);
  EXPECT_TRUE(unchanged.getFileName().empty());
}

// Anymap headers declare the picture size in a few bytes; one that declares
// more samples than follow it is refused before OpenCV allocates the picture,
// and pictures that fit still decode.
TEST(ImageCodec, AnymapHeadersMustFitTheirData) {
  struct Fitting {
    std::string bytes;
    unsigned width, height;
  };
  // Each entry holds just enough data for its header. P4 packs one bit per pixel and pads rows to
  // whole bytes, so 9 pixels need 2 bytes. A maximum of 65535 needs 2 bytes per sample. The colour
  // float map needs 2 pixels times 3 channels times 4 bytes, which is 24. P1 digits need no
  // separators, so "010" is three samples.
  const std::vector<Fitting> fitting = {
      {"P5\n2 2\n255\n" + std::string("\x01\x02\x03\x04", 4), 2, 2},
      {"P6 # comment\n1 2 255\n" + std::string(6, '\x7f'), 1, 2},
      {"P2 2 2 255\n1 2 3 4\n", 2, 2},
      {"P3 1 1 255 10 20 30\n", 1, 1},
      {"P1 3 1 010", 3, 1},
      {"P4 9 1\n" + std::string(2, '\xff'), 9, 1},
      {"P5 1 1 65535\n" + std::string(2, '\x10'), 1, 1},
      {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + std::string(6, '\x20'), 2, 1},
      {"PF\n2 1\n-1.0\n" + std::string(24, '\0'), 2, 1},
  };
  for (const Fitting& f : fitting) {
    ImageRGB image;
    EXPECT_NO_THROW(decodeImage(f.bytes.data(), unsigned(f.bytes.size()), image)) << f.bytes;
    EXPECT_EQ(image.getWidth(), f.width) << f.bytes;
    EXPECT_EQ(image.getHeight(), f.height) << f.bytes;
  }
  // Several entries miss by the smallest step: 3 bytes for 2x2 grey pixels, 1 byte for a 16-bit
  // sample, 3 of 4 text samples. Others claim huge sizes over a few bytes, and the last has
  // dimensions too large for 64 bits once multiplied.
  const std::vector<std::string> tooShort = {
      "P6\n40000 25000\n255\n" + std::string(6, '\0'),
      "P5 2 2 255\n" + std::string(3, '\0'),
      "P5 1 1 65535\n" + std::string(1, '\0'),
      "P2 2 2 255\n1 2 3",
      "P3 1000 1000 255 1 2 3",
      "P1 30000 30000 0101",
      "P4 30000 30000\n" + std::string(8, '\0'),
      "P7\nWIDTH 30000\nHEIGHT 30000\nDEPTH 4\nMAXVAL 255\nENDHDR\n" + std::string(8, '\0'),
      "PF\n30000 30000\n-1.0\n" + std::string(8, '\0'),
      // A float map's tokens end only at whitespace, and each counts by the
      // digits it starts with: 100000 x 10000.
      std::string("PF\n100000\x02P4\n10000 10\n") + std::string(8, '\0'),
      "Pf\n30000x +30000\n1.0\n" + std::string(8, '\0'),
      // A header without its scale still has the picture allocated.
      "PF\n55555\n10555\v \t",
      "P6 999999999999999999 999999999999999999 255\n" + std::string(8, '\0'),
  };
  for (const std::string& bytes : tooShort) {
    ImageRGBA image;
    try {
      decodeImage(bytes.data(), unsigned(bytes.size()), image);
      ADD_FAILURE() << bytes;
    } catch (const InternalError& e) {
      // The exact text matters: it shows that the size check refused the bytes, and not some later
      // failure inside the decoder.
      EXPECT_STREQ(e.what(), "Could not deserialize image data: the header declares more pixels than the data holds")
          << bytes;
    }
    EXPECT_EQ(image.getPixelCount(), 0u);
  }
}

// OpenCV hands bytes with the DICOM preamble ("DICM" after 128 bytes) to
// GDCM, which aborts the process on this malformed stream (found by fuzzing):
// such bytes are refused before they reach it.
TEST(ImageCodec, DicomBytesAreRefused) {
  // The length is passed explicitly and has to match the literal: 128 bytes before the marker, 4
  // for the marker and 2 after it.
  const std::string malformed(
      "\x50\x02\x50\x34\x0a\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
      "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
      "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
      "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
      "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
      "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
      "\x40\x40\x40\x40\x40\x40\x40\x31\x0a\x30\x35\x50\x09\x62\x0b\x36"
      "\x23\x09\x09\xff\xff\xff\xff\xff\xff\xff\x3d\xff\xff\xff\xff\xff"
      "\x44\x49\x43\x4d\x20\xff",
      134);
  // Guards the test data itself: if the marker slipped from offset 128, the bytes would no longer
  // exercise the DICOM check.
  ASSERT_EQ(malformed.compare(128, 4, "DICM"), 0);
  // The shortest input with the marker, 132 bytes, shows that the marker alone is enough for a
  // refusal.
  const std::string preambleOnly = std::string(128, '\0') + "DICM";
  for (const std::string& bytes : {malformed, preambleOnly}) {
    ImageRGBA image;
    try {
      decodeImage(bytes.data(), unsigned(bytes.size()), image);
      ADD_FAILURE() << "decoded";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Could not deserialize image data: DICOM files are not decoded");
    }
    EXPECT_EQ(image.getPixelCount(), 0u);
  }
}

// OpenCV decodes float maps, Radiance pictures and OpenEXR files only from a
// file, and where the header's size is out of its limits it throws before
// removing the temporary file it wrote. Such bytes are refused with an
// error, and no file holding them is left in the temporary folder; a float
// map that fits still decodes.
TEST(ImageCodec, PicturesDecodedFromAFileLeaveNoFileBehind) {
  // Each input ends with a mark of this run, so that a file left with its
  // bytes is this test's.
  const std::string mark = "#kw-image-codec-" + std::to_string(::getpid());
  const std::vector<std::string> refused = {
      "Pf\n-5 3\n-1\n" + mark,
      "PF\n5555D\n.0555\n-1\n" + mark,
      "Pf\n0 3\n-1\n" + mark,
      "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3000000 +X 5\n" + std::string(16, '\0') + mark,
  };
  // Looks through the system's temporary folder for a file with exactly these bytes. Comparing
  // sizes first avoids opening unrelated files, and the error_code overloads let entries that
  // vanish or can't be queried during the scan be passed over instead of throwing.
  const auto leftWith = [](const std::string& bytes) {
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      std::error_code error;
      if (!entry.is_regular_file(error) || entry.file_size(error) != bytes.size()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (content == bytes) return true;
    }
    return false;
  };
  for (const std::string& bytes : refused) {
    ImageRGB image;
    // Whatever the decoder raises must reach the caller as InternalError; another exception type
    // would fail here.
    EXPECT_THROW(decodeImage(bytes.data(), unsigned(bytes.size()), image), InternalError) << bytes;
    EXPECT_FALSE(leftWith(bytes)) << bytes;
  }
  const std::string fitting = "PF\n2 1\n-1.0\n" + std::string(24, '\0');
  ImageRGB image;
  ASSERT_NO_THROW(decodeImage(fitting.data(), unsigned(fitting.size()), image));
  EXPECT_EQ(image.getWidth(), 2u);
  EXPECT_EQ(image.getHeight(), 1u);
}

TEST_F(ImageFiles, ImageIOPassesVfsExceptionsToTheCaller) {
  ImageRGB image;
  image.allocate(2, 1);
  // Unregistered schemes and folders are not read or write failures: the VFS says why.
  EXPECT_THROW(ImageIO::load("no-such-scheme:a.png", image), VFS::SchemeNotFound);
  EXPECT_THROW(ImageIO::save("no-such-scheme:a.png", image), VFS::SchemeNotFound);
  // A folder that carries a picture's name makes the save collide with it.
  fs::create_directories(folder / "folder.png");
  EXPECT_THROW(ImageIO::save(path("folder.png"), image), VFS::File::UriIsFolder);
  EXPECT_EQ(image.getWidth(), 2u);
}

TEST_F(ImageFiles, XmlFormWritesTemporaryFilesAndFollowsLocalReferences) {
  CapturedLog log;
  // A picture without pixels writes its time stamp but no reference.
  ImageRGB empty;
  const std::string emptyText = KRV::Testing::writeElement(empty, "Image");
  EXPECT_NE(emptyText.find("timestamp='0'"), std::string::npos);
  EXPECT_EQ(emptyText.find("href"), std::string::npos);

  ImageRGB image;
  image.allocate(2, 2);
  image.setTimeStamp(12.5);
  // Each write stores the pixels under a new name, so two documents never share a file. The
  // generated name is not recorded in the picture, whose file name stays empty.
  const std::string first = attribute(KRV::Testing::writeElement(image, "Image"), "href");
  const std::string second = attribute(KRV::Testing::writeElement(image, "Image"), "href");
  EXPECT_EQ(first.rfind("working-dir:image", 0), 0u);
  EXPECT_NE(first, second);
  EXPECT_TRUE(image.getFileName().empty());

  ImageRGBA back;
  // Refers to the file that the first write left in the working folder; reading the element
  // therefore needs both the document and that file. The picture sits one level down, so
  // enterChild has to make it current before read().
  std::istringstream in("<K><Image timestamp='12.5' href='" + first + "'/></K>");
  XMLSupport xml;
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild("Image"));
  back.read(xml);
  EXPECT_EQ(back.getTimeStamp(), 12.5);
  EXPECT_EQ(back.getWidth(), 2u);

  // Remote references in documents are not followed, and pixels are not sent to servers.
  ImageRGB remote;
  std::istringstream remoteIn("<K><Image href='http://127.0.0.1:1/x.png'/></K>");
  XMLSupport remoteXml;
  remoteXml.parse(remoteIn);
  ASSERT_TRUE(remoteXml.enterChild("Image"));
  remote.read(remoteXml);
  EXPECT_EQ(remote.getWidth(), 0u);
  EXPECT_NE(log.lines.find("not following the remote reference"), std::string::npos);
  // With a remote file name the element gets no reference at all, and attribute() reports that as
  // "".
  image.setFileName("https://example.invalid/upload.png");
  EXPECT_EQ(attribute(KRV::Testing::writeElement(image, "Image"), "href"), "");
  // The scheme is compared without regard to case, and "working-dir" counts as local.
  EXPECT_TRUE(isRemoteImageReference("HTTP://x"));
  EXPECT_FALSE(isRemoteImageReference("working-dir:x.png"));
}

TEST_F(ImageFiles, RawUshortDptAndTofFiles) {
  // Raw ImageUSHORT: width 4, height 2, 16 bytes of values; saving reproduces the 24 bytes.
  std::vector<unsigned char> raw = {4, 0, 0, 0, 2, 0, 0, 0};
  for (int i = 0; i < 16; ++i) raw.push_back(static_cast<unsigned char>(i));
  writeBytes(path("raw.bin"), raw);
  ImageUSHORT ushort;
  ASSERT_TRUE(ushort.loadFile(path("raw.bin")));
  EXPECT_EQ(ushort.getWidth(), 4u);
  EXPECT_EQ(ushort.getPixels()[0].value, 0x0100);
  ASSERT_TRUE(ushort.saveFile(path("raw2.bin")));
  EXPECT_EQ(readBytes(path("raw2.bin")), raw);

  // Headers claiming more pixels than the file holds are rejected before allocating.
  CapturedLog log;
  // Both dimensions claim 4294967295 with two bytes of data behind them. The failed load must keep
  // the former width of 4.
  writeBytes(path("huge.bin"), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 2});
  EXPECT_FALSE(ushort.loadFile(path("huge.bin")));
  EXPECT_EQ(ushort.getWidth(), 4u);
  writeBytes(path("wrap.bin"), {0, 0, 1, 0, 0, 0, 1, 0, 1, 2, 3, 4});  // 65536 × 65536 wraps to 0 in 32 bits
  EXPECT_FALSE(ushort.loadFile(path("wrap.bin")));

  // dpt: height 2, width 3, values 1..6; prints the smallest and largest.
  std::vector<unsigned char> dpt = {2, 0, 0, 0, 3, 0, 0, 0};
  for (int v = 1; v <= 6; ++v) dpt.insert(dpt.end(), {static_cast<unsigned char>(v), 0});
  writeBytes(path("d.dpt"), dpt);
  ImageGREY16 grey16;
  // Capturing has to start before the load, which prints during reading, and must be ended by
  // GetCapturedStdout before the next capture starts.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(grey16.loadFile(path("d.dpt")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 6\n");
  EXPECT_EQ(grey16.getWidth(), 3u);
  EXPECT_EQ(grey16.getHeight(), 2u);
  // With no values to compare, the printed smallest value is 65536, one above the 16-bit range,
  // and the largest is 0.
  writeBytes(path("e.dpt"), {0, 0, 0, 0, 0, 0, 0, 0});
  testing::internal::CaptureStdout();
  ASSERT_TRUE(grey16.loadFile(path("e.dpt")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "65536 0\n");
  // The extension is matched with its case: "DPT" is refused, with a different message from a name
  // that has no dot at all.
  EXPECT_FALSE(grey16.loadFile(path("d.DPT")));
  EXPECT_NE(log.lines.find("ImageGREY16::loadFile: No binary file"), std::string::npos);
  EXPECT_FALSE(grey16.loadFile("nodot"));
  EXPECT_NE(log.lines.find("ImageGREY16::loadFile: No '.' found in filename"), std::string::npos);

  // tof: save and load restore every byte; version 2 is refused.
  Image3Df points;
  points.allocate(2, 1);
  points.getPixels()[0] = {1.5f, -2, 3, 4};
  points.getPixels()[1] = {5, 6, 7, 8};
  ASSERT_TRUE(points.saveFile(path("p.tof")));
  // The header takes 12 bytes, a float version and two 32-bit sizes, and each point takes four
  // floats: 2 x 16 gives the 32.
  EXPECT_EQ(readBytes(path("p.tof")).size(), 12u + 32u);
  Image3Df back;
  ASSERT_TRUE(back.loadFile(path("p.tof")));
  // Comparing raw memory checks the fourth component and the exact bits as well.
  EXPECT_EQ(std::memcmp(back.getData(), points.getData(), 32), 0);
  auto bytes = readBytes(path("p.tof"));
  const float two = 2.0f;
  // The version is the float in the first four bytes, so overwriting it turns a good file into one
  // of version 2 with everything else intact.
  std::memcpy(bytes.data(), &two, 4);
  writeBytes(path("v2.tof"), bytes);
  EXPECT_FALSE(back.loadFile(path("v2.tof")));
  EXPECT_NE(log.lines.find("Image3Df::loadBinary: wrong version number."), std::string::npos);
  EXPECT_EQ(back.getWidth(), 2u);
  // 2^31 x 2^31 points of 12 bytes: the byte count wraps to 0 in 64 bits.
  writeBytes(path("wrap.tof"), {0, 0, 0x80, 0x3f, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0});
  // The exact product is 2^62 times 12, or 3 times 2^64, whose low 64 bits are all zero; a plain
  // comparison with the file length would let it through.
  EXPECT_FALSE(back.loadFile(path("wrap.tof")));
  EXPECT_NE(log.lines.find("Image3Df::loadBinary: file shorter than its 2147483648x2147483648 header claims"),
            std::string::npos);
  EXPECT_EQ(back.getWidth(), 2u);
}

TEST(ImageZBuffer, DepthValuesAndUnprojection) {
  ImageZBuffer depth(ZBUFFER_VALUES);
  EXPECT_EQ(depth.getNear(), 1.0f);
  EXPECT_EQ(depth.getFar(), 1000.0f);
  depth.allocate(3, 1);
  depth.getPixels()[0].value = 0.0f;
  depth.getPixels()[1].value = 1.0f;
  depth.getPixels()[2].value = 0.5f;
  Camera camera(IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0), EuclideanTransform::identity());
  depth.setCamera(camera, 1.0f, 1000.0f);
  EXPECT_NEAR(depth.getDepth(0u), 1.0, 1e-9);
  EXPECT_NEAR(depth.getDepth(1u), 1000.0, 1e-6);
  // Buffer values map to depth non-linearly: near times far divided by (far - value x (far -
  // near)). For 0.5 this is 1000 / (1000 - 499.5), just under 2, so half the buffer range lies
  // very close to the camera.
  EXPECT_NEAR(depth.getDepth(2u), 2000.0 / 1001.0, 1e-9);
  // Changing near afterwards does not alter the conversion fixed by setCamera: value 0 still means
  // depth 1. The range test includes both of its ends.
  depth.setNear(5.0f);
  EXPECT_NEAR(depth.getDepth(0u), 1.0, 1e-9);
  EXPECT_TRUE(depth.isInDepthRange(5.0f));
  EXPECT_TRUE(depth.isInDepthRange(1000.0f));

  ImageZBuffer linear(LINEAR_DEPTH);
  linear.allocate(10, 3);
  // Index 22 is row 2, column 2 of a picture 10 wide. The lookup at (2.5, 1.5) lands there because
  // both halves round to the even number 2; rounding halves up would pick column 3.
  linear.getPixels()[22].value = 2.5f;
  EXPECT_EQ(linear.getDepth(2.5, 1.5), 2.5);
  // Columns run from 0 to 9, so x = 10 is outside and gives NaN instead of an error.
  EXPECT_TRUE(std::isnan(linear.getDepth(10.0, 2.0)));

  double world[3];
  // The principal point is half of 640 x 480, so this pixel looks straight ahead and, with the
  // identity pose, ends up on the z axis.
  depth.unprojectToWorld(world, 320.0f, 240.0f, 2.0f);
  EXPECT_NEAR(world[0], 0.0, 1e-6);
  EXPECT_NEAR(world[2], 2.0, 1e-6);
  // The focal length is 1.14 x 640 = 729.6 pixels, so moving that far sideways at depth 1 gives x
  // = 1.
  const auto cameraPoint = depth.unprojectToCamera(320.0f + 729.6f, 240.0f, 1.0f);
  EXPECT_NEAR(cameraPoint[0], 1.0, 1e-5);
  depth.unprojectPixel(HomgPoint2T<double>(320, 240, 1), world, 3.0);
  EXPECT_NEAR(world[2], 3.0, 1e-9);
}

TEST_F(ImageFiles, DepthRecordFilesAndCopies) {
  ImageZBuffer depth(LINEAR_DEPTH);
  depth.allocate(2, 1);
  depth.getPixels()[0].value = 1.25f;
  depth.getPixels()[1].value = 7.5f;
  Camera camera(IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0),
                EuclideanTransform(OXM::Math::VectorF<double, 3>(1, 2, 3), {}, true));
  depth.setCamera(camera, 0.5f, 20.0f);
  BinarySerializerOutputStream out;
  depth.writeBinary(out);
  // Fixes the size of the whole record for two pixels with camera and range, so an added or
  // widened field is noticed here.
  EXPECT_EQ(out.getSize(), 254);
  BinarySerializerInputStream in;
  in.setData(out.getData(), out.getSize());
  ImageZBuffer back;
  back.readBinary(in);
  EXPECT_EQ(back.getFormat(), LINEAR_DEPTH);
  EXPECT_EQ(back.getNear(), 0.5f);
  EXPECT_EQ(back.getFar(), 20.0f);
  EXPECT_EQ(back.getPixels()[1].value, 7.5f);
  EXPECT_EQ(back.getCamera().getExtrinsicData().getTranslation(), (OXM::Math::VectorF<double, 3>(1, 2, 3)));

  // Bytes per pixel 2 is refused; negative or oversized sizes are refused before allocating.
  std::vector<uint8_t> bytes(out.getData(), out.getData() + out.getSize());
  auto patched = bytes;
  patched[18] = 2;  // the value of the INT16 bytes-per-pixel element, after 4 + 6 + 6 bytes
  BinarySerializerInputStream bad;
  bad.setData(patched.data(), static_cast<int32_t>(patched.size()));
  ImageZBuffer untouched;
  try {
    untouched.readBinary(bad);
    FAIL();
  } catch (const BinarySerializerError& e) {
    EXPECT_STREQ(e.what(), "BytePerPixel differs between file and desired image");
  }
  patched = bytes;
  // Writes 0x7fffffff, low byte first, over the value of the first size element, which starts
  // after 4 leading bytes and a 2-byte tag. The picture being read must stay empty.
  patched[6] = 0xff, patched[7] = 0xff, patched[8] = 0xff, patched[9] = 0x7f;
  BinarySerializerInputStream huge;
  huge.setData(patched.data(), static_cast<int32_t>(patched.size()));
  EXPECT_THROW(untouched.readBinary(huge), BinarySerializerError);
  EXPECT_EQ(untouched.getWidth(), 0u);

  CapturedLog log;
  // Saving replaces another extension with ".zbuf" and adds it where there is none, so the
  // resulting file may differ from the name passed in.
  ASSERT_TRUE(depth.saveFile(path("depth.png")));
  EXPECT_TRUE(fs::exists(path("depth.zbuf")));
  ASSERT_TRUE(depth.saveFile(path("plain")));
  EXPECT_TRUE(fs::exists(path("plain.zbuf")));
  ImageZBuffer loaded;
  ASSERT_TRUE(loaded.loadFile(path("depth.zbuf")));
  EXPECT_EQ(loaded.getPixels()[0].value, 1.25f);
  // Loading does not adjust the name: an upper-case extension, an empty name and a missing file
  // each return false.
  EXPECT_FALSE(loaded.loadFile(path("depth.ZBUF")));
  EXPECT_NE(log.lines.find("Wrong file extension, only (.zbuf) files are supported!"), std::string::npos);
  EXPECT_FALSE(loaded.loadFile(""));
  EXPECT_FALSE(loaded.loadFile(path("missing.zbuf")));

  // clone() copies the pixels but returns to the default format and near distance, whereas the
  // copy constructor keeps both. Code that needs depths to keep their meaning has to use the
  // latter.
  std::unique_ptr<ImageZBuffer> clone(depth.clone());
  EXPECT_EQ(clone->getFormat(), ZBUFFER_VALUES);
  EXPECT_EQ(clone->getNear(), 1.0f);
  EXPECT_EQ(clone->getPixels()[1].value, 7.5f);
  ImageZBuffer copy(depth);
  EXPECT_EQ(copy.getFormat(), LINEAR_DEPTH);
  EXPECT_EQ(copy.getNear(), 0.5f);
  // The XML form of a depth buffer is just a logged message; not even the time stamp is written.
  const std::string xmlText = KRV::Testing::writeElement(depth, "Image");
  EXPECT_NE(log.lines.find("ImageZBuffer::write: Not implemented yet!"), std::string::npos);
  EXPECT_EQ(xmlText.find("timestamp"), std::string::npos);
}

TEST(CalibratedImage, SharesTheImage) {
  auto image = std::make_shared<ImageGREY>();
  ExtrinsicData transform(OXM::Math::VectorF<double, 3>(1, 0, 0), {});
  CalibratedImage calibrated(image, IntrinsicData(), transform);
  calibrated.setTimeStamp(3.0);
  std::unique_ptr<CalibratedImage> clone(calibrated.clone());
  // Pointer equality shows that the clone refers to the same picture, so a change to its pixels is
  // seen through both. Intrinsics and transform are taken over, the time stamp is not.
  EXPECT_EQ(clone->getImage(), image);
  EXPECT_EQ(clone->getTimeStamp(), 0.0);
  EXPECT_TRUE(clone->getImageFromDeviceTransform() == transform);
  EXPECT_TRUE(clone->getIntrinsic() == IntrinsicData());
  EXPECT_EQ(CalibratedImage().getImage(), nullptr);
}
