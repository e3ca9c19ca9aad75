// catia-seeds <folder>: writes the fuzz targets' seed files, made by the test
// writer, into <folder>/<target's corpus>/.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <set>

#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CGMWriter.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_PmiPlate.h"
#include "testsupport/CATTest_ProductWriter.h"
#include "testsupport/CATTest_StdContainerWriter.h"
#include "testsupport/CATTest_StgTreeWriter.h"
#include "testsupport/CATTest_UvrWriter.h"

using namespace ferrox::internal::test;

namespace {

// Writes one seed to <folder>/<corpus>/<name>. Opening the stream empties a file of the same name,
// so a second run renews the seeds, and two seeds of one corpus need different names.
void Write(const std::filesystem::path& folder, const std::string& corpus, const std::string& name,
           const std::vector<unsigned char>& bytes)
{
    // An output stream doesn't create missing folders, so the corpus folder must exist before the
    // file is opened. The call accepts a folder that is already there, which lets every seed of a
    // corpus pass through here.
    std::filesystem::create_directories(folder / corpus);
    // Binary mode keeps each 0x0A byte as it is; in text mode Windows would write it as two bytes
    // and shift all that follows.
    std::ofstream out(folder / corpus / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Puts the selector byte that several fuzz targets read first in front of the bytes. The vector is
// taken by value, so the caller's own bytes keep their length and a temporary is moved in.
std::vector<unsigned char> Prefixed(std::uint8_t first, std::vector<unsigned char> bytes)
{
    bytes.insert(bytes.begin(), first);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: catia-seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    CATTest_FileWriter part;
    part.symbols = CATTest_FileWriter::PartSymbols();
    part.linkNumbers = {1, 2, 3};
    // A smaller solid keeps the seeds small.
    part.geometry.objects.resize(30);
    CATTest_FileWriter product;
    product.symbols = CATTest_FileWriter::AssemblySymbols();
    product.linkNumbers = {2, 3, 4, 5, 6, 7};

    CATTest_StgTreeWriter tree;
    // The returned storage is the parent under which the stream is added, so it has to be made
    // first.
    const auto storage = tree.AddStorage(0, "CATIA1");
    tree.AddStream(storage, "CATPropertySets", std::string(CATTest_PropertySets(33, 19)), 2);
    Write(folder, "tree", "v2", tree.Write());
    // The same tree is written a second time with only the version changed, so both seeds hold the
    // same storage and stream.
    tree.version = 3;
    Write(folder, "tree", "v3", tree.Write());

    Write(folder, "property", "storage",
          CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::StorageProperty("CATPart", 2)));
    Write(folder, "property", "document",
          CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::DocumentProperty(
              CATTest_FileWriter::AssemblySymbols(), {2, 3, 4, 5, 6, 7}, true), true));
    Write(folder, "marshal", "little", {'M', 0, 3, 1, 2, 3, 4, 4, 0x12, 2, 'a', 'b', 5, 0x12, 0});
    Write(folder, "marshal", "big", {'T', 2, 3, 1, 2, 3, 4, 1, 2, 1, 2});

    Write(folder, "cgm", "solid", Prefixed(0, part.geometry.Write()));
    // One record of each class the solid holds, as the record fuzzer reads
    // it: the class's index, the version's, the flags, the record.
    {
        // A seed stores the position in this table, not the type itself: type 100 stands at index
        // 5 and is written as 5. The order is therefore part of the seed format, and a type put in
        // the middle would shift the index of all types after it. The 53 entries give indices 0 to
        // 52, which fit one byte.
        constexpr std::int16_t types[] = {10,  11,  12,  13,  14,  100, 101, 102, 105, 110, 120, 130, 150, 151,
                                          152, 155, 160, 170, 191, 192, 193, 200, 201, 202, 203, 204, 210, 211,
                                          212, 214, 215, 216, 231, 241, 242, 243, 244, 246, 247, 251, 300, 301,
                                          303, 500, 502, 510, 511, 512, 513, 520, 521, 524, 525};
        // This is the full solid, not the one cut to 30 objects for the part above, so classes
        // that occur late in it get a seed too.
        const CATTest_CGMWriter solid = CATTest_CGMWriter::Solid();
        std::set<std::int16_t> written;
        for (const auto& object : solid.objects) {
            const auto* type = std::find(std::begin(types), std::end(types), object.type);
            // Types outside the table are dropped before the insert is tried. For the others the
            // insert reports false from the second object of a type on, so only the first object
            // of each type becomes a seed.
            if (type == std::end(types) || !written.insert(object.type).second) {
                continue;
            }
            // 15 is the version's index; the table of bodies below pairs it with version 1718.
            std::vector<unsigned char> seed = {static_cast<unsigned char>(type - std::begin(types)), 15};
            // The flags go out as eight bytes, lowest first: 0x0102 becomes 02 01 and six zero
            // bytes.
            for (int i = 0; i < 8; ++i) {
                seed.push_back(static_cast<unsigned char>(solid.flags >> (8 * i)));
            }
            // No size is written before the record; it runs to the end of the seed.
            seed.insert(seed.end(), object.body.begin(), object.body.end());
            Write(folder, "record", "type" + std::to_string(object.type), seed);
        }
    }
    // Bodies as the geometry fuzzer reads them: the version's index with the
    // legacy layout, the flags, then per object its class's index, its
    // links, its record's size and the record.
    {
        // This holds the same types in the same order as the table of the record seeds. A change
        // to one of the two leaves their indices disagreeing.
        constexpr std::int16_t types[] = {10,  11,  12,  13,  14,  100, 101, 102, 105, 110, 120, 130, 150, 151,
                                          152, 155, 160, 170, 191, 192, 193, 200, 201, 202, 203, 204, 210, 211,
                                          212, 214, 215, 216, 231, 241, 242, 243, 244, 246, 247, 251, 300, 301,
                                          303, 500, 502, 510, 511, 512, 513, 520, 521, 524, 525};
        using Fixture = std::function<void(CgmBRepBuilder&)>;
        const Fixture cylinder = [](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0); };
        // Makes a curve function for the strips. For a parameter t it returns nine numbers: the
        // point (40t, t², lift + t³), its first derivative and its second derivative. With lift 10
        // and t = 1 these are (40, 1, 11), (40, 2, 3) and (0, 2, 6). A change to the curve has to
        // be carried into both derivatives.
        const auto rail = [](double lift) {
            // The lift is captured by value because the returned function outlives the call that
            // received it.
            return [lift](double t) {
                return std::array<double, 9>{40.0 * t, t * t, lift + t * t * t, 40.0, 2.0 * t, 3.0 * t * t,
                                             0.0, 2.0, 6.0 * t};
            };
        };
        const struct
        {
            const char* name;
            // The version's index as the fuzzer reads it, while the next field is the version
            // number given to the writer. The two must name the same version: the rows pair 15
            // with 1718 and 1 with 1112.
            std::uint8_t version;
            std::uint16_t number;
            // The legacy layout shares a byte with the version's index and is shifted up by five
            // bits, so the index has to stay below 32 and the layout below 8.
            std::uint16_t legacy;
            std::uint64_t flags;
            Fixture add;
        } bodies[] = {
            {"cylinder", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags, cylinder},
            {"box", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags,
             [](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0); }},
            {"cylinder-1112", 1, 1112, 2, 0, cylinder},
            {"filleted-box", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags,
             [](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0, true); }},
            {"hemisphere", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags,
             [](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddHemisphere(b, 10.0, -1.0); }},
            {"nurbs-lid", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags,
             [](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddNURBSLidBox(b, 5.0, 2.0); }},
            {"tube", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags,
             [](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddTube(b, 10.0, 8.0, 20.0, true); }},
            {"ruled-strip", 15, 1718, 0, CATTest_CGMWriter::CurrentFlags,
             [&](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddRuledStrip(b, rail(0.0), rail(10.0), 3.0); }},
            {"tabulated-strip", 1, 1112, 2, 0,
             [&](CgmBRepBuilder& b) { CATTest_BRepFixtures::AddTabulatedStrip(b, rail(0.0), {0, 0, 1}, 5.0); }},
        };
        for (const auto& body : bodies) {
            // Each body gets a fresh builder, so its ids start at 1 again and the loop below can
            // walk them from 1 to the last.
            CgmBRepBuilder builder;
            builder.writer.version = body.number;
            builder.writer.flags = body.flags;
            builder.writer.legacyFormat = body.legacy;
            body.add(builder);
            // A body with more than 256 objects stops the run with exit code 1. Seeds written
            // before that point stay in the folder.
            if (builder.LastId() > 256) {
                std::cerr << body.name << ": more objects than the geometry fuzzer reads\n";
                return 1;
            }
            // For the 1112 rows this is 1 | (2 << 5) = 65; for the 1718 rows, whose layout is 0,
            // it is simply 15.
            std::vector<unsigned char> seed = {static_cast<unsigned char>(body.version | (body.legacy << 5))};
            for (int i = 0; i < 8; ++i) {
                seed.push_back(static_cast<unsigned char>(body.flags >> (8 * i)));
            }
            // The ids themselves are not written. Objects go out in rising id order without gaps,
            // so an object's place in the seed gives its id, and the links written below depend on
            // that order.
            for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
                const auto& entity = builder.Source(id);
                const auto* type = std::find(std::begin(types), std::end(types), CgmBRepBuilder::TypeCode(entity));
                seed.push_back(static_cast<unsigned char>(type - std::begin(types)));
                // One byte holds the number of links, then each link takes two bytes, lowest
                // first. Id 256, the highest the check above lets through, needs the second byte:
                // it becomes 00 01.
                seed.push_back(static_cast<unsigned char>(builder.LinkIds(id).size()));
                for (std::uint64_t link : builder.LinkIds(id)) {
                    seed.push_back(static_cast<unsigned char>(link));
                    seed.push_back(static_cast<unsigned char>(link >> 8));
                }
                // The record is encoded by the builder's own writer, so it follows the version,
                // flags and layout set on it above, the same ones the head of the seed announces.
                const auto record = builder.writer.Record(entity);
                // The size comes before the record, lowest byte first, because another object may
                // follow: 300 bytes are announced as 2C 01.
                seed.push_back(static_cast<unsigned char>(record.size()));
                seed.push_back(static_cast<unsigned char>(record.size() >> 8));
                seed.insert(seed.end(), record.begin(), record.end());
            }
            Write(folder, "geometry", body.name, seed);
        }
    }
    Write(folder, "value", "forms", {0x85, 0x04, 0x34, 0x12, 0x14, 0xFF, 0x17, 0x20, 1, 2, 3, 4, 5, 6, 7, 8,
                                     0x10, 0x03, 0x0E, 0x05, 0x15});
    Write(folder, "data", "product", CATTest_FileWriter::ProductDataStream());
    // The same solid is written as a graph at two versions, so these two seeds differ only through
    // the version number.
    Write(folder, "brp", "v16", CATTest_FileWriter::BrpGraph(CATTest_CGMWriter::Solid(), 16));
    Write(folder, "brp", "v13", CATTest_FileWriter::BrpGraph(CATTest_CGMWriter::Solid(), 13));
    // The first byte tells the two kinds of input apart: 0 goes before the part, 1 before the
    // product.
    Write(folder, "parse", "part", Prefixed(0, part.Part()));
    Write(folder, "parse", "product", Prefixed(1, product.Product()));
    // Whole files for the reader: the bracket and pin parts (the bracket
    // also asked for in metres), a product of both (its references missing
    // beside the input), the bracket CGR file and the annotated plate.
    Write(folder, "reader", "bracket", Prefixed(0, CATTest_ProductWriter::BracketPart()));
    // The bytes after the first are the same as in the seed above; only the selector changes from
    // 0 to 3 to ask for metres.
    Write(folder, "reader", "bracket-metres", Prefixed(3, CATTest_ProductWriter::BracketPart()));
    Write(folder, "reader", "pin", Prefixed(0, CATTest_ProductWriter::PinPart()));
    // The two references cover both forms of a path: the bracket's is a full Windows path, the
    // pin's a bare file name. Only the bracket's entry carries the three-byte value at its end.
    Write(folder, "reader", "product",
          Prefixed(1, CATTest_ProductWriter::Product(
                          "C:\\work\\proj\\Top.CATProduct",
                          {{"Bracket.1", "CATPart", "C:\\work\\proj\\Bracket.CATPart",
                            CATTest_ProductWriter::Translation(100, 0, 0), std::array<std::uint8_t, 3>{0, 0, 255}},
                           {"Pin.1", "CATPart", "Pin.CATPart", CATTest_ProductWriter::AboutZ(0, 0, 40)}},
                          "TOP-1")));
    Write(folder, "reader", "cgr", Prefixed(2, CATTest_ProductWriter::BracketCgr()));
    // The annotated plate, its PMI read.
    Write(folder, "reader", "plate", Prefixed(6, CATTest_PmiPlate::Part()));
    // Specification containers: the flag byte (light, white list, relations
    // in bits 0 to 2), then the container.
    using Osm = CATTest_OsmContainerWriter;
    // 6 is binary 110: white list and relations on, light off.
    Write(folder, "container", "x38", Prefixed(6, Osm::Mixed(true, true).Write()));
    // 7 sets the light bit as well. The container differs too, since the second argument of Mixed
    // is false here.
    Write(folder, "container", "x38-light", Prefixed(7, Osm::Mixed(true, false).Write()));
    // 4 leaves only the relations bit set. This seed and the next differ just in the second
    // argument of Mixed.
    Write(folder, "container", "s38", Prefixed(4, Osm::Mixed(false, false).Write()));
    Write(folder, "container", "s38-kind7", Prefixed(4, Osm::Mixed(false, true).Write()));
    Write(folder, "container", "x29", Prefixed(4, Osm::Small(true, 29).Write()));
    Write(folder, "container", "s25", Prefixed(4, Osm::Small(false, 25).Write()));
    // Relation records: kind and version bytes, then records; each record
    // starts with the byte that picks the object.
    Write(folder, "relation", "v36", {0, 36, 0, 0x04, 0x01, 0x84, 0xFE, 1, 0x10, 0x88, 0xFE});
    // Kind 1 at version 38, where the seeds before and after it are of kind 0.
    Write(folder, "relation", "x38", {1, 38, 0, 0x7C, 0x09, 15, 0, 0, 0, 0x10, 0x88, 0x7C, 0x0A, 0, 0, 0, 0, 0xFE});
    // The first record picks object 2, while the two seeds above start with object 0.
    Write(folder, "relation", "v28-early",
          {0, 28, 2, 0x15, 0x89, 0x88, 0xFE, 0x82, 0x08, 'D', 'i', 'm', 'I', 'n', 's', 't', 0xFE, 0x82, 0x88, 0x82,
           0x89, 0});
    // Tessellation containers: a root code without a driver, and the root
    // bag of real payloads.
    Write(folder, "std", "drafting", CATTest_StdContainerWriter::Drafting());
    Write(folder, "std", "large", CATTest_StdContainerWriter::Large(20));
    // Copies the characters without a terminating zero, so a seed ends with its last brace. The
    // doubled backslashes in the literals reach the seed as single ones.
    const auto text = [](const std::string& rtf) { return std::vector<unsigned char>(rtf.begin(), rtf.end()); };
    Write(folder, "rtf", "tables", text("{{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\qc\\fs3500 Hello}}"));
    Write(folder, "rtf", "field", text("{{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs3500\\f1\\cf1\\expnd0 A}}}}"));
    Write(folder, "rtf", "runs", text("{{\\ql\\fs2500\\chbrdr\\par First line}{\\qr\\symb <Diameter>}}"));
    {
        // The drawing container's length, the drawing container, the part container.
        const auto drawing = CATTest_OsmContainerWriter::Mixed(true, false).Write();
        // Only the drawing container is preceded by its length, in two bytes with the lowest
        // first. That length marks where the part container begins, which itself runs to the end
        // of the seed.
        std::vector<unsigned char> pmi = {static_cast<unsigned char>(drawing.size()),
                                          static_cast<unsigned char>(drawing.size() >> 8)};
        pmi.insert(pmi.end(), drawing.begin(), drawing.end());
        // Inside this block the name hides the part writer declared at the top of main.
        const auto part = CATTest_OsmContainerWriter::Small(true, 38).Write();
        pmi.insert(pmi.end(), part.begin(), part.end());
        Write(folder, "pmi", "mixed", pmi);
    }
    Write(folder, "cgr", "code04", CATTest_UvrWriter::TessellationContainer({0x04, 1, 2}));
    // Passes 1101910 and 3 explicitly, where its two neighbours rely on the defaults.
    Write(folder, "cgr", "bagA3", CATTest_UvrWriter::TessellationContainer({0xA3, 0, 0, 0, 0, 0}, 1101910, 3));
    Write(folder, "cgr", "scene", CATTest_UvrWriter::TessellationContainer(CATTest_CgrScene::Payload()));
    // Coded records after a byte that picks the stream kind (bit 0: kind 3)
    // and the version (bit 1: 1101909): the scene of every record family.
    for (const std::uint8_t pick : {0, 1, 2}) {
        // The braces make a vector of one element with the value of pick. Round brackets would
        // read it as a count, and a pick of 2 would give two zero bytes.
        std::vector<std::uint8_t> seed = {pick};
        // The payload is built from the same bits that the first byte announces: pick 0 gives kind
        // 2 at 1101910, pick 1 gives kind 3 at 1101910, and pick 2 gives kind 2 at 1101909. Both
        // bits together are not covered.
        const auto payload = CATTest_CgrScene::Payload((pick & 1) != 0 ? 3 : 2, (pick & 2) != 0 ? 1101909 : 1101910);
        seed.insert(seed.end(), payload.begin(), payload.end());
        Write(folder, "uvr", "scene" + std::to_string(pick), seed);
    }
    return 0;
}
