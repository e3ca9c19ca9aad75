/*
 * Checks how a binary container of drafting standards is read into one property tree per standard.
 * The tests lay their bytes down with a writer whose chained calls follow the order of the
 * records, then give them to the reader for whole trees or to the parser for single records.
 * Because the records are read in sequence, a missing or extra writer call shifts what comes after
 * it. Refused input is compared by its error message, which What returns as text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATRM_PMIStorage.h"
#include "pmi/CATRM_StdContainerReader.h"
#include "pmi/CATRM_StdNodesParser.h"
#include "testsupport/CATTest_StdContainerWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_StdContainerWriter;
using Tree = boost::property_tree::ptree;

// Reads into a storage of its own, so nothing carries over from one input to the next.
std::string What(const std::vector<unsigned char>& bytes)
{
    try {
        CATRM_PMIStorage storage;
        CATRM_StdContainerReader::Read(bytes, storage);
    } catch (const CATRM_InvalidSource& error) {
        return error.what();
    }
    return "no error";
}

// A container of the given value section, with empty enumerations and types.
CATTest_StdContainerWriter Values(std::uint32_t count)
{
    CATTest_StdContainerWriter w;
    // The count is written before the nodes exist, so the caller has to add exactly that many
    // nodes and then the end marker, unless the input is meant to be broken.
    w.Header({}).Marker("_ENM").Count(0).Marker("_TYP").Count(0).Marker("_VAL").Count(count);
    return w;
}

TEST(CATRM_StdContainerReader, DraftingStandards)
{
    CATRM_PMIStorage storage;
    // The collector is not handed to Read, so it has to exist before the call to gather the
    // warnings.
    CATBase_WarningCollector warnings;
    CATRM_StdContainerReader::Read(CATTest_StdContainerWriter::Drafting(), storage);
    ASSERT_EQ(storage.standards.size(), 3u);
    ASSERT_TRUE(storage.standards.count("ISO") && storage.standards.count("ANSI") && storage.standards.count("JIS"));
    const Tree& iso = storage.standards.at("ISO");
    EXPECT_EQ(iso.data(), ""); // the complex node "drafting:ISO" holds no values
    EXPECT_EQ(iso.get<std::string>("General_Settings"), "2.500000");
    // The dot separates levels: b is a child of a, and its two values are joined by a space.
    EXPECT_EQ(iso.get<std::string>("a.b"), "-5 7");
    EXPECT_EQ(iso.count("Item"), 1u);
    EXPECT_EQ(iso.get<std::string>("Item"), "");
    EXPECT_EQ(iso.get_child("Item").get<std::string>("Item"), "third");
    // A tree may hold the same key several times and get returns only the first, so the rows are
    // counted and then walked in order, expecting Index 0, 1 and 2.
    EXPECT_EQ(iso.count("Row"), 3u);
    int index = 0;
    for (const auto& [key, row] : iso) {
        if (key == "Row") {
            EXPECT_EQ(row.get<std::string>("Index"), std::to_string(index++));
        }
    }
    // Enumerators: the first "Style" counts; number 3 and an unknown
    // enumeration are empty; the last element of a list stays.
    EXPECT_EQ(iso.get<std::string>("Style"), "ANSI  ");
    EXPECT_EQ(iso.get<std::string>("Float"), "0.100000");
    EXPECT_EQ(iso.get<std::string>("Unsigned"), "3");
    EXPECT_EQ(iso.get<std::string>("Name"), "ISO");
    EXPECT_EQ(iso.get<std::string>("Double"), "-1.250000 1000000.000000");
    EXPECT_EQ(iso.get_child("Unit").get<std::string>("Unit"), "");
    EXPECT_EQ(storage.standards.at("ANSI").get<std::string>("Scale"), "1.000000");
    EXPECT_EQ(storage.standards.at("JIS").data(), "1");
    EXPECT_TRUE(warnings.Warnings().empty());

    // A second read keeps the trees already there.
    storage.standards.at("ISO").put("Mark", "kept");
    CATRM_StdContainerReader::Read(CATTest_StdContainerWriter::Drafting(), storage);
    EXPECT_EQ(storage.standards.at("ISO").get<std::string>("Mark"), "kept");
}

TEST(CATRM_StdContainerReader, Translator)
{
    EXPECT_EQ(CATRM_AnyToStringTranslator::Translate({2.5, std::uint32_t(3), std::string_view("ISO")}),
              "2.500000 3 ISO");
    // Floating values are written with six decimals, which hides that 0.1f is not exactly 0.1;
    // integers get none.
    EXPECT_EQ(CATRM_AnyToStringTranslator::Translate({std::int32_t(-5), 0.1f}), "-5 0.100000");
    // An empty value still takes its place: two of them before the 1 leave two separators, hence
    // two spaces.
    EXPECT_EQ(CATRM_AnyToStringTranslator::Translate({boost::any(), boost::any(), std::int32_t(1)}), "  1");
    EXPECT_EQ(CATRM_AnyToStringTranslator::Translate({}), "");
}

TEST(CATRM_StdContainerReader, KeysAndSharedNodes)
{
    // Two of these keys differ only before the colon, and both give X. The first keeps the tree's
    // own value, 1, while for the dotted key v the later 4 replaces the 3 without adding a second
    // child.
    auto w = Values(7);
    w.ValueNode("drafting", 0).NodeValue(0x8300, 1).I32(1);
    w.ValueNode("drafting:X", 0).NodeValue(0x8300, 1).I32(1);
    w.ValueNode("other_drafting:X", 0).NodeValue(0x8300, 1).I32(2);
    w.ValueNode("drafting:X.v", 0).NodeValue(0x8300, 1).I32(3);
    w.ValueNode("drafting:X.v", 0).NodeValue(0x8300, 1).I32(4);
    w.ValueNode("drafting:X.empty", 0).NodeValue(0x8300, 0);
    w.ValueNode("drafting:X.odd", 0).NodeValue(0x9900, 2);
    w.Marker("_END");
    CATRM_PMIStorage storage;
    CATBase_WarningCollector warnings;
    CATRM_StdContainerReader::Read(w.out.bytes, storage);
    ASSERT_EQ(storage.standards.size(), 2u);
    EXPECT_EQ(storage.standards.at("drafting").data(), "1");
    const Tree& x = storage.standards.at("X");
    EXPECT_EQ(x.data(), "1"); // the first of the two keys giving "X"
    EXPECT_EQ(x.count("v"), 1u);
    EXPECT_EQ(x.get<std::string>("v"), "4");
    EXPECT_EQ(x.get<std::string>("empty"), "");
    // Two values of an unknown type are both empty, and joining them leaves just the separator.
    EXPECT_EQ(x.get<std::string>("odd"), " ");
    EXPECT_EQ(warnings.Warnings(),
              std::vector<std::string>{"Standards container: value type 0x9900 is unknown; its values are empty"});
}

TEST(CATRM_StdNodesParser, Records)
{
    // All counts 0; markers are not compared.
    CATTest_StdContainerWriter empty;
    empty.Marker("ABCD").U32(0).Count(0).Marker("EFGH").Count(0).Marker("IJKL").Count(0).Marker("MNOP").Count(0);
    empty.Marker("QRST");
    CATRM_StdNodesParser parser(empty.out.bytes);
    parser.Parse();
    EXPECT_TRUE(parser.enums.empty() && parser.types.empty() && parser.values.empty());
    EXPECT_EQ(parser.Position(), empty.out.bytes.size());

    // A list code outside the table reads its count and nothing more; a
    // field without trailer leaves the next byte to the next record.
    auto w = Values(3);
    // The code 0x7700 announces five entries but none are written, so a parser that tried to read
    // them would run into the next node, row.
    w.ValueNode("odd", 1).ComplexBody("e", 0x7700, 5);
    w.ValueNode("row", 1).ComplexBody("Row", 0x0E00, 1).String("x").Count(2);
    w.FieldStart("a").NodeValue(0x0700, 2).F64(1).F64(2).FieldTrailer();
    w.FieldStart("b").NodeValue(0x0300, 0);
    // Kind 7 is neither the 0 nor the 1 given to the nodes with a body, so this node is its name
    // alone.
    w.ValueNode("k2", 7);
    w.Marker("_END");
    CATRM_StdNodesParser values(w.out.bytes);
    values.Parse();
    ASSERT_EQ(values.values.size(), 3u);
    EXPECT_TRUE(values.values[0]->children.empty());
    ASSERT_EQ(values.values[1]->children.size(), 1u);
    const auto& row = *values.values[1]->children[0];
    ASSERT_EQ(row.children.size(), 2u);
    // The cast is unchecked; it holds because field a was written with plain values, not with a
    // nested body.
    EXPECT_EQ(static_cast<const CATSchema_StdValueNode&>(*row.children[0]).values.size(), 2u);
    EXPECT_EQ(row.children[1]->name, "b");
    EXPECT_EQ(values.values[2]->name, "k2");
    EXPECT_EQ(values.Position(), w.out.bytes.size());
}

TEST(CATRM_StdNodesParser, BadInputIsRefused)
{
    const auto good = CATTest_StdContainerWriter::Drafting();
    // Every cut is refused as truncated; none reads past the bytes.
    for (std::size_t size = 0; size + 4 < good.size(); size += 7) {
        // The loop keeps size at least five bytes below the full length, so each cut really lacks
        // data.
        const std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // Searching backwards from position 0 tests only the start of the message, since the byte
        // number differs from cut to cut.
        EXPECT_EQ(What(cut).rfind("Truncated standards container at byte ", 0), 0u) << size << " of " << good.size() << ": " << What(cut);
    }
    // Counts beyond what remains are refused before anything is reserved.
    auto huge = Values(1);
    // Values of this unknown type take up no bytes, so reading them would never run out of input;
    // only a check of the count itself can stop four billion empty ones.
    huge.ValueNode("drafting:ISO", 0).NodeValue(0x9900, 0xFFFFFFFFu);
    EXPECT_EQ(What(huge.out.bytes), "Truncated standards container at byte 59");
    CATTest_StdContainerWriter enums;
    enums.Header({}).Marker("_ENM").Count(0xFFFFFFFFu);
    EXPECT_EQ(What(enums.out.bytes), "Truncated standards container at byte 16");
    auto string = Values(1);
    string.U32(0x7FFFFFFF);
    EXPECT_EQ(What(string.out.bytes), "Truncated standards container at byte 32");
}

} // namespace
} // namespace ferrox::internal
