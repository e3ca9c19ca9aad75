/*
 * Builds CATIA part, product and CGR files in memory and writes a small assembly of them to disk.
 * Product turns a list of components into tagged records plus the file symbols they refer to, then
 * wraps the container in a product file. The two part builders pair a B-rep body with a mesh
 * carrying the same identifier and pass both to one shared part writer, while the CGR builder
 * emits the tessellation alone. WriteTop combines them all, with stored Windows paths that stand
 * for the folders it creates.
 */
#include "testsupport/CATTest_ProductWriter.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal::test {

namespace {

// The stream is a temporary, so the file is flushed and closed before the path is returned. Binary
// mode keeps the bytes from being altered by newline translation.
std::string Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

} // namespace

namespace {

using W = CATTest_OsmContainerWriter;
using Component = CATTest_ProductWriter::Component;
using Positions = CATTest_ProductWriter::Positions;

// The records of a product's components, tagged from 10 on; references to
// other files become the file's symbols and link numbers.
class ComponentRecords
{
public:
    // Both references are kept, so the file and the container must outlive this object. The file's
    // symbols must already hold the document's own entry, because link numbers are counted from
    // the size of that list.
    ComponentRecords(CATTest_FileWriter& file, W& container) : myFile(file), myContainer(container) {}

    // The components' records; answers their tags.
    std::vector<std::int32_t> Write(const std::vector<Component>& components)
    {
        std::vector<std::int32_t> tags;
        for (const Component& c : components) {
            W::Record component;
            component.typeName = "ASMPRODUCT";
            component.name = c.name;
            // The component takes its tag before Placement draws the next one, so its placement's
            // tag is always one higher.
            component.tag = myNextTag++;
            tags.push_back(component.tag);
            component.attributes = {{"_InstanceName", 1, {0, 18}, W::StringValue(c.name)},
                                    {"_BagRepsList", 2, {0x20, 24}, nullptr, {Placement(c.position)}}};
            // The internal type alone decides the branch; kind and storedPath are ignored when it
            // is set.
            if (c.internalType.empty()) {
                myFile.symbols.push_back({c.kind, "File", c.storedPath});
                // The link number is the symbol's position counted from 1. The document itself is
                // symbol 1, so the first referring component gets 2. Equal paths are not merged:
                // Bracket.1 and Bracket.2 in the Top fixture get links 2 and 3 for the same file.
                const auto linkNumber = static_cast<std::int32_t>(myFile.symbols.size());
                myFile.linkNumbers.push_back(linkNumber);
                component.relation1External = linkNumber;
            } else {
                W::Record product;
                product.typeName = c.internalType;
                product.tag = myNextTag++;
                component.relation1 = product.tag;
                // The nested call appends to the container while this record is still a local, so
                // growth of the record list cannot invalidate it.
                product.attributes = {{"_Component", 1, {0x20, 24}, nullptr, Write(c.internalComponents)}};
                myContainer.records.push_back(product);
                std::vector<std::int32_t> contexts;
                // Each context object carries only a placement. It is listed by the component and
                // not by the sub-product, which keeps the placements of its own children.
                for (const Positions& position : c.contextPositions) {
                    W::Record context;
                    context.typeName = "ASMPRODUCT";
                    context.tag = myNextTag++;
                    contexts.push_back(context.tag);
                    context.attributes = {{"_BagRepsList", 1, {0x20, 24}, nullptr, {Placement(position)}}};
                    myContainer.records.push_back(context);
                }
                component.attributes.push_back({"_Component", 3, {0x20, 24}, nullptr, contexts});
            }
            if (c.colour) {
                const auto rgb = *c.colour;
                // The colour is captured by value because the container keeps the emitter and runs
                // it later, when it is written.
                component.properties.push_back(
                    {"VPAsm", 13, [rgb](W& w) { w.Buffer({0x00, 0x01, rgb[0], rgb[1], rgb[2]}); }});
            }
            if (c.hidden) {
                component.properties.push_back({"VPGlobal", 13, [](W& w) { w.Buffer({0x00, 0x08}); }});
            }
            myContainer.records.push_back(component);
        }
        return tags;
    }

private:
    // Stores the placement as a record of its own and answers the tag that the owner lists. The
    // twelve numbers are the three axis columns followed by the translation.
    std::int32_t Placement(const Positions& position)
    {
        std::vector<W::Emit> values;
        for (const double v : position) {
            values.push_back(W::DoubleValue(v));
        }
        W::Record placement;
        placement.typeName = "CATPrdPlacement";
        placement.tag = myNextTag++;
        placement.attributes = {{"_Position", 1, {0x20, 7}, W::ListValue(values)}};
        myContainer.records.push_back(placement);
        return placement.tag;
    }

