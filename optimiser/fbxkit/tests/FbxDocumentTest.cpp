// The document readers: binary 7.4 / 7.5 / 7.7 (raw and zlib arrays) and
// ASCII give the same record tree; broken sizes, nesting and versions are
// refused with their reason.
#include "fbxkit/FbxRecord.h"
#include "testsupport/FbxTestWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fbxkit {
namespace {

using tsnx::test::FbxForm;
using tsnx::test::FbxOut;
using tsnx::test::FbxOutRecord;
using tsnx::test::FbxWriteOptions;

const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Long enough that 32-bit elements widened to 64 bits overlap their own storage many times.
const std::vector<std::int64_t>& edgeValues() {
    // Static, so both edgeValues() calls behind a begin()/end() pair name the same vector; a copy
    // per call would leave iterators of two different vectors.
    static const std::vector<std::int64_t> values = [] {
        std::vector<std::int64_t> v;
        // The values are whole numbers in -1000..1000: i = 0 gives -1000, and i = 1 gives 7919 %
        // 2001 - 1000 = 916. A float holds each one exactly, so the same list serves as an integer
        // array and as a 32-bit real array compared with ==.
        for (int i = 0; i < 1000; ++i) v.push_back((i * 7919) % 2001 - 1000);
        return v;
    }();
    return values;
}

// The header record comes first, with FBXVersion as its first child; EveryFormGivesTheSameTree
// overwrites the version by that position. The 7.4 offsets in the broken-input test also rest on
// this order and on the header record having no properties of its own.
std::vector<FbxOutRecord> sampleRecords() {
    FbxOutRecord header{"FBXHeaderExtension", {}, {}};
    header.add("FBXVersion", {FbxOut::I(7400)});
    FbxOutRecord objects{"Objects", {}, {}};
    // geometry refers to the record inside objects, so everything below must be added before
    // objects is copied into the returned list.
    FbxOutRecord& geometry = objects.add("Geometry", {FbxOut::L(42), FbxOut::N("box", "Geometry"), FbxOut::S("Mesh")});
    geometry.add("Vertices", {FbxOut::Ad({0, 0.5, -1.25, 3, 4, 5})});
    geometry.add("PolygonVertexIndex", {FbxOut::Ai({0, 1, -3})});
    // Quarters are exact in 32 bits, so the widened values can be compared for equality.
    geometry.add("Weights", {FbxOut::Af({0.25, 0.75})});
    // 1 << 40 does not fit 32 bits, so a reader that narrows 'l' elements loses it; -7 shows a
    // lost sign.
    geometry.add("Ids", {FbxOut::Al({-7, 1ll << 40})});
    geometry.add("Edges", {FbxOut::Ai(edgeValues())});
    geometry.add("Scales", {FbxOut::Af(std::vector<double>(edgeValues().begin(), edgeValues().end()))});
    geometry.add("Flag", {FbxOut::C(true), FbxOut::D(2.5), FbxOut::I(-3)});
    return {header, objects};
}

// EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile here.
// After a failed read the caller still gets a tree, possibly incomplete, so the tests check the
// main records for null before going deeper.
FbxDocumentTree readOk(const std::string& bytes) {
    FbxDocumentTree tree;
    std::string error;
    EXPECT_TRUE(readFbxDocument(bytesOf(bytes), bytes.size(), tree, error)) << error;
    return tree;
}

// Writes one set of records in each form and compares what is read back with the same literal
// values, so the forms are shown to agree with each other as well as with the input.
TEST(FbxDocument, EveryFormGivesTheSameTree) {
    struct Form {
        FbxForm form;
        std::uint32_t version;
        bool compress;
    };
    for (const Form& f : {Form{FbxForm::Binary, 7400, false}, Form{FbxForm::Binary, 7400, true},
                          Form{FbxForm::Binary, 7500, true}, Form{FbxForm::Binary, 7700, false},
                          Form{FbxForm::Ascii, 7400, false}}) {
        SCOPED_TRACE(testing::Message() << f.version << (f.form == FbxForm::Ascii ? " ascii" : " binary")
                                        << (f.compress ? " zlib" : ""));
        auto records = sampleRecords();
        // The version is written into the record too, since an ASCII document has no binary header
        // and its version is read from FBXVersion.
        records[0].children[0].values[0] = FbxOut::I(f.version);
        const std::string bytes = tsnx::test::writeFbxDocument(records, FbxWriteOptions{f.form, f.version, f.compress});
        const FbxDocumentTree tree = readOk(bytes);
        EXPECT_EQ(tree.version, f.version);
        EXPECT_EQ(tree.binary, f.form == FbxForm::Binary);
        const FbxRecord* geometry = tree.root.find("Objects") ? tree.root.find("Objects")->find("Geometry") : nullptr;
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->value(0)->asInteger(), 42);
        EXPECT_EQ(geometry->value(2)->text, "Mesh");
        EXPECT_EQ(geometry->find("Vertices")->value(0)->realArray(), (std::vector<double>{0, 0.5, -1.25, 3, 4, 5}));
        EXPECT_EQ(geometry->find("PolygonVertexIndex")->value(0)->integerArray(), (std::vector<std::int64_t>{0, 1, -3}));
        EXPECT_EQ(geometry->find("Weights")->value(0)->realArray(), (std::vector<double>{0.25, 0.75}));
        EXPECT_EQ(geometry->find("Ids")->value(0)->integerArray(), (std::vector<std::int64_t>{-7, 1ll << 40}));
        // Stored as 32-bit elements and returned as 64-bit ones: 4000 bytes become 8000, so
        // widening within one buffer must not overwrite elements still to be read.
        EXPECT_EQ(geometry->find("Edges")->value(0)->integerArray(), edgeValues());
        EXPECT_EQ(geometry->find("Scales")->value(0)->realArray(),
                  std::vector<double>(edgeValues().begin(), edgeValues().end()));
        const FbxRecord* flag = geometry->find("Flag");
        // The count is asserted before values is indexed directly.
        ASSERT_EQ(flag->values.size(), 3u);
        EXPECT_DOUBLE_EQ(flag->values[1].asReal(), 2.5);
        EXPECT_EQ(flag->values[2].asInteger(), -3);
    }
}

