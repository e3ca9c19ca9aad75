#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/CATTest_CGMWriter.h"
#include "testsupport/CATTest_MarshalWriter.h"

namespace ferrox::internal::test {

// Writes whole CATIA V5 part and product files as the CAD system lays them
// out: the root (user id "CATIA"), "CATIA1" with the property sets, the
// document property and "Data", and one storage of identifier-like name per
// container, each with its storage property and its "Cont_" stream.
class CATTest_FileWriter
{
public:
    int release = 33;
    int firstStreamed = 19;
    int layout = 2;
    // Containers to leave out, by user id.
    std::set<std::string> omitted;
    std::vector<CATTest_MarshalWriter::Symbol> symbols;
    std::vector<std::int32_t> linkNumbers;

    // Part contents.
    CATTest_CGMWriter geometry = CATTest_CGMWriter::Solid();
    int geometryChunks = 3;
    std::vector<std::uint32_t> visibleBodies;
    // Empty: a B-rep graph of brepGraphVersion over the solid's body and faces.
    std::vector<unsigned char> brepGraph;
    std::uint8_t brepGraphVersion = 16;
    std::vector<std::string> extraContainers;
    // The "CATCGRCont" container; empty: a storage tree holding only its root.
    std::vector<unsigned char> tessellation;
    // Specification containers by user id ("CATPrtCont", "CATProdCont",
    // "CATDrwCont"); the first two are empty containers when not given, the
    // drawing container is left out. "CATStdCont" gives a standards
    // container, left out when not given.
    std::map<std::string, std::vector<unsigned char>> specificationContainers;

    // Product contents: the "Data" stream.
    std::vector<unsigned char> dataStream;

    std::vector<unsigned char> Part() const;
    std::vector<unsigned char> Product() const;

    // A B-rep graph naming the geometry's bodies (one scope each, feature
    // tag 1) and faces (one object each, in the body's scope).
    static std::vector<unsigned char> BrpGraph(const CATTest_CGMWriter& geometry, std::uint8_t version);

    // An empty specification container (indexed, version 38).
    static std::vector<unsigned char> SpecificationContainer();
    // The body ids, then zero words.
    static std::vector<unsigned char> SeeBody(const std::vector<std::uint32_t>& ids);
    // A tessellation container: a storage tree holding only its root.
    static std::vector<unsigned char> EmptyTree();

    // Data-stream pieces: a block of records, each a type and its data
    // (padded to whole 8-byte units).
    struct Record
    {
        std::int16_t type = 0;
        std::vector<unsigned char> data;
        std::int32_t lengthOverride = 0; // 0: the real length
    };
    static void Block(std::vector<unsigned char>& stream, std::uint32_t key, const std::vector<Record>& records);
    // Three blocks with records 108, 8321, 247, 8384 and one 16380 holding
    // the container in the second (an empty one when none is given).
    static std::vector<unsigned char> ProductDataStream(const std::vector<unsigned char>& container = {});

    // The symbols of a part and of an assembly as tests expect them.
    static std::vector<CATTest_MarshalWriter::Symbol> PartSymbols();
    static std::vector<CATTest_MarshalWriter::Symbol> AssemblySymbols();
};

} // namespace ferrox::internal::test