    CATTest_FileWriter& myFile;
    W& myContainer;
    // Starts clear of tag 1, which the root object uses.
    std::int32_t myNextTag = 10;
};

// A part of one body (feature tag 1 in the B-rep graph the file writer
// adds) tessellated by one polygonal representation of the body.
// One polygonal representation of the body with one extended set of faces.
void BodyTessellation(CATTest_UvrWriter& uvr, std::uint64_t body, const std::vector<std::array<float, 3>>& points,
                      const std::vector<std::array<float, 3>>& normals,
                      const std::vector<CATTest_UvrWriter::Face>& faces,
                      const std::vector<std::array<std::uint8_t, 4>>& colours)
{
    // The body's number, cut to 32 bits, becomes the representation's identifier, and this is what
    // ties the mesh to the B-rep body.
    uvr.SlotInPlace().PolygonalRepBegin({.identifier = static_cast<std::uint32_t>(body)}, points,
                                        std::vector<int>(points.size(), 0), normals, 0);
    uvr.Byte(1).ExtendedFaceSet(faces, colours, static_cast<std::uint32_t>(points.size()));
    uvr.PolygonalRepEnd();
}

// Assembles the part from the B-rep stream, the feature container and the tessellation. The
// feature must have tag 1 to match the B-rep graph. Extra part records share its container and so
// need other tags, while product records go to a separate container that is written only when
// there are some; the pin has none.
std::vector<unsigned char> OneBodyPart(const CgmBRepBuilder& builder, std::uint64_t body, const W::Record& feature,
                                       const std::vector<std::array<float, 3>>& points,
                                       const std::vector<std::array<float, 3>>& normals,
                                       const std::vector<CATTest_UvrWriter::Face>& faces,
                                       const std::vector<std::array<std::uint8_t, 4>>& colours,
                                       std::vector<W::Record> partRecords = {}, std::vector<W::Record> product = {})
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    writer.release = 22;
    writer.geometry = builder.Stream();
    W features;
    features.records.push_back(feature);
    for (W::Record& record : partRecords) {
        features.records.push_back(std::move(record));
    }
    const auto container = features.Write();
    writer.specificationContainers["CATPrtCont"].assign(container.begin(), container.end());
    if (!product.empty()) {
        W products;
        products.records = std::move(product);
        const auto productContainer = products.Write();
        writer.specificationContainers["CATProdCont"].assign(productContainer.begin(), productContainer.end());
    }
    CATTest_UvrWriter uvr;
    // The last argument equals the number of representations that follow: 1 here, 2 in the CGR
    // file.
    uvr.BagRep({.identifier = 1}, std::nullopt, 1);
    BodyTessellation(uvr, body, points, normals, faces, colours);
    const auto tessellation = CATTest_UvrWriter::TessellationContainer(uvr.out);
    writer.tessellation.assign(tessellation.begin(), tessellation.end());
    return writer.Part();
}

// The bracket's tessellation: each side of the 40 x 20 x 10 box as two
// triangles over its four corners, grey but for the second side, red.
struct BracketMesh
{
    // Corners are repeated for each side, 24 points in place of 8, so that each copy can carry the
    // flat normal of its own side.
    BracketMesh()
    {
        const float a = 40.0F, b = 20.0F, c = 10.0F;
        // The corners of each side run counter-clockwise seen from outside, so the triangles'
        // winding agrees with the normals below. Sides, normals and colours share one order: -z,
        // +z, -y, +y, -x, +x, which makes the red side the one at z = 10.
        const std::array<std::array<std::array<float, 3>, 4>, 6> sides = {{
            {{{0, 0, 0}, {0, b, 0}, {a, b, 0}, {a, 0, 0}}},
            {{{0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}}},
            {{{0, 0, 0}, {a, 0, 0}, {a, 0, c}, {0, 0, c}}},
            {{{0, b, 0}, {0, b, c}, {a, b, c}, {a, b, 0}}},
            {{{0, 0, 0}, {0, 0, c}, {0, b, c}, {0, b, 0}}},
            {{{a, 0, 0}, {a, b, 0}, {a, b, c}, {a, 0, c}}},
        }};
        const std::array<std::array<float, 3>, 6> sideNormals = {
            {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}}};
        faces.resize(6);
        for (int f = 0; f < 6; ++f) {
            const int q = 4 * f;
            for (const auto& corner : sides[f]) {
                points.push_back(corner);
                normals.push_back(sideNormals[f]);
            }
            // Splits the side along the diagonal from its first corner; side 2 has q = 8 and gives
            // 8, 9, 10 and 8, 10, 11.
            faces[f].triangles = {q, q + 1, q + 2, q, q + 2, q + 3};
        }
        const std::array<std::uint8_t, 4> grey{153, 153, 153, 255};
        const std::array<std::uint8_t, 4> red{255, 0, 0, 255};
        colours = {grey, red, grey, grey, grey, grey};
    }
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 3>> normals;
    std::vector<CATTest_UvrWriter::Face> faces;
    std::vector<std::array<std::uint8_t, 4>> colours;
};

} // namespace

