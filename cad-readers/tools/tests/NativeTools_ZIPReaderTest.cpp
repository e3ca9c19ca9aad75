/*
 * Builds small ZIP archives in memory, opens them with the reader and compares names, contents,
 * warnings and exact error texts. Archive bytes come from the writer, are patched in some tests,
 * and reach the reader as pointer and size or through a temporary file. The tests also fix when a
 * fault is reported: some on opening, some on listing, some on reading one entry. The byte vector
 * is declared before its reader, so it outlives it.
 */
#include "tools/NativeTools_ZIPReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "kit/Base/Base_Logger.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#include "tools/NativeTools_ZIPReadingError.h"

using ferrox::Base_Logger;
using ferrox::Base_UTF16String;
using ferrox::internal::NativeTools_ZIPReader;
using ferrox::internal::NativeTools_ZIPReadingError;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;
using Field = Writer::Field;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Repeated(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
  text.resize(size);
  return text;
}

// Collects the warnings logged while it lives.
class LogCatcher : public Base_Logger::Listener {
public:
  // Other levels are dropped, so a test can compare Lines as a whole without errors or information
  // messages getting in.
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) Lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> Lines;
};

struct ScopedCatcher {
  // Initialised before the constructor body runs, so the logger is handed a live listener. The
  // destructor has to remove it again, because the logger is global and would go on feeding it
  // during later tests.
  std::shared_ptr<LogCatcher> Catcher = std::make_shared<LogCatcher>();
  ScopedCatcher() { Base_Logger::GlobalInstance().AddListener(Catcher); }
  ~ScopedCatcher() { Base_Logger::GlobalInstance().RemoveListener(Catcher); }
};

// A plain return becomes "no error", so a refusal that fails to come shows up as a text mismatch.
// Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const NativeTools_ZIPReadingError& error) {
    return error.what();
  }
  return "no error";
}

}  // namespace

TEST(NativeTools_ZIPReader, ListsAndReadsEntriesFromFileAndMemory) {
  const std::string longName(300, 'n');
  // The expected name list below follows this order. The third value marks an entry as stored
  // instead of deflated.
  const auto archive = Writer::Make({{"Manifest.xml", "<Manifest/>"},
                                     {"folder/", ""},
                                     {"folder/Empty.txt", ""},
                                     {"Bolt.3DRep", "first"},
                                     {"Bolt.3DRep", "second"},
                                     {longName, "long"},
                                     {"Stored.bin", Repeated(5000), true},
                                     {"Big64.bin", Repeated(70000), false, true}});
  const std::string path = Writer::WriteTemporary(archive, "list.3dxml");
  // The braces matter: with parentheses this would declare a function with a parameter named path.
  NativeTools_ZIPReader fromFile{Base_UTF16String(path)};
  NativeTools_ZIPReader fromMemory(archive.data(), archive.size());
  for (NativeTools_ZIPReader* reader : {&fromFile, &fromMemory}) {
    const std::vector<std::string> expected{"Manifest.xml", "folder/",   "folder/Empty.txt", "Bolt.3DRep",
                                            "Bolt.3DRep",   longName,    "Stored.bin",       "Big64.bin"};
    // Names come in archive order, a repeated name as often as it occurs, and a folder keeps its
    // closing slash.
    EXPECT_EQ(reader->EnumerateEntries(), expected);
    EXPECT_EQ(reader->GetEntry("Manifest.xml"), Bytes("<Manifest/>"));
    EXPECT_TRUE(reader->DoesExist("folder/"));
    // Empty content alone does not tell a folder, an empty file and a missing entry apart;
    // DoesExist does.
    EXPECT_TRUE(reader->GetEntry("folder/").empty());
    EXPECT_TRUE(reader->GetEntry("folder/Empty.txt").empty());
    // Of two entries with the same name, the first one is read.
    EXPECT_EQ(reader->GetEntry("Bolt.3DRep"), Bytes("first"));
    EXPECT_EQ(reader->GetEntry(longName), Bytes("long"));
    EXPECT_EQ(reader->GetEntry("Stored.bin"), Bytes(Repeated(5000)));
    EXPECT_EQ(reader->GetEntry("Big64.bin"), Bytes(Repeated(70000)));
    // Names are compared with their case: the archive holds "Manifest.xml".
    EXPECT_FALSE(reader->DoesExist("manifest.xml"));
    EXPECT_FALSE(reader->DoesExist("Missing"));
    EXPECT_TRUE(reader->GetEntry("Missing").empty());
  }
}

TEST(NativeTools_ZIPReader, EmptyArchiveHasNoEntries) {
  const auto archive = Writer::Make({});
  NativeTools_ZIPReader reader(archive.data(), archive.size());
  EXPECT_TRUE(reader.EnumerateEntries().empty());
  EXPECT_FALSE(reader.DoesExist(""));
}

