/*
 * Writes small storage containers with CATTest_StgTreeWriter, changes entries or single bytes, and
 * checks the tree that CATRM_StgTreeReader builds from them. Good trees are compared as text:
 * Print reads the file and sends a Printer through it, which gathers each stream's data from the
 * same bytes. Refused files are compared by message through ErrorOf. Damage to single children
 * costs only those children and a warning, while a broken header, directory or root entry ends the
 * read with an exception.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_StgObjectVisitor.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgStream.h"
#include "storage/CATRM_StgTreeReader.h"
#include "testsupport/CATTest_StgTreeWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_StgTreeWriter;
using Bytes = std::vector<unsigned char>;

// The tree as text: names, nesting and each stream's gathered bytes.
class Printer : public CATRM_StgObjectVisitor
{
public:
    explicit Printer(const Bytes& file) : myFile(file) {}
    bool EnterStorage(const CATRM_StgStorage& storage) override
    {
        // The bracket stays open until LeaveStorage, so nesting shows in the text: a storage B
        // without children inside A prints as "(A(B))".
        text += "(" + storage.Name();
        return true;
    }
    void LeaveStorage(const CATRM_StgStorage&) override { text += ")"; }
    void VisitStream(const CATRM_StgStream& stream) override
    {
        const Bytes data = CATRM_FileHelper::GetStreamData(myFile, stream);
        text += " " + stream.Name() + "=" + std::string(data.begin(), data.end());
    }
    std::string text;

private:
    // Only a reference, so the file's bytes must outlive the Printer.
    const Bytes& myFile;
};

std::string Print(const Bytes& file)
{
    // Read can return null without throwing, as for a root that is a stream; "null" keeps that
    // apart from an empty tree such as "(Root)". Exceptions pass through to the test.
    const auto root = CATRM_StgTreeReader::Read(file);
    if (root == nullptr) {
        return "null";
    }
    Printer printer(file);
    root->Accept(printer);
    return printer.text;
}

CATTest_StgTreeWriter SampleTree()
{
    CATTest_StgTreeWriter writer;
    // The writer's calls take and return an entry's index, 0 being the root. Child lists hold
    // identifiers instead, which is why later tests go through At(index).identifier.
    const auto catia1 = writer.AddStorage(0, "CATIA1");
    writer.AddStream(catia1, "CATPropertySets", "release", 3);
    writer.AddStream(catia1, "Data", "data");
    const auto container = writer.AddStorage(0, "1a2b3c4d_96_3fc24919_21e");
    writer.AddStream(container, "Cont_1a2b3c4d_96_3fc24919_21e", std::string(1000, 'g'), 3);
    writer.AddStream(0, "Top", "");
    return writer;
}

// An empty string means the read went through. Exceptions of other types are not caught and fail
// the test.
std::string ErrorOf(const Bytes& file)
{
    try {
        CATRM_StgTreeReader::Read(file);
    } catch (const CATRM_InvalidSource& error) {
        return error.what();
    }
    return "";
}

TEST(CATRM_StgTreeReader, BothLayoutsGiveTheSameTree)
{
    CATTest_StgTreeWriter writer = SampleTree();
    const std::string expected = "(Root(CATIA1 CATPropertySets=release Data=data)(1a2b3c4d_96_3fc24919_21e Cont_1a2b3c4d_"
                                 "96_3fc24919_21e=" + std::string(1000, 'g') + ") Top=)";
    EXPECT_EQ(Print(writer.Write()), expected);
    writer.version = 3;
    EXPECT_EQ(Print(writer.Write()), expected);
    // The version is still 3 here, so the refusal is checked for that layout only.
    writer.field56 = 3;
    EXPECT_EQ(ErrorOf(writer.Write()), "Unsupported storage container field 3");
}

TEST(CATRM_StgTreeReader, UnknownKindsAndMissingChildrenAreLeftOutWithAWarning)
{
    CATTest_StgTreeWriter writer;
    writer.AddStream(0, "A", "a");
    const auto odd = writer.AddStorage(0, "Odd");
    writer.At(odd).kind = 3;
    writer.AddStream(0, "B", "b");
    // No entry has the identifier 99, so this child cannot be found.
    writer.At(0).childIds.push_back(99);
    CATBase_WarningCollector warnings;
    EXPECT_EQ(Print(writer.Write()), "(Root A=a B=b)");
    ASSERT_EQ(warnings.Warnings().size(), 2u);
    EXPECT_NE(warnings.Warnings()[0].find("unknown kind 3"), std::string::npos);
    EXPECT_NE(warnings.Warnings()[1].find("child 99"), std::string::npos);
}

TEST(CATRM_StgTreeReader, CyclesAndSharedChildrenJoinTheTreeOnce)
{
    CATTest_StgTreeWriter writer;
    const auto a = writer.AddStorage(0, "A");
    const auto b = writer.AddStorage(0, "B");
    const auto shared = writer.AddStream(a, "S", "s");
    writer.At(b).childIds.push_back(writer.At(shared).identifier);
    // A now lists itself as a child, and S is listed by both A and B. A is read first and keeps S,
    // so B prints empty, and the two repeated links give one warning each.
    writer.At(a).childIds.push_back(writer.At(a).identifier);
    CATBase_WarningCollector warnings;
    EXPECT_EQ(Print(writer.Write()), "(Root(A S=s)(B))");
    EXPECT_EQ(warnings.Warnings().size(), 2u);
}

TEST(CATRM_StgTreeReader, DepthIsLimited)
{
    // Nests each new storage in the one before, so depth counts the storages below the root.
    const auto chain = [](int depth) {
        CATTest_StgTreeWriter writer;
        std::size_t parent = 0;
        for (int i = 0; i < depth; ++i) {
            parent = writer.AddStorage(parent, "S" + std::to_string(i));
        }
        return writer.Write();
    };
    EXPECT_NO_THROW(CATRM_StgTreeReader::Read(chain(256)));
    // 300 is well past the limit; the exact step from 256 to 257 is not tested.
    EXPECT_EQ(ErrorOf(chain(300)), "storage tree deeper than 256 levels");
}

TEST(CATRM_StgTreeReader, TheRootIsTheFirstRootEntryInFileOrder)
{
    CATTest_StgTreeWriter writer("First");
    CATTest_StgTreeWriter::Entry second;
    second.name = "Second";
    second.identifier = 50;
    // A marker of 0 makes an entry a root, so this file has two; the 7 set below takes the mark
    // away from the only one.
    second.rootMarker = 0;
    writer.AddLoose(second);
    EXPECT_EQ(Print(writer.Write()), "(First)");

    CATTest_StgTreeWriter rootless;
    rootless.At(0).rootMarker = 7;
    EXPECT_EQ(ErrorOf(rootless.Write()), "No root Stg object");

    CATTest_StgTreeWriter duplicate;
    duplicate.AddStream(0, "A", "a");
    // The root already has the identifier 1, so the stream now clashes with it.
    duplicate.At(1).identifier = 1;
    EXPECT_EQ(ErrorOf(duplicate.Write()), "Duplicate storage entry 1");

    CATTest_StgTreeWriter streamRoot;
    streamRoot.At(0).kind = 2;
    EXPECT_EQ(Print(streamRoot.Write()), "null");
}

TEST(CATRM_StgTreeReader, FindStreamStopsAtTheFirstChildOfTheName)
{
    CATTest_StgTreeWriter writer;
    writer.AddStorage(0, "X");
    writer.AddStream(0, "X", "x");
    writer.AddStream(0, "Y", "y");
    const Bytes file = writer.Write();
    const auto root = CATRM_StgTreeReader::Read(file);
    // The storage X comes before the stream X, and the search ends there with null instead of
    // going on to the stream.
    EXPECT_EQ(root->FindStream("X"), nullptr);
    ASSERT_NE(root->FindStream("Y"), nullptr);
    EXPECT_EQ(root->FindStream("Y")->Name(), "Y");
    try {
        root->GetStream("Z");
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_STREQ(error.what(), "Missing stream Z in storage Root");
    }
}

TEST(CATRM_StgTreeReader, BrokenContainersAreRefusedBeforeAnythingIsReserved)
{
    CATTest_StgTreeWriter writer = SampleTree();
    const Bytes good = writer.Write();
    // The directory's offset is stored big-endian in bytes 8 to 11. The first byte is widened
    // before its shift because 0x80 or more, moved up by 24, would not fit an int.
    const std::size_t directory = (std::size_t(good[8]) << 24) | (good[9] << 16) | (good[10] << 8) | good[11];

    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    Bytes noise(100);
    for (auto& byte : noise) {
        byte = static_cast<unsigned char>(random());
    }
    Bytes v4 = good;
    v4[6] = '4';
    Bytes pastTheEnd = good;
    pastTheEnd[12] = 0x7F;
    Bytes manyEntries = good;
    manyEntries[directory + 23] = 0xFF;
    manyEntries[directory + 24] = 0xFF;
    Bytes manyChunks = good;
    // The first entry's chunk count: after the header, the gap and its fields.
    const std::size_t firstChunkCount = directory + 64 + 4 + 86 + 4 + 4 + 72 + 4 + 2 * 5 + 4 + 4 + 2 + 72;
    for (int i = 0; i < 4; ++i) {
        manyChunks[firstChunkCount + i] = 0xFF;
    }
    Bytes signature = good;
    signature[directory] = 'X';

    const struct
    {
        const Bytes* file;
        const char* message;
    } cases[] = {
        {&v4, "Not a CATIA V5 storage container"},
        {&noise, "Not a CATIA V5 storage container"},
        {&pastTheEnd, "storage directory at 16: offset"},
        {&manyEntries, "storage directory at "},
        {&manyChunks, "storage entry 'Root' at "},
        {&signature, "Bad storage tree signature"},
    };
    for (const auto& c : cases) {
        // rfind from position 0 can match only at the start, so this is a prefix test. It leaves
        // out the offsets and sizes that end some messages.
        EXPECT_EQ(ErrorOf(*c.file).rfind(c.message, 0), 0u) << ErrorOf(*c.file);
    }
    EXPECT_EQ(ErrorOf({}), "Not a CATIA V5 storage container");
}

} // namespace
} // namespace ferrox::internal