std::vector<unsigned char> CATTest_ProductWriter::Product(const std::string& savedAs,
                                                          const std::vector<Component>& components,
                                                          const std::string& partNumber)
{
    CATTest_FileWriter file;
    // Has to come before the components are written, as it takes symbol 1 and shifts their link
    // numbers to start at 2.
    file.symbols = {{"CATProduct", "File", savedAs}};
    W container;
    W::Record root;
    root.typeName = "ASMPRODUCT";
    root.name = "Root";
    root.tag = 1;
    root.properties = {{"IsRoot", 14, [](W& w) { w.String("1"); }}};
    root.attributes = {{"_Component", 1, {0x20, 24}, nullptr, ComponentRecords(file, container).Write(components)}};
    if (!partNumber.empty()) {
        root.attributes.push_back({"_PartNumber", 2, {0, 18}, W::StringValue(partNumber)});
    }
    // The root can be completed only once its components' tags are known, yet it is placed ahead
    // of their records.
    container.records.insert(container.records.begin(), root);
    const std::vector<std::uint8_t> bytes = container.Write();
    file.dataStream = CATTest_FileWriter::ProductDataStream({bytes.begin(), bytes.end()});
    return file.Product();
}

std::vector<unsigned char> CATTest_ProductWriter::BracketPart()
{
    CgmBRepBuilder builder;
    // The builder's number for the body is passed on with the mesh, so that B-rep and tessellation
    // name the same body.
    const std::uint64_t body = CATTest_BRepFixtures::AddBox(builder, 40.0, 20.0, 10.0);
    W::Record feature;
    feature.typeName = "HybridBody";
    feature.name = "Body.1";
    feature.tag = 1;
    feature.attributes = {{"MMAlias", 1, {0, 18}, W::StringValue("BracketBody")}};
    W::Record mass;
    mass.kind = 2; // a literal
    mass.typeName = "Mass";
    mass.name = "Mass";
    mass.tag = 2;
    mass.literalType = 21;
    mass.literalName = "Mass";
    mass.literalValue = W::DoubleValue(2.5);
    W::Record data;
    data.typeName = "ASMPRODUCT";
    // Repeats the feature's tag without a clash, because this record goes into the product
    // container.
    data.tag = 1;
    data.attributes = {{"_PartNumber", 1, {0, 18}, W::StringValue("BR-100")},
                       {"_Revision", 2, {0, 18}, W::StringValue("B")},
                       {"_Source", 3, {0, 18}, W::StringValue("made")}};
    BracketMesh mesh;
    return OneBodyPart(builder, body, feature, mesh.points, mesh.normals, mesh.faces, mesh.colours, {mass}, {data});
}

std::vector<unsigned char> CATTest_ProductWriter::PinPart()
{
    CgmBRepBuilder builder;
    const float r = 5.0F, h = 30.0F;
    const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, r, h);
    W::Record feature;
    feature.typeName = "PinBody";
    feature.name = "Solid"; // the secondary type
    feature.tag = 1;
    // The side over two rings of 32 points, each cap a fan about its centre
    // over a ring of its own.
    constexpr int segments = 32;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 3>> normals;
    std::vector<CATTest_UvrWriter::Face> faces(3);
    // Appends one ring of points at height z and answers the index of its first point. Side rings
    // get radial normals and cap rings the axial one, which is why the caps cannot reuse the
    // side's points.
    const auto ring = [&](float z, bool side, float nz) {
        const int first = static_cast<int>(points.size());
        for (int k = 0; k < segments; ++k) {
            const double angle = 2.0 * 3.14159265358979323846 * k / segments;
            const float x = static_cast<float>(std::cos(angle)), y = static_cast<float>(std::sin(angle));
            points.push_back({r * x, r * y, z});
            normals.push_back(side ? std::array<float, 3>{x, y, 0} : std::array<float, 3>{0, 0, nz});
        }
        return first;
    };
    // The declarators are evaluated in order, so the bottom ring starts at index 0 and the top
    // ring at 32.
    const int bottom = ring(0, true, 0), top = ring(h, true, 0);
    for (int k = 0; k < segments; ++k) {
        // Wraps from 31 back to 0, closing the seam without a duplicate point.
        const int next = (k + 1) % segments;
        faces[0].triangles.insert(faces[0].triangles.end(),
                                  {bottom + k, bottom + next, top + next, bottom + k, top + next, top + k});
    }
    for (int cap = 0; cap < 2; ++cap) {
        const float z = cap == 0 ? 0.0F : h, nz = cap == 0 ? -1.0F : 1.0F;
        // The bottom rim takes points 64 to 95 with its centre at 96, the top rim 97 to 128 with
        // its centre at 129. With 64 side triangles and 32 for each cap the total is 128, which
        // PinTriangles must match.
        const int rim = ring(z, false, nz);
        const int centre = static_cast<int>(points.size());
        points.push_back({0, 0, z});
        normals.push_back({0, 0, nz});
        for (int k = 0; k < segments; ++k) {
            const int next = (k + 1) % segments;
            auto& triangles = faces[1 + cap].triangles;
            // The bottom fan runs the other way round so that its triangles face down, along their
            // normals.
            if (cap == 0) {
                triangles.insert(triangles.end(), {centre, rim + next, rim + k});
            } else {
                triangles.insert(triangles.end(), {centre, rim + k, rim + next});
            }
        }
    }
    const std::array<std::uint8_t, 4> green{0, 204, 0, 255};
    return OneBodyPart(builder, body, feature, points, normals, faces, {green, green, green});
}

