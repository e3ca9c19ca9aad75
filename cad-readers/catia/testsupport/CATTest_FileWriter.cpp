/*
 * Assembles whole part and product files as storage trees held in memory. Part and Product both
 * start with the CATIA1 storage and its property streams, then add containers beside it under the
 * root. An empty member generally asks for a default, which for a part's boundary graph and
 * visible bodies is derived from the objects of the geometry writer, so those containers agree
 * with the geometry. Product instead packs its specification container into the blocks of a data
 * stream.
 */
#include "testsupport/CATTest_FileWriter.h"

#include "testsupport/CATTest_BrpWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_StgTreeWriter.h"

namespace ferrox::internal::test {

namespace {

const std::array<unsigned char, 16> theUUID = {0x1A, 0x2B, 0x3C, 0x4D, 0, 0x96, 0x3F, 0xC2,
                                               0x49, 0x19, 0x02, 0x1E, 1, 2, 3, 4};

// The type follows the storage's place in the tree: 1 for the root, 2 for CATIA1 and 3 for a
// container.
void AddProperty(CATTest_StgTreeWriter& tree, std::size_t storage, const std::string& userId, int type)
{
    tree.AddStream(storage, "CATStorageProperty",
                   CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::StorageProperty(userId, type, theUUID)));
}

// Index 1 gives a name ending in _211, and the data stream repeats that name after Cont_, so
// distinct indices keep the containers apart. The storage is returned so that a caller can add
// more streams to it.
std::size_t AddContainer(CATTest_StgTreeWriter& tree, int index, const std::string& userId,
                         const std::vector<unsigned char>& data, int chunks = 1)
{
    const std::string name = "1a2b3c4d_96_3fc24919_2" + std::to_string(10 + index);
    const auto storage = tree.AddStorage(0, name);
    AddProperty(tree, storage, userId, 3);
    tree.AddStream(storage, "Cont_" + name, data, chunks);
    return storage;
}

std::size_t Catia1(CATTest_StgTreeWriter& tree, const CATTest_FileWriter& writer, const std::string& userId)
{
    AddProperty(tree, 0, "CATIA", 1);
    const auto catia1 = tree.AddStorage(0, "CATIA1");
    AddProperty(tree, catia1, userId, 2);
    tree.AddStream(catia1, "CATPropertySets", CATTest_PropertySets(writer.release, writer.firstStreamed));
    tree.AddStream(catia1, "CATDocumentProperty",
                   CATTest_MarshalWriter::PropertyStream(
                       CATTest_MarshalWriter::DocumentProperty(writer.symbols, writer.linkNumbers)));
    return catia1;
}

} // namespace

// Relies on the geometry listing a body's faces before the body. Faces 5 and 6 followed by body 7
// give scope 1 with objects 1000 and 1001; a next body with one face gets scope 2 and object 1002,
// as object ids run on across scopes. A body without faces still gets a scope, and faces after the
// last body are left out.
std::vector<unsigned char> CATTest_FileWriter::BrpGraph(const CATTest_CGMWriter& geometry, std::uint8_t version)
{
    CATTest_BrpWriter writer;
    writer.version = version;
    std::int32_t nextScope = 1;
    std::int32_t nextObject = 1000;
    // Each body's faces are the faces written since the body before it.
    std::vector<std::uint32_t> faces;
    for (const auto& object : geometry.objects) {
        if (object.type == 512) {
            faces.push_back(static_cast<std::uint32_t>(object.id));
            continue;
        }
        if (object.type != 500) {
            continue;
        }
        CATTest_BrpWriter::Scope scope;
        scope.id = nextScope++;
        scope.featureTag = 1;
        scope.bodies = {{4, static_cast<std::uint32_t>(object.id)}};
        for (std::uint32_t face : faces) {
            const std::int32_t objectId = nextObject++;
            scope.objectIds.push_back(objectId);
            writer.objects.push_back({objectId, scope.id, {}, {{4, face}}});
        }
        faces.clear();
        writer.scopes.push_back(scope);
    }
    return writer.Write();
}

std::vector<unsigned char> CATTest_FileWriter::SpecificationContainer()
{
    return CATTest_OsmContainerWriter::Empty();
}

// The count comes first, then the ids, then 16 zero bytes, which are written for an empty list
// too.
std::vector<unsigned char> CATTest_FileWriter::SeeBody(const std::vector<std::uint32_t>& ids)
{
    CATTest_Bytes out;
    out.LE32(static_cast<std::uint32_t>(ids.size()));
    for (std::uint32_t id : ids) {
        out.LE32(id);
    }
    out.Zeros(16);
    return out.bytes;
}

std::vector<unsigned char> CATTest_FileWriter::EmptyTree()
{
    return CATTest_StgTreeWriter("Root").Write();
}