TEST(NativeTools_ZIPReader, RefusesWhatCannotBeOpened) {
  // Starts with "PK" as ZIP records do, so those two letters alone must not be enough to open a
  // file.
  const std::string garbage = Writer::WriteTemporary(Bytes("PK garbage that is no archive"), "garbage.3dxml");
  // The constructor itself throws, so the reader is built inside the action.
  EXPECT_EQ(ErrorOf([&] { NativeTools_ZIPReader reader{Base_UTF16String(garbage)}; }),
            "Cannot open '" + garbage + "' as a ZIP archive.");
  const std::string missing = Writer::TemporaryFolder() + "/missing.3dxml";
  EXPECT_EQ(ErrorOf([&] { NativeTools_ZIPReader reader{Base_UTF16String(missing)}; }),
            "Cannot open '" + missing + "' as a ZIP archive.");
}

// Damaged and hostile entries, each made by patching one field of a sound
// archive. Nothing large is allocated for any of them.
TEST(NativeTools_ZIPReader, RefusesDamagedAndHostileEntries) {
  struct Case {
    const char* What;
    bool Stored;
    std::function<void(std::vector<std::uint8_t>&, std::uint32_t compressed)> Damage;
    // A function, because the compressed size is known only once the archive is made, and the 4
    // GiB message quotes it.
    std::function<std::string(std::uint32_t compressed)> Expected;
  };
  const std::vector<Case> cases{
      {"declares more than it holds", false,
       [](auto& a, auto) { Writer::Patch(a, 0, Field::UncompressedSize, 2000); },
       [](auto) { return std::string("ZIP entry 'a.bin' holds 1000 of its 2000 bytes."); }},
      {"declares less than it holds", false,
       [](auto& a, auto) { Writer::Patch(a, 0, Field::UncompressedSize, 500); },
       [](auto) { return std::string("ZIP entry 'a.bin' is damaged (checksum mismatch)."); }},
      {"wrong checksum", false, [](auto& a, auto) { Writer::Patch(a, 0, Field::Crc, 0x12345678); },
       [](auto) { return std::string("ZIP entry 'a.bin' is damaged (checksum mismatch)."); }},
      {"claims 4 GiB", false, [](auto& a, auto) { Writer::Patch(a, 0, Field::UncompressedSize, 4294967280u); },
       [](std::uint32_t c) {
         // 4294967280 is 2^32 - 16, still below 0xFFFFFFFF, which ZIP uses to point to a ZIP64
         // size. It also exceeds the 1 GiB cap, so getting this text means that the ratio is
         // checked before the cap.
         return "ZIP entry 'a.bin' claims 4294967280 bytes from " + std::to_string(c) + " compressed bytes.";
       }},
      {"method 12", false, [](auto& a, auto) { Writer::Patch(a, 0, Field::Method, 12); },
       [](auto) {
         return std::string(
             "ZIP entry 'a.bin' uses compression method 12; only stored and deflated entries are read.");
       }},
      {"encrypted", false, [](auto& a, auto) { Writer::Patch(a, 0, Field::Flag, 1); },
       [](auto) { return std::string("ZIP entry 'a.bin' is encrypted; encrypted archives are not supported."); }},
      {"stored with two sizes", true, [](auto& a, auto) { Writer::Patch(a, 0, Field::UncompressedSize, 999); },
       [](auto) { return std::string("ZIP entry 'a.bin' is stored with two different sizes."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto archive = Writer::Make({{"a.bin", Repeated(1000), c.Stored}});
    // Offset 20 of a central directory record holds the compressed size. It is read before the
    // damage is done, so the expected text rests on the sound archive.
    const std::uint32_t compressed = Writer::Get32(archive, Writer::FindRecords(archive)[0].Central + 20);
    c.Damage(archive, compressed);
    NativeTools_ZIPReader reader(archive.data(), archive.size());
    // Opening and finding the name still work; the damage is reported only when the entry is read.
    ASSERT_TRUE(reader.DoesExist("a.bin"));
    EXPECT_EQ(ErrorOf([&] { reader.GetEntry("a.bin"); }), c.Expected(compressed));
  }
}

TEST(NativeTools_ZIPReader, CapsDeclaredSizes) {
  // 1.2 MB of deflate data can truly give 1.1 GiB; the entry is refused by
  // the 1 GiB cap, not by the ratio.
  std::string noise(1200000, '\0');
  // The fixed seed gives the same noise on each run. Random bytes hardly shrink, and deflate
  // reaches about 1032 to 1 at best, so 1.2 MB could give some 1.24 billion bytes, more than the
  // 1181116006 declared. With compressible text the ratio check would answer first.
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  auto large = Writer::Make({{"a.bin", noise}});
  Writer::Patch(large, 0, Field::UncompressedSize, 1181116006u);  // 1.1 GiB
  NativeTools_ZIPReader reader(large.data(), large.size());
  EXPECT_EQ(ErrorOf([&] { reader.GetEntry("a.bin"); }), "ZIP entry 'a.bin' is larger than 1 GiB.");

  // Six entries of 900 MiB: refused when the archive is opened.
  std::vector<Writer::Entry> six;
  for (int i = 0; i < 6; ++i) six.push_back({"e" + std::to_string(i), "x", true});
  auto many = Writer::Make(six);
  for (std::size_t i = 0; i < 6; ++i) {
    // Both sizes are patched alike, since a stored entry with two different sizes has an error of
    // its own. 900 MiB is under the 1 GiB cap for one entry, but six make 5400 MiB, above the 4096
    // MiB allowed in total.
    Writer::Patch(many, i, Field::UncompressedSize, 900u << 20);
    Writer::Patch(many, i, Field::CompressedSize, 900u << 20);
  }
  EXPECT_EQ(ErrorOf([&] { NativeTools_ZIPReader r(many.data(), many.size()); }),
            "ZIP archive would inflate to more than 4 GiB.");
}

TEST(NativeTools_ZIPReader, DamagedCentralDirectoryIsNotTheEndOfTheList) {
  auto archive = Writer::Make({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
  // Overwrites the signature of the fourth record (index 3), so three entries can be listed before
  // the damage. The reader is built outside ErrorOf: opening must succeed, and listing must throw
  // instead of returning a short list.
  Writer::Put32(archive, Writer::FindRecords(archive)[3].Central, 0x99999999u);
  NativeTools_ZIPReader reader(archive.data(), archive.size());
  EXPECT_EQ(ErrorOf([&] { reader.EnumerateEntries(); }), "ZIP archive's central directory is damaged after entry 3.");
}

TEST(NativeTools_ZIPReader, ExtractAllWritesSafeNamesOnly) {
  const auto archive = Writer::Make({{"top.txt", "top"},
                                     {"a/b/c.txt", "nested"},
                                     {"dir/", ""},
                                     {"../../evil", "evil"},
                                     {"/abs", "abs"},
                                     {"C:x", "drive"},
                                     {"back\\slash", "back"},
                                     {"a/../../up", "up"},
                                     {"top.txt", "second"}});
  NativeTools_ZIPReader reader(archive.data(), archive.size());
  // Two levels below the temporary folder, so that "../../evil" would land directly in it, where
  // the check below looks, and "a/../../up" would land in "extract".
  const std::filesystem::path folder = std::filesystem::path(Writer::TemporaryFolder()) / "extract" / "here";
  ScopedCatcher log;
  reader.ExtractAll(Base_UTF16String(folder.string()));
  // A file that cannot be opened reads as an empty string and so fails the comparison.
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The later "top.txt" neither overwrites the first nor causes a warning.
  EXPECT_EQ(read(folder / "top.txt"), "top");
  EXPECT_EQ(read(folder / "a/b/c.txt"), "nested");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir"));
  std::size_t files = 0;
  // Walks from the temporary folder, to count files that climbed out of the target as well. The
  // filter on "extract" leaves out files of other tests, such as list.3dxml. The two expected are
  // top.txt and a/b/c.txt.
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder.parent_path().parent_path())) {
    if (item.is_regular_file() && item.path().string().find("extract") != std::string::npos) ++files;
  }
  EXPECT_EQ(files, 2u);
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path().parent_path() / "evil"));
  const std::vector<std::string> expected{
      "ZIP entry '../../evil' has an unsafe name and is not extracted.",
      "ZIP entry '/abs' has an unsafe name and is not extracted.",
      "ZIP entry 'C:x' has an unsafe name and is not extracted.",
      "ZIP entry 'back\\slash' has an unsafe name and is not extracted.",
      "ZIP entry 'a/../../up' has an unsafe name and is not extracted."};
  // One warning per refused name, in archive order; a refusal does not stop the entries after it.
  EXPECT_EQ(log.Catcher->Lines, expected);
}

TEST(NativeTools_ZIPReader, ReadsArchivesWithZip64EndRecords) {
  // The entries are small, so the ZIP64 end records must be followed because they are there, not
  // because a size calls for them.
  const auto archive = Writer::MakeWithZip64End({{"Manifest.xml", "<Manifest/>"}, {"b/c.txt", Repeated(3000)}});
  NativeTools_ZIPReader reader(archive.data(), archive.size());
  EXPECT_EQ(reader.EnumerateEntries(), (std::vector<std::string>{"Manifest.xml", "b/c.txt"}));
  EXPECT_EQ(reader.GetEntry("Manifest.xml"), Bytes("<Manifest/>"));
  EXPECT_EQ(reader.GetEntry("b/c.txt"), Bytes(Repeated(3000)));
}
