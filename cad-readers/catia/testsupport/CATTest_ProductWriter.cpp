#include "testsupport/CATTest_ProductWriter.h"

#include <filesystem>
#include <fstream>

#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal::test {

namespace {

std::string Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

} // namespace

std::vector<unsigned char> CATTest_ProductWriter::Product(const std::string& savedAs,
                                                          const std::vector<Component>& components,
                                                          const std::string& partNumber)
{
    using W = CATTest_OsmContainerWriter;
    CATTest_FileWriter file;
    file.symbols = {{"CATProduct", "File", savedAs}};
    W container;
    W::Record root;
    root.typeName = "ASMPRODUCT";
    root.name = "Root";
    root.tag = 1;
    root.properties = {{"IsRoot", 14, [](W& w) { w.String("1"); }}};
    std::vector<std::int32_t> tags;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        file.symbols.push_back({c.kind, "File", c.storedPath});
        const auto linkNumber = static_cast<std::int32_t>(i) + 2;
        file.linkNumbers.push_back(linkNumber);
        W::Record component;
        component.typeName = "ASMPRODUCT";
        component.name = c.name;
        component.tag = 10 + 2 * static_cast<std::int32_t>(i);
        component.relation1External = linkNumber;
        tags.push_back(component.tag);
        std::vector<W::Emit> values;
        for (const double v : c.position) {
            values.push_back(W::DoubleValue(v));
        }
        W::Record placement;
        placement.typeName = "CATPrdPlacement";
        placement.tag = component.tag + 1;
        placement.attributes = {{"_Position", 1, {0x20, 7}, W::ListValue(values)}};
        component.attributes = {{"_InstanceName", 1, {0, 18}, W::StringValue(c.name)},
                                {"_BagRepsList", 2, {0x20, 24}, nullptr, {placement.tag}}};
        if (c.colour) {
            const auto rgb = *c.colour;
            component.properties.push_back(
                {"VPAsm", 13, [rgb](W& w) { w.Buffer({0x00, 0x01, rgb[0], rgb[1], rgb[2]}); }});
        }
        if (c.hidden) {
            component.properties.push_back({"VPGlobal", 13, [](W& w) { w.Buffer({0x00, 0x08}); }});
        }
        container.records.push_back(component);
        container.records.push_back(placement);
    }
    root.attributes = {{"_Component", 1, {0x20, 24}, nullptr, tags}};
    if (!partNumber.empty()) {
        root.attributes.push_back({"_PartNumber", 2, {0, 18}, W::StringValue(partNumber)});
    }
    container.records.insert(container.records.begin(), root);
    const std::vector<std::uint8_t> bytes = container.Write();
    file.dataStream = CATTest_FileWriter::ProductDataStream({bytes.begin(), bytes.end()});
    return file.Product();
}

std::vector<unsigned char> CATTest_ProductWriter::TessellatedPart()
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    const auto container = CATTest_UvrWriter::TessellationContainer(CATTest_CgrScene::Payload());
    writer.tessellation.assign(container.begin(), container.end());
    return writer.Part();
}

std::string CATTest_ProductWriter::WriteTop(const std::string& folder)
{
    const std::filesystem::path root(folder);
    const std::vector<unsigned char> part = TessellatedPart();
    Write(root / "prod/parts/Bracket.CATPart", part);
    Write(root / "prod/Pin.CATPart", part);
    Write(root / "prod/sub/Sub.CATProduct",
          Product("C:\\work\\proj\\sub\\Sub.CATProduct",
                  {{"Pin.2", "CATPart", "C:\\work\\proj\\Pin.CATPart", Translation(0, 0, 10)},
                   {"Pin.3", "CATPart", "C:\\work\\proj\\Pin.CATPart", AboutX(0, 20, 0)}}));
    const std::string bracket = "C:\\work\\proj\\parts\\Bracket.CATPart";
    const std::string sub = "C:\\work\\proj\\sub\\Sub.CATProduct";
    return Write(root / "prod/Top.CATProduct",
                 Product("C:\\work\\proj\\Top.CATProduct",
                         {{"Bracket.1", "CATPart", bracket, Translation(100, 0, 0)},
                          {"Bracket.2", "CATPart", bracket, AboutZ(0, 50, 0), std::array<std::uint8_t, 3>{0, 0, 255}},
                          {"Pin.1", "CATPart", "D:\\old\\Pin.CATPart", Translation(0, 0, 40)},
                          {"Sub.1", "CATProduct", sub, Translation(200, 0, 0)},
                          {"Sub.2", "CATProduct", sub, Translation(300, 0, 0)},
                          {"Hidden.1", "CATPart", bracket, Translation(0, 0, 0), std::nullopt, true},
                          {"Missing.1", "CATPart", "C:\\work\\proj\\parts\\Gone.CATPart", Translation(0, 0, 0)}},
                         "TOP-1"));
}

} // namespace ferrox::internal::test
