/*
 * Tests building a compound file from a storage tree made in memory, covering the user id table,
 * the release check and the errors for a missing version storage or stream. Tree writes the
 * smallest tree with both user ids and a release, and the tests add to it or start from an empty
 * writer. BuildCompound then runs the builder on the written bytes, while BuildErrorOf turns a
 * failure into its message for comparison.
 */
#include <gtest/gtest.h>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "storage/CATRM_CATIAVersionChecker.h"
#include "storage/CATRM_CompoundFileBuilder.h"
#include "testsupport/CATTest_MarshalWriter.h"
#include "testsupport/CATTest_StgTreeWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using test::CATTest_MarshalWriter;
using test::CATTest_StgTreeWriter;
using Bytes = std::vector<unsigned char>;

// Gives a storage its user id by adding the stream the id is decoded from; type selects the
// storage property's layout, 1 to 3.
void AddStorageProperty(CATTest_StgTreeWriter& writer, std::size_t storage, const std::string& userId, int type)
{
    writer.AddStream(storage, "CATStorageProperty",
                     CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::StorageProperty(userId, type)));
}

// Storage 0 is the root. It gets the id CATIA, and its child CATIA1 gets the id CATPart and the
// stream that the release is read from.
CATTest_StgTreeWriter Tree(const std::string& propertySets)
{
    CATTest_StgTreeWriter writer;
    AddStorageProperty(writer, 0, "CATIA", 1);
    const auto catia1 = writer.AddStorage(0, "CATIA1");
    AddStorageProperty(writer, catia1, "CATPart", 2);
    writer.AddStream(catia1, "CATPropertySets", propertySets);
    return writer;
}

// Builds from bytes in memory; the name passed here does not belong to a file on disk.
CATRM_CompoundFile BuildCompound(const Bytes& bytes)
{
    return CATRM_CompoundFileBuilder::Build(ferrox::Base_UTF16String("test.CATPart"), bytes);
}