std::vector<unsigned char> CATTest_FileWriter::Part() const
{
    CATTest_StgTreeWriter tree("Root");
    tree.version = layout;
    const auto catia1 = Catia1(tree, *this, "CATPart");
    tree.AddStream(catia1, "Data", std::string(24, '\0'));
    int index = 0;
    const auto add = [&](const std::string& userId, const std::vector<unsigned char>& data, int chunks = 1) {
        // The index advances for an omitted container as well, so leaving one out does not rename
        // those after it. Without CATPrtCont, CATProdCont still ends in _212. The result 0 is the
        // root's index and here means that nothing was added.
        ++index;
        if (omitted.count(userId) == 0) {
            return AddContainer(tree, index, userId, data, chunks);
        }
        return std::size_t(0);
    };
    const auto container = [this](const std::string& userId) {
        const auto found = specificationContainers.find(userId);
        return found != specificationContainers.end() ? found->second : SpecificationContainer();
    };
    add("CATPrtCont", container("CATPrtCont"));
    add("CATProdCont", container("CATProdCont"));
    // Unlike the two containers above, these get no default: they appear only when given, and each
    // then moves the later indices up by one.
    if (specificationContainers.count("CATDrwCont") != 0) {
        add("CATDrwCont", container("CATDrwCont"));
    }
    if (const auto standards = specificationContainers.find("CATStdCont"); standards != specificationContainers.end()) {
        add("CATStdCont", standards->second);
    }
    const auto geometryStorage = add("CGMGeom", geometry.Write(), geometryChunks);
    // Without this check, omitting CGMGeom would put the second stream into the root storage.
    if (geometryStorage != 0) {
        tree.AddStream(geometryStorage, "Cont_CGMGeomSecond", std::string("other"));
    }
    add("CATMFBRP", brepGraph.empty() ? BrpGraph(geometry, brepGraphVersion) : brepGraph);
    std::vector<std::uint32_t> bodies = visibleBodies;
    // An empty list stands for all bodies of the geometry, so it cannot be used to hide them all.
    if (bodies.empty()) {
        for (const auto& object : geometry.objects) {
            if (object.type == 500) {
                bodies.push_back(static_cast<std::uint32_t>(object.id));
            }
        }
    }
    add("CATSeeBodyCont", SeeBody(bodies));
    add("CATCGRCont", tessellation.empty() ? EmptyTree() : tessellation);
    for (const std::string& extra : extraContainers) {
        add(extra, SpecificationContainer());
    }
    return tree.Write();
}

// Appends one block to the stream: a 16-byte header with the key and record count, then the
// records. A record's length counts 8-byte units, including the one for its own header, so 12 data
// bytes are padded to 16 and give 3, and a record without data gives 1. A nonzero lengthOverride
// changes only the stated length; the bytes written stay the same, which lets a test state a
// length that disagrees with the data.
void CATTest_FileWriter::Block(std::vector<unsigned char>& stream, std::uint32_t key, const std::vector<Record>& records)
{
    CATTest_Bytes out;
    out.LE32(key).Zeros(6).LE16(static_cast<std::uint16_t>(records.size())).Zeros(4);
    for (const Record& record : records) {
        const std::size_t padded = (record.data.size() + 7) / 8 * 8;
        const auto units = static_cast<std::int32_t>(padded / 8 + 1);
        out.Zeros(2).LE16(static_cast<std::uint16_t>(record.type));
        out.LE32(static_cast<std::uint32_t>(record.lengthOverride != 0 ? record.lengthOverride : units));
        out.Raw(record.data).Zeros(padded - record.data.size());
    }
    stream.insert(stream.end(), out.bytes.begin(), out.bytes.end());
}

std::vector<unsigned char> CATTest_FileWriter::ProductDataStream(const std::vector<unsigned char>& container)
{
    // Joins two strings, each with its closing zero byte; the pair used below takes 24 bytes,
    // hence 4 units.
    const auto text = [](std::string_view a, std::string_view b) {
        std::vector<unsigned char> bytes(a.begin(), a.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), b.begin(), b.end());
        bytes.push_back(0);
        return bytes;
    };
    std::vector<unsigned char> stream;
    // The container sits in the middle record of the second block, so a reader has to step over
    // other blocks and records to reach it.
    Block(stream, 1, {{108, std::vector<unsigned char>(12, 1)}, {8321, text("CATProdCont", "CATFeatCont")},
                      {247, std::vector<unsigned char>(16, 0xAB)}});
    Block(stream, 2, {{8384, std::vector<unsigned char>(8, 2)},
                      {16380, container.empty() ? SpecificationContainer() : container},
                      {108, std::vector<unsigned char>(4, 3)}});
    Block(stream, 3, {{8384, {}}, {247, std::vector<unsigned char>(16, 0xCD)}});
    return stream;
}

std::vector<unsigned char> CATTest_FileWriter::Product() const
{
    CATTest_StgTreeWriter tree("Root");
    tree.version = layout;
    const auto catia1 = Catia1(tree, *this, "CATProduct");
    // Of the omitted names only Data is looked up here; the container below is written in every
    // case.
    if (omitted.count("Data") == 0) {
        tree.AddStream(catia1, "Data", dataStream.empty() ? ProductDataStream() : dataStream, 2);
    }
    AddContainer(tree, 1, "CATMechProdCont", SpecificationContainer());
    return tree.Write();
}

std::vector<CATTest_MarshalWriter::Symbol> CATTest_FileWriter::PartSymbols()
{
    return {{"CATPart", "File", "C:\\Users\\design\\Parts\\bracket.CATPart"},
            {"feat", "File", ""},
            {"feat", "File", ""},
            {"feat", "File", ""}};
}

// The bracket's path equals the first entry of PartSymbols, while the other two links lie on
// different drives, one with a space in its file name and one being a product itself.
std::vector<CATTest_MarshalWriter::Symbol> CATTest_FileWriter::AssemblySymbols()
{
    return {{"CATProduct", "File", "C:\\Users\\design\\Assembly\\assembly.CATProduct"},
            {"CATPart", "File", "C:\\Users\\design\\Parts\\bracket.CATPart"},
            {"CATPart", "File", "D:\\Library\\Bolts\\bolt M8.CATPart"},
            {"CATProduct", "File", "E:\\Sub\\sub-assembly.CATProduct"},
            {"feat", "File", ""},
            {"feat", "File", ""},
            {"feat", "File", ""}};
}

} // namespace ferrox::internal::test