std::vector<unsigned char> CATTest_ProductWriter::BracketCgr()
{
    const BracketMesh mesh;
    CATTest_UvrWriter uvr;
    uvr.BagRep({.identifier = 1}, std::nullopt, 2);
    // There is no B-rep here to refer to; 11 only has to differ from the bag's 1 and the
    // cylinder's 12.
    BodyTessellation(uvr, 11, mesh.points, mesh.normals, mesh.faces, mesh.colours);
    std::vector<std::array<float, 3>> rim;
    for (int i = 0; i < 16; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / 16;
        rim.push_back({static_cast<float>(5 * std::cos(angle)), static_cast<float>(5 * std::sin(angle)), 0.0F});
    }
    CATTest_UvrWriter::BagBase cylinder{.identifier = 12};
    // Adds the bit to the word's default value instead of replacing it.
    cylinder.word |= 0x10u;
    cylinder.rgba = {0, 0, 255, 255};
    // The rim lies in z = 0 and is given without repeating its first point; the vector (0, 0, 10)
    // supplies the cylinder's direction and height.
    uvr.SlotInPlace().Cylinder3DRep(cylinder, 0, {0, 0, 10}, rim);
    const auto container = CATTest_UvrWriter::TessellationContainer(uvr.out);
    return {container.begin(), container.end()};
}

std::string CATTest_ProductWriter::WriteTop(const std::string& folder)
{
    // The folder prod plays the part of C:\work\proj, so the files keep the same relative
    // positions on disk as in their stored paths. Product never opens the files it refers to, so
    // the order of these writes does not matter, and Gone.CATPart can be named without existing.
    const std::filesystem::path root(folder);
    Write(root / "prod/parts/Bracket.CATPart", BracketPart());
    Write(root / "prod/Pin.CATPart", PinPart());
    Write(root / "prod/Bracket.cgr", BracketCgr());
    const std::string pin = "C:\\work\\proj\\Pin.CATPart";
    Write(root / "prod/sub/Sub.CATProduct",
          Product("C:\\work\\proj\\sub\\Sub.CATProduct",
                  {{"Pin.2", "CATPart", pin, Translation(0, 0, 10)}, {"Pin.3", "CATPart", pin, AboutX(0, 20, 0)}}));
    const std::string bracket = "C:\\work\\proj\\parts\\Bracket.CATPart";
    const std::string sub = "C:\\work\\proj\\sub\\Sub.CATProduct";
    // Kind and path stay empty because the internal type set next selects the sub-product branch.
    // Pin.4's own placement and the context placement differ on purpose in their numbers, (9, 9,
    // 9) against (0, 0, 5), so a reader's choice between them shows.
    Component comp{"Comp.1", "", "", Translation(0, 0, 0)};
    comp.internalType = "Comp";
    comp.internalComponents = {{"Pin.4", "CATPart", pin, Translation(9, 9, 9)}};
    comp.contextPositions = {Translation(0, 0, 5)};
    return Write(root / "prod/Top.CATProduct",
                 Product("C:\\work\\proj\\Top.CATProduct",
                         {{"Bracket.1", "CATPart", bracket, Translation(100, 0, 0)},
                          {"Bracket.2", "CATPart", bracket, AboutZ(0, 50, 0), std::array<std::uint8_t, 3>{0, 0, 255}},
                          {"Pin.1", "CATPart", "D:\\old\\Pin.CATPart", Translation(0, 0, 40)},
                          {"Sub.1", "CATProduct", sub, Translation(200, 0, 0)},
                          {"Sub.2", "CATProduct", sub, Translation(300, 0, 0)},
                          {"Hidden.1", "CATPart", bracket, Translation(0, 0, 0), std::nullopt, true},
                          {"Missing.1", "CATPart", "C:\\work\\proj\\parts\\Gone.CATPart", Translation(0, 0, 0)},
                          comp},
                         "TOP-1"));
}

} // namespace ferrox::internal::test