// Returns an empty string when the build succeeds, so a comparison with an expected message fails
// instead of passing unnoticed.
std::string BuildErrorOf(const Bytes& bytes)
{
    try {
        BuildCompound(bytes);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(CATRM_CompoundFile, UserIdsMapToTheStorageHoldingTheirStream)
{
    CATTest_StgTreeWriter writer = Tree(test::CATTest_PropertySets(33));
    const auto first = writer.AddStorage(0, "1a2b_96");
    AddStorageProperty(writer, first, "CGMGeom", 3);
    writer.AddStream(first, "Cont_1a2b_96", "geometry");
    // A second storage with the same user id. The lookup below must still give 1a2b_96, the first
    // one in the tree.
    const auto second = writer.AddStorage(0, "3c4d_97");
    AddStorageProperty(writer, second, "CGMGeom", 3);
    const Bytes bytes = writer.Write();
    // Written to disk, unlike in the other tests, because this one also reads a container's bytes
    // back.
    const test::CATTest_TempFile file(bytes, "p.CATPart");
    const CATRM_CompoundFile compound = CATRM_CompoundFileBuilder::Build(ferrox::Base_UTF16String(file.Path()));
    EXPECT_EQ(compound.release, 33);
    EXPECT_EQ(&compound.GetStorageByUserID("CATIA"), compound.root.get());
    EXPECT_EQ(compound.GetStorageByUserID("CATPart").Name(), "CATIA1");
    EXPECT_EQ(compound.GetStorageByUserID("CGMGeom").Name(), "1a2b_96");
    const Bytes data = compound.GetContainerData("CGMGeom");
    EXPECT_EQ(std::string(data.begin(), data.end()), "geometry");
    try {
        compound.GetContainerData("CATMFBRP");
        // Without this line the test would pass if the lookup of an unknown id returned quietly.
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_STREQ(error.what(), "No storage with user id CATMFBRP");
    }
}

TEST(CATRM_CompoundFile, ATreeWithoutStoragePropertiesBuildsWithAnEmptyTable)
{
    CATTest_StgTreeWriter writer;
    const auto catia1 = writer.AddStorage(0, "CATIA1");
    writer.AddStream(catia1, "CATPropertySets", test::CATTest_PropertySets(22));
    const CATRM_CompoundFile compound = BuildCompound(writer.Write());
    EXPECT_EQ(compound.release, 22);
    EXPECT_TRUE(compound.storagesByUserId.empty());
    EXPECT_THROW(compound.GetStorageByUserID("CATIA"), CATRM_InvalidSource);

    // A storage-property stream that yields no property leaves its storage
    // without an id, with a warning.
    CATTest_StgTreeWriter odd = Tree(test::CATTest_PropertySets(22));
    // The lead byte 0x00, the text tag 0x12, the length 3 and the class name XYZ, which Unmarshal
    // does not know and answers with null and a warning.
    odd.AddStream(0, "CATStorageProperty", CATTest_MarshalWriter::PropertyStream({0x00, 0x12, 3, 'X', 'Y', 'Z'}));
    CATBase_WarningCollector warnings;
    const CATRM_CompoundFile partial = BuildCompound(odd.Write());
    // The unreadable property sits in the root; the id of CATIA1 must still be registered.
    EXPECT_TRUE(partial.HasStorage("CATPart"));
    EXPECT_EQ(warnings.Warnings().size(), 2u);
}

TEST(CATRM_CATIAVersionChecker, Releases)
{
    // 16 and 33 are the accepted limits, with 15 and 34 just outside. 272 is 256 + 16, so it would
    // pass as 16 if cut to one byte. The run of nines does not fit a 64-bit integer, yet the
    // message must show its digits unchanged. Where both a first and a last save are recorded, the
    // last one counts.
    const struct
    {
        std::string propertySets;
        std::string result; // the release, or the error's text
    } cases[] = {
        {test::CATTest_PropertySets(15), "Unsupported version V5R15 (supported: V5R16 to V5R33)"},
        {test::CATTest_PropertySets(16), "16"},
        {test::CATTest_PropertySets(22), "22"},
        {test::CATTest_PropertySets(32), "32"},
        {test::CATTest_PropertySets(33, 19), "33"},
        {test::CATTest_PropertySets(34), "Unsupported version V5R34 (supported: V5R16 to V5R33)"},
        {test::CATTest_PropertySets(272), "Unsupported version V5R272 (supported: V5R16 to V5R33)"},
        {"FirstStreamed <Release>19/<Release> LastSaveVersion <Release>33/<Release>", "33"},
        {"<Version>5/<Version><Release>20/<Release>", "20"},
        {"<Release>999999999999999999999/<Release>",
         "Unsupported version V5R999999999999999999999 (supported: V5R16 to V5R33)"},
        {"LastSaveVersion <Version>5", "No release in CATPropertySets"},
        {"<Release>/<Release>", "No release in CATPropertySets"},
    };
    for (const auto& c : cases) {
        std::string result;
        try {
            result = std::to_string(BuildCompound(Tree(c.propertySets).Write()).release);
        } catch (const ferrox::BaseError_UnsupportedVersion& error) {
            // A refused release and a missing one raise different types. Both are reduced to their
            // text, so one table can hold releases and errors alike.
            result = error.what();
        } catch (const CATRM_InvalidSource& error) {
            result = error.what();
        }
        EXPECT_EQ(result, c.result) << c.propertySets;
    }
}

TEST(CATRM_CATIAVersionChecker, MissingVersionStorageOrStream)
{
    CATTest_StgTreeWriter streamFirst;
    // The stream takes the name CATIA1 before the storage does. The build must fail on that first
    // entry and not go on to the storage behind it.
    streamFirst.AddStream(0, "CATIA1", "not a storage");
    const auto late = streamFirst.AddStorage(0, "CATIA1");
    streamFirst.AddStream(late, "CATPropertySets", test::CATTest_PropertySets(33));
    EXPECT_EQ(BuildErrorOf(streamFirst.Write()), "No CATIA1 storage");

    CATTest_StgTreeWriter noSets;
    noSets.AddStorage(0, "CATIA1");
    EXPECT_EQ(BuildErrorOf(noSets.Write()), "No CATPropertySets stream in CATIA1");

    // A tree with nothing but its root gives the same error as one where the name belongs to a
    // stream.
    CATTest_StgTreeWriter none;
    EXPECT_EQ(BuildErrorOf(none.Write()), "No CATIA1 storage");
}

} // namespace
} // namespace ferrox::internal