// Offsets into the binary 7.4 sample: the first record header follows the
// 27-byte file header.
TEST(FbxDocument, BrokenBinaryInputIsRefusedWithItsReason) {
    // Each case changes one place in one of these two documents, which differ only in how their
    // arrays are stored. The patches keep the length, so the offsets found below hold for every
    // patched copy.
    const std::string good = tsnx::test::writeFbxDocument(sampleRecords(), FbxWriteOptions{FbxForm::Binary, 7400, false});
    const std::string zipped = tsnx::test::writeFbxDocument(sampleRecords(), FbxWriteOptions{FbxForm::Binary, 7400, true});
    // Takes the document by value, so the shared original stays intact for the next case. The
    // number is written in the host's byte order, which is the file's on a little-endian machine.
    auto patch32 = [](std::string s, std::size_t at, std::uint32_t v) {
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    // From the type letter on, an array property has its element count at +1, its encoding at +5,
    // its stored length at +9 and its bytes from +13.
    const std::size_t verticesAt = zipped.find("Vertices") + 8;  // its 'd' type letter
    // The last byte of the array's stored bytes, the end of its zlib checksum.
    auto flipLastByte = [](std::string s, std::size_t typeAt) {
        std::uint32_t stored = 0;
        std::memcpy(&stored, s.data() + typeAt + 9, 4);
        // Every data byte still inflates correctly here; only the checksum disagrees, and the
        // reader must refuse that with the same reason as a wrong size.
        s[typeAt + 13 + stored - 1] ^= 0x01;
        return s;
    };
    const std::size_t rawVerticesAt = good.find("Vertices") + 8;
    // The header record's property-list length, and its child's end offset.
    const std::size_t headerPropertyBytesAt = 27 + 8;
    // The name sits right after the 13-byte header, so stepping back 13 from it gives the record's
    // end-offset field.
    const std::size_t versionRecordAt = good.find("FBXVersion") - 13;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Vertices holds 6 doubles, 48 bytes. A count of 1000 asks for 8000 and a count of 7 for 56,
    // so both disagree with the data. With 2^32 - 1 elements the size passes 32 bits and must be
    // computed wider. An end offset of 30 falls inside the first header, which spans 27 to 39.
    // Offset 58 in the property-list case is 27 + 13 + the 18 letters of FBXHeaderExtension, where
    // its properties would start. Thirteen zero bytes are a 7.4 null record, which ends a list
    // without adding to it.
    const Case cases[] = {
        {"version 7000", patch32(good, 23, 7000), "unsupported FBX version 7000"},
        {"version 8000", patch32(good, 23, 8000), "unsupported FBX version 8000"},
        {"end offset past the file", patch32(good, 27, 0x7fffffff), "record end offset outside its parent"},
        {"truncated", good.substr(0, 60), "outside its parent"},
        {"end offset inside its own header", patch32(good, 27, 30), "record end offset outside its parent"},
        {"raw array count too large", patch32(good, rawVerticesAt + 1, 1000), "raw array size does not match"},
        {"zlib array claims too much", patch32(zipped, verticesAt + 1, 0x10000000), "claims too many bytes"},
        {"zlib array inflates short", patch32(zipped, verticesAt + 1, 7), "does not inflate to its stated size"},
        {"unknown encoding", patch32(zipped, verticesAt + 5, 9), "unknown array encoding 9"},
        {"zlib checksum wrong", flipLastByte(zipped, verticesAt), "does not inflate to its stated size"},
        {"not FBX", std::string("solid cube\nendsolid\n"), "file is not an FBX file"},
        {"version 6100", patch32(good, 23, 6100), "unsupported FBX version 6100"},
        {"header alone", good.substr(0, 27), "no records after the file header"},
        {"header and a null record", good.substr(0, 27) + std::string(13, '\0'), "no records after the file header"},
        {"end offset past its parent's, inside the file",
         patch32(good, versionRecordAt, std::uint32_t(good.size() - 1)),
         "record end offset outside its parent in record 'FBXVersion' at offset"},
        {"property-list length longer than its properties", patch32(good, headerPropertyBytesAt, 1),
         "property list length does not match its properties in record 'FBXHeaderExtension' at offset 58"},
        {"raw array of 2^32 - 1 elements", patch32(good, rawVerticesAt + 1, 0xffffffffu),
         "raw array size does not match its count in record 'Vertices' at offset"},
        {"zlib array of 2^32 - 1 elements", patch32(zipped, verticesAt + 1, 0xffffffffu),
         "compressed array claims too many bytes in record 'Vertices'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxDocumentTree tree;
        std::string error;
        EXPECT_FALSE(readFbxDocument(bytesOf(c.bytes), c.bytes.size(), tree, error));
        // The reason is matched as a part of the message, so a case may leave out the offset or
        // record name that follows it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The two depths lie on either side of the limit, and both readers must apply it: a document
// nested too deeply has to end in an error, not in exhausted stack.
TEST(FbxDocument, NestingIsLimitedTo1024Levels) {
    for (FbxForm form : {FbxForm::Binary, FbxForm::Ascii}) {
        for (int depth : {1000, 1100}) {
            // The ASCII reader needs this version record; without it the document would be refused
            // for its version before the depth mattered.
            FbxOutRecord top{"FBXHeaderExtension", {}, {}};
            top.add("FBXVersion", {FbxOut::I(7400)});
            FbxOutRecord chain{"Level", {FbxOut::I(0)}, {}};
            FbxOutRecord* at = &chain;
            // chain is level 1 and the loop adds depth - 1 more, each inside the one before. A
            // record gets its single child only after at points to it, so no earlier level changes
            // while at is in use.
            for (int i = 1; i < depth; ++i) at = &at->add("Level", {FbxOut::I(i)});
            const std::string bytes = tsnx::test::writeFbxDocument({top, chain}, FbxWriteOptions{form, 7400, false});
            FbxDocumentTree tree;
            std::string error;
            const bool ok = readFbxDocument(bytesOf(bytes), bytes.size(), tree, error);
            EXPECT_EQ(ok, depth < 1024) << depth << " " << error;
            if (!ok) {
                EXPECT_NE(error.find("deeper than 1024 levels"), std::string::npos) << error;
            }
        }
    }
}

// The good text gathers the syntax that is easy to misread: comments after a value, &quot; inside
// a string, a bare word as a value, lists that go on after a comma and line break, and a list that
// starts with a comma.
TEST(FbxDocument, AsciiSyntaxAndItsFaults) {
    const std::string good = "; FBX 7.5.0 project file\n"
                             "FBXHeaderExtension:  {\n\tFBXVersion: 7500 ; the version\n}\n"
                             "Objects:  {\n\tModel: 7, \"Model::a &quot;b&quot;\", \"Null\" {\n\t\tShading: Y\n"
                             "\t\tList: 1,\n\t\t\t2.5e1,-3\n\t\tContent: , \"aGVsbG8=\",\n\t\t\t\"d29ybGQ=\"\n\t\tArr: *3 {\n\t\t\ta: 1,2,\n3\n\t\t}\n\t}\n}\n";
    FbxDocumentTree tree = readOk(good);
    EXPECT_EQ(tree.version, 7500u);
    ASSERT_NE(tree.root.find("Objects"), nullptr);
    const FbxRecord* model = tree.root.find("Objects")->find("Model");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->value(1)->text, "Model::a \"b\"");
    EXPECT_EQ(model->find("Shading")->value(0)->text, "Y");
    EXPECT_EQ(model->find("List")->values.size(), 3u);
    EXPECT_DOUBLE_EQ(model->find("List")->values[1].asReal(), 25.0);
    // The leading comma adds no empty value: two strings give two values, kept as the text in the
    // file.
    ASSERT_EQ(model->find("Content")->values.size(), 2u);
    EXPECT_EQ(model->find("Content")->values[1].text, "d29ybGQ=");
    // The block's a: list becomes one array value of Arr itself. Its count of 3 must match the
    // elements, also when they run over several lines.
    EXPECT_EQ(model->find("Arr")->value(0)->integerArray(), (std::vector<std::int64_t>{1, 2, 3}));

    // Pairs of a text and the reason it must give. Apart from the last two, which test the version
    // itself, each starts with a valid 7400 header so that the reader gets as far as the fault.
    // The huge count is refused against the file's size, not by running out of elements.
    const char* const broken[][2] = {
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects: {\n", "unexpected end of file inside a block"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n}\n", "unmatched '}'"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nA: *4 { a: 1,2,3 }\n", "fewer array elements than its count"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nA: *2 { a: 1,2,3 }\n", "more array elements than its count"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nA: *99999999999 { a: 1 }\n", "array count past the file's end"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nA: \"open\n", "unterminated string"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nA: 1.2.3\n", "malformed number"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\n", "unsupported FBX version 6100"},
        {"FBXHeaderExtension:  {\n}\n", "unsupported FBX version 0"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b[0]);
        const std::string text = b[0];
        std::string error;
        // tree still holds the good document at the first of these calls, so the reader also runs
        // on a tree that is not empty. Only the result and the message are checked.
        EXPECT_FALSE(readFbxDocument(bytesOf(text), text.size(), tree, error));
        EXPECT_NE(error.find(b[1]), std::string::npos) << error;
    }
}

} // namespace
} // namespace fbxkit
