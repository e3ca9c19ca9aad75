/*
 * Runs the CGR reading path from a file on disk to the entity tree, with two small test drivers in
 * place of the real table. The bag driver calls back into the parser for each child, which
 * exercises nesting and sharing. The same records, cut by one byte, then show how a CGR file and a
 * part differ on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_CGRDriver.h"
#include "cgr/CATRM_UVRDecoder.h"
#include "cgr/CATRM_UVRParser.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_CGRReaders.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_UvrWriter;

// A bag of shared slots and a leaf of one encoded integer, under the codes
// 0x62 and 0x10.
struct CgrBag : CATCGRSchema_Entity
{
    void Accept(CATBase_CGREntityVisitor&) const override {}
    std::vector<CATCGRSchema_EntityHandle> children;
};
struct CgrLeaf : CATCGRSchema_Entity
{
    void Accept(CATBase_CGREntityVisitor&) const override {}
    std::uint32_t value = 0;
};
class BagDriver : public CATRM_CGRBaseDriver
{
public:
    // A count comes first, then that many slots. Each slot is added before the call because the
    // parser fills the handle by reference.
    void Paste(CATRM_UVRSource& s, CATCGRSchema_Entity& e, CATRM_CGRDriverContext& c) const override
    {
        auto& bag = static_cast<CgrBag&>(e);
        const std::uint32_t count = CATRM_UVRDecoder(s).DecodeUInt();
        for (std::uint32_t i = 0; i < count; ++i) {
            bag.children.emplace_back();
            CATRM_UVRParser::ReadSharedEntity(s, bag.children.back(), c);
        }
    }
    CATCGRSchema_EntityHandle CreateEntity() const override { return new CgrBag(); }
};
class LeafDriver : public CATRM_CGRBaseDriver
{
public:
    void Paste(CATRM_UVRSource& s, CATCGRSchema_Entity& e, CATRM_CGRDriverContext&) const override
    {
        static_cast<CgrLeaf&>(e).value = CATRM_UVRDecoder(s).DecodeUInt();
    }
    CATCGRSchema_EntityHandle CreateEntity() const override { return new CgrLeaf(); }
};

// The table points at this object's own members, so a copy would still point at the original's
// drivers. The test declares it before the override, which therefore ends first.
struct Drivers
{
    Drivers()
    {
        // Codes other than the two below have no driver.
        table.fill(nullptr);
        table[0x62] = &bag;
        table[0x10] = &leaf;
    }
    BagDriver bag;
    LeafDriver leaf;
    CATRM_CGRDriverTable::Table table;
};

TEST(CATRM_CGRParser, ReadsAFileWithTestDrivers)
{
    const Drivers drivers;
    const CATRM_CGRDriverTable::ScopedOverride scope(drivers.table);
    CATTest_UvrWriter records;
    // The root is code 0x62 with three slots. A slot starting with 1 carries an index: the first
    // use of index 0 is followed by the leaf itself, code 0x10 and 300, the second by nothing. A
    // slot starting with 0 holds its leaf inline, here 7.
    records.Byte(0x62).EncodedInt(3);
    records.Byte(1).EncodedInt(0).Byte(0x10).EncodedInt(300); // saved at 0
    records.Byte(1).EncodedInt(0);                            // the same leaf
    records.Byte(0).Byte(0x10).EncodedInt(7);
    // The same records must read alike from both container layouts.
    for (const int layout : {2, 3}) {
        const test::CATTest_TempFile file(CATTest_UvrWriter::TessellationContainer(records.out, 1101910, layout),
                                          "shared.cgr");
        const ferrox::Base_UTF16String path(file.Path());
        const auto parsed = CATRM_CGRParser::Parse(path, ferrox::Base_ProgressStatus());
        const auto* model = dynamic_cast<const CATBase_CGRModel*>(parsed.get());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->path.ToUTF8().String(), file.Path());
        const auto* root = dynamic_cast<const CgrBag*>(model->root.get());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->children.size(), 3u);
        // Compares the handles, so two separate leaves of equal value would not pass.
        EXPECT_EQ(root->children[0], root->children[1]);
        EXPECT_EQ(static_cast<const CgrLeaf&>(*root->children[0]).value, 300u);
        EXPECT_EQ(static_cast<const CgrLeaf&>(*root->children[2]).value, 7u);
    }

    // Cut inside a record: a CGR file fails, a part only loses its tessellation.
    std::vector<unsigned char> cut(records.out.begin(), records.out.end() - 1);
    // The cut takes the last byte of the encoded 7, so the read fails exactly at the shortened
    // payload's size.
    const auto container = CATTest_UvrWriter::TessellationContainer(cut);
    const test::CATTest_TempFile file(container, "cut.cgr");
    try {
        CATRM_CGRParser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus());
        ADD_FAILURE() << "no error";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_EQ(std::string(error.what()), "Truncated tessellation payload at byte " + std::to_string(cut.size()));
    }
    CATBase_PartModel part(nullptr);
    part.path = ferrox::Base_UTF16String("cut.CATPart");
    // Starting with a root shows that a failed read clears the old tessellation and does not just
    // leave it in place.
    part.tessellationRoot = new CgrLeaf();
    CATBase_WarningCollector warnings;
    CATRM_CGRStreamReader::Read(container, part);
    EXPECT_FALSE(part.tessellationRoot);
    // The offset appears twice: first from the position saved by the stream reader, then from the
    // text of the error itself.
    EXPECT_EQ(warnings.Warnings(),
              std::vector<std::string>{"Tessellation of cut.CATPart dropped at byte " + std::to_string(cut.size()) +
                                       ": Truncated tessellation payload at byte " + std::to_string(cut.size())});
}

} // namespace
} // namespace ferrox::internal
