/*
 * Writes a small 3DXML archive as text and computes the triangles its parts should give. The
 * helpers nest: Indices and PositionsText fill PolygonalRep, Bag wraps that, Representation makes
 * it an entry, and Bench gathers the entries. The entry writers and BenchTriangles share the same
 * geometry, so a changed shape changes written and expected data together. Links between entries
 * are plain names and ids in the text, kept in step by hand.
 */
#include "testsupport/DS3DXMLTest_Documents.h"

#include <cmath>
#include <cstdio>

namespace ferrox::testing {

namespace {

// Six decimals whatever the value, so 0.1f gives 0.100000 under a C locale with a decimal point;
// snprintf takes the mark from that locale.
std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

std::string PositionsText(const std::vector<DS3DXMLTest_Documents::Point>& positions) {
  std::string text;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i) text += ",";
    text += Number(positions[i][0]) + " " + Number(positions[i][1]) + " " + Number(positions[i][2]);
  }
  return text;
}

// A ring of `count` points of radius r at height z, about the Z axis.
std::vector<DS3DXMLTest_Documents::Point> Ring(int count, double r, double z) {
  std::vector<DS3DXMLTest_Documents::Point> points;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < count; ++i) {
    // Dividing by count leaves the last point one step short of the first, so no point is doubled;
    // Band closes the gap by index.
    const double a = 2 * pi * i / count;
    points.push_back({r * std::cos(a), r * std::sin(a), z});
  }
  return points;
}

// Two triangles per quad between two rings of `count` points starting at
// `inner` and `outer` in the vertex buffer, closed around.
std::vector<int> Band(int inner, int outer, int count) {
  std::vector<int> indices;
  for (int i = 0; i < count; ++i) {
    // With inner 0, outer 96 and count 96, the last quad has i 95 and j 0: triangles 95 191 96 and
    // 95 96 0. Without the wrap it would run into the next ring.
    const int j = (i + 1) % count;
    indices.insert(indices.end(), {inner + i, outer + i, outer + j, inner + i, outer + j, inner + j});
  }
  return indices;
}

// The hub: two fans of 18 indices (16 triangles each) and a strip of 34
// (32), in one face.
struct HubGeometry {
  // Index 0 is the bottom centre and 1 the top centre; the rings follow as 2 to 18 and 19 to 35,
  // which the constructor's offsets 2 and 19 rely on.
  std::vector<DS3DXMLTest_Documents::Point> positions = {{0, 0, 0}, {0, 0, 10}};
  std::vector<int> fan0 = {0}, fan1 = {1}, strip;
  HubGeometry() {
    const auto bottom = Ring(17, 50, 0), top = Ring(17, 50, 10);
    positions.insert(positions.end(), bottom.begin(), bottom.end());
    positions.insert(positions.end(), top.begin(), top.end());
    // The ring's first point is not repeated at the end, which keeps the triangle counts at 16, 16
    // and 32. The strip alternates bottom and top: 2 19 3 20 and so on.
    for (int i = 0; i < 17; ++i) {
      fan0.push_back(2 + i);
      fan1.push_back(19 + i);
      strip.push_back(2 + i);
      strip.push_back(19 + i);
    }
  }
};

std::string HubRep() {
  const HubGeometry hub;
  DS3DXMLTest_Documents::Face face;
  // The comma separates index groups, so one attribute carries both fans; joined by a space they
  // would be a single run of 36 indices.
  face.Fans = DS3DXMLTest_Documents::Indices(hub.fan0) + "," + DS3DXMLTest_Documents::Indices(hub.fan1);
  face.Strips = DS3DXMLTest_Documents::Indices(hub.strip);
  return DS3DXMLTest_Documents::Representation(DS3DXMLTest_Documents::Bag(
      DS3DXMLTest_Documents::PolygonalRep(hub.positions, {face}, DS3DXMLTest_Documents::Color{0.5f, 0.5f, 0.5f, 1.0f})));
}

// The tyre: a tread of 96 quads (192 triangles) and a side of 48 (96
// triangles), as triangle lists.
struct TyreGeometry {
  std::vector<DS3DXMLTest_Documents::Point> positions;
  // The start indices follow the order in which the constructor appends the rings: 0 and 96 for
  // the tread, 192 and 240 for the side. Reordering or resizing a ring means changing these.
  std::vector<int> tread = Band(0, 96, 96), side = Band(192, 240, 48);
  TyreGeometry() {
    for (const auto& ring : {Ring(96, 100, 0), Ring(96, 100, 10), Ring(48, 80, 0), Ring(48, 100, 0)}) {
      positions.insert(positions.end(), ring.begin(), ring.end());
    }
  }
};

std::string TyreRep() {
  const TyreGeometry tyre;
  DS3DXMLTest_Documents::Face tread, side;
  tread.Triangles = DS3DXMLTest_Documents::Indices(tyre.tread);
  tread.Colour = DS3DXMLTest_Documents::Color{0.1f, 0.1f, 0.1f, 1.0f};
  side.Triangles = DS3DXMLTest_Documents::Indices(tyre.side);
  side.Colour = DS3DXMLTest_Documents::Color{0.2f, 0.2f, 0.2f, 1.0f};
  // An edge set and a level of detail, both absent from BenchTriangles: a reader that converted
  // the level's one triangle would return more than expected.
  const std::string extra =
      "<Edges><Polyline vertices=\"0 0 0,100 0 0\"/></Edges>"
      "<PolygonalLOD accuracy=\"2\"><Faces><Face triangles=\"0 1 2\"/></Faces></PolygonalLOD>";
  return DS3DXMLTest_Documents::Representation(
      DS3DXMLTest_Documents::Bag(DS3DXMLTest_Documents::PolygonalRep(tyre.positions, {tread, side}, std::nullopt, extra)));
}

// The bolt: a 10 mm cube of 12 triangles.
const std::vector<DS3DXMLTest_Documents::Point> BoltCube = {{0, 0, 0},   {10, 0, 0},   {10, 10, 0}, {0, 10, 0},
                                                            {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
// Two triangles per side, wound so that the normals point outward: 0 2 1 on the z = 0 side gives a
// normal along -Z.
const std::vector<int> BoltTriangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                        1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

std::string BoltRep() {
  DS3DXMLTest_Documents::Face face;
  face.Triangles = DS3DXMLTest_Documents::Indices(BoltTriangles);
  // The part after # is the id of the CATMatReference in SteelMaterials, and the name before it is
  // the entry Bench stores that text under.
  face.Material = "urn:3DXML:CATMaterialRef.3dxml#2";
  return DS3DXMLTest_Documents::Representation(
      DS3DXMLTest_Documents::Bag(DS3DXMLTest_Documents::PolygonalRep(BoltCube, {face})));
}

using Triangle = DS3DXMLTest_Documents::Triangle;

void AddList(const std::vector<DS3DXMLTest_Documents::Point>& p, const std::vector<int>& list,
             std::vector<Triangle>& out) {
  for (std::size_t i = 0; i + 2 < list.size(); i += 3) out.push_back({p[list[i]], p[list[i + 1]], p[list[i + 2]]});
}

void AddFan(const std::vector<DS3DXMLTest_Documents::Point>& p, const std::vector<int>& fan,
            std::vector<Triangle>& out) {
  // Each triangle takes the first index and two neighbours: 0 2 3 4 gives 0 2 3 and 0 3 4, so 18
  // indices give 16 triangles.
  for (std::size_t i = 1; i + 1 < fan.size(); ++i) out.push_back({p[fan[0]], p[fan[i]], p[fan[i + 1]]});
}

void AddStrip(const std::vector<DS3DXMLTest_Documents::Point>& p, const std::vector<int>& strip,
              std::vector<Triangle>& out) {
  for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
    if (i % 2 == 0) {
      out.push_back({p[strip[i]], p[strip[i + 1]], p[strip[i + 2]]});
    } else {
      // Odd triangles swap their first two corners to keep one winding: 2 19 3 20 gives 2 19 3,
      // then 3 19 20.
      out.push_back({p[strip[i + 1]], p[strip[i]], p[strip[i + 2]]});
    }
  }
}

// Instances 10 and 11 share the wheel, 12 to 14 the bolt. Matrix 11 writes decimal commas, so only
// spaces separate its 12 numbers; it is a half turn about Z, moved by 500. The default view moves
// instance 10 from -500 to -600 and, as -1 means not set, gives it only alpha 0.5; it colours 13
// red and hides 14. Representations 22 and 23 name one entry under different formats.
const char* BenchStructure = R"(
  <ProductStructure root="1">
    <Reference3D id="1" name="Bench"/>
    <Reference3D id="2" name="Wheel"/>
    <Reference3D id="3" name="Bolt"/>
    <Instance3D id="10" name="Wheel.1"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>2</IsInstanceOf>
      <RelativeMatrix>1 0 0 0 1 0 0 0 1 -500 0 0</RelativeMatrix></Instance3D>
    <Instance3D id="11" name="Wheel.2"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>2</IsInstanceOf>
      <RelativeMatrix>-1,0 0,0 0,0 0,0 -1,0 0,0 0,0 0,0 1,0 500,0 0,0 0,0</RelativeMatrix></Instance3D>
    <Instance3D id="12" name="&#201;crou.1"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>3</IsInstanceOf>
      <RelativeMatrix>1 0 0 0 1 0 0 0 1 0 0 100</RelativeMatrix></Instance3D>
    <Instance3D id="13" name="Bolt.2"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>3</IsInstanceOf>
      <RelativeMatrix>1 0 0 0 1 0 0 0 1 0 0 200</RelativeMatrix></Instance3D>
    <Instance3D id="14" name="Bolt.3"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>3</IsInstanceOf>
      <RelativeMatrix>1 0 0 0 1 0 0 0 1 0 0 300</RelativeMatrix></Instance3D>
    <ReferenceRep id="20" name="Hub" format="TESSELLATED" associatedFile="urn:3DXML:Hub.3DRep"/>
    <ReferenceRep id="21" name="Tyre" format="TESSELLATED" associatedFile="urn:3DXML:Tyre.3DRep"/>
    <ReferenceRep id="22" name="BoltRep" format="TESSELLATED" associatedFile="urn:3DXML:Bolt.3DRep"/>
    <ReferenceRep id="23" name="BoltTech" format="TECHREP" associatedFile="urn:3DXML:Bolt.3DRep"/>
    <ReferenceRep id="24" name="Lines" format="TESSELLATED" associatedFile="urn:3DXML:Lines.3DRep"/>
    <ReferenceRep id="25" name="Frame" format="TESSELLATED" associatedFile="urn:3DXML:Frame.3DRep"/>
    <InstanceRep id="30" name="Hub.1"><IsAggregatedBy>2</IsAggregatedBy><IsInstanceOf>20</IsInstanceOf></InstanceRep>
    <InstanceRep id="31" name="Tyre.1"><IsAggregatedBy>2</IsAggregatedBy><IsInstanceOf>21</IsInstanceOf></InstanceRep>
    <InstanceRep id="32" name="BoltRep.1"><IsAggregatedBy>3</IsAggregatedBy><IsInstanceOf>22</IsInstanceOf></InstanceRep>
    <InstanceRep id="33" name="BoltTech.1"><IsAggregatedBy>3</IsAggregatedBy><IsInstanceOf>23</IsInstanceOf></InstanceRep>
    <InstanceRep id="34" name="Lines.1"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>24</IsInstanceOf></InstanceRep>
    <InstanceRep id="35" name="Frame.1"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>25</IsInstanceOf></InstanceRep>
  </ProductStructure>
  <DefaultView>
    <DefaultViewProperty>
      <OccurenceId><id>10</id></OccurenceId>
      <RelativePosition>1 0 0 0 1 0 0 0 1 -600 0 0</RelativePosition>
      <GraphicProperties><SurfaceAttributes><Color xsi:type="RGBAColorType" red="-1" green="-1" blue="-1" alpha="0.5"/></SurfaceAttributes></GraphicProperties>
    </DefaultViewProperty>
    <DefaultViewProperty>
      <OccurenceId><id>13</id></OccurenceId>
      <GraphicProperties><SurfaceAttributes><Color xsi:type="RGBAColorType" red="1" green="0" blue="0" alpha="1"/></SurfaceAttributes></GraphicProperties>
    </DefaultViewProperty>
    <DefaultViewProperty>
      <OccurenceId><id>14</id></OccurenceId>
      <GraphicProperties><GeneralAttributes visible="false"/></GraphicProperties>
    </DefaultViewProperty>
  </DefaultView>
  <Annotation3D id="90"/>
)";

}  // namespace

std::string DS3DXMLTest_Documents::Manifest(const std::string& root) {
  return "<?xml version=\"1.0\"?>\n<Manifest><Root>" + root + "</Root></Manifest>";
}

// The body goes in unescaped, so it must be well-formed XML with no declaration of its own;
// several sibling elements are fine. The xsi prefix that its xsi:type attributes use is declared
// here.
std::string DS3DXMLTest_Documents::Model(const std::string& body, const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Model_3dxml xmlns=\"http://www.3ds.com/xsd/3DXML\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "  <Header><SchemaVersion>" +
         version + "</SchemaVersion></Header>\n" + body + "\n</Model_3dxml>\n";
}

std::string DS3DXMLTest_Documents::Representation(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<XMLRepresentation xmlns=\"http://www.3ds.com/xsd/3DXML\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
         body + "\n</XMLRepresentation>\n";
}

std::string DS3DXMLTest_Documents::Bag(const std::string& members) {
  return "<Root xsi:type=\"BagRepType\">" + members + "</Root>";
}

std::string DS3DXMLTest_Documents::SurfaceAttributes(const Color& c) {
  return "<SurfaceAttributes><Color xsi:type=\"RGBAColorType\" red=\"" + Number(c[0]) + "\" green=\"" + Number(c[1]) +
         "\" blue=\"" + Number(c[2]) + "\" alpha=\"" + Number(c[3]) + "\"/></SurfaceAttributes>";
}

// Instance 3 ties material reference 2 to domain 4, and the domain names osmEntry as the entry
// with its rendering data. Id 2 is also the target of the bolt face's link, so renumbering it
// breaks that link.
std::string DS3DXMLTest_Documents::SteelMaterials(const std::string& osmEntry) {
  return Model(R"(
  <CATMaterialRef id="1" name="Steel">
    <CATMatReference id="2" name="Steel"/>
    <MaterialDomainInstance id="3" name="SteelRendering.1"><IsAggregatedBy>2</IsAggregatedBy><IsInstanceOf>4</IsInstanceOf></MaterialDomainInstance>
  </CATMaterialRef>
  <MaterialDomain id="4" name="SteelRendering" version="1" format="TECHREP" associatedFile="urn:3DXML:)" +
               osmEntry + R"("><V_MatDomain>Rendering</V_MatDomain></MaterialDomain>)");
}

std::string DS3DXMLTest_Documents::SteelRendering() {
  auto property = [](const char* name, const char* value) {
    return std::string("<Property Name=\"") + name + "\" Value=\"" + value + "\"/>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Osm><Feature Alias=\"RenderingFeature\" StartUp=\"RenderingFeature\">" +
         property("AmbientColor", "[0.1,0.2,0.3]") + property("DiffuseColor", "[0.4,0.5,0.6]") +
         property("SpecularColor", "[0.7,0.8,0.9]") + property("EmissiveColor", "[0,0.25,0.5]") +
         property("AmbientCoef", "0.25") + property("DiffuseCoef", "0.5") + property("SpecularCoef", "0.75") +
         property("EmissiveCoef", "1") + "</Feature></Osm>\n";
}

// Triangles are in the part's own coordinates, before instance placement, fans ahead of strips.
// Parts go by their ReferenceRep names, so the bolt is BoltRep, not Bolt. The hub gives 64; an
// unknown part or face gives an empty list.
std::vector<DS3DXMLTest_Documents::Triangle> DS3DXMLTest_Documents::BenchTriangles(const std::string& part, int face) {
  std::vector<Triangle> out;
  if (part == "Hub" && face == 0) {
    const HubGeometry hub;
    AddFan(hub.positions, hub.fan0, out);
    AddFan(hub.positions, hub.fan1, out);
    AddStrip(hub.positions, hub.strip, out);
  } else if (part == "Tyre" && (face == 0 || face == 1)) {
    const TyreGeometry tyre;
    AddList(tyre.positions, face == 0 ? tyre.tread : tyre.side, out);
  } else if (part == "BoltRep" && face == 0) {
    AddList(BoltCube, BoltTriangles, out);
  }
  return out;
}

std::string DS3DXMLTest_Documents::Indices(const std::vector<int>& indices) {
  std::string text;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i) text += ' ';
    text += std::to_string(indices[i]);
  }
  return text;
}

std::string DS3DXMLTest_Documents::PolygonalRep(const std::vector<Point>& positions, const std::vector<Face>& faces,
                                                const std::optional<Color>& colour, const std::string& extra) {
  std::string text = "<Rep xsi:type=\"PolygonalRepType\">";
  if (colour) text += SurfaceAttributes(*colour);
  text += "<Faces>";
  for (const Face& face : faces) {
    text += "<Face";
    if (!face.Triangles.empty()) text += " triangles=\"" + face.Triangles + "\"";
    if (!face.Strips.empty()) text += " strips=\"" + face.Strips + "\"";
    if (!face.Fans.empty()) text += " fans=\"" + face.Fans + "\"";
    text += ">";
    if (face.Colour || !face.Material.empty()) {
      std::string attributes = face.Colour ? SurfaceAttributes(*face.Colour) : "<SurfaceAttributes></SurfaceAttributes>";
      if (!face.Material.empty()) {
        // The material goes in just before the closing tag, after a colour if there is one; a face
        // with only a material gets the empty element above as its shell.
        attributes.insert(attributes.rfind("</SurfaceAttributes>"),
                          "<MaterialApplication><MaterialId id=\"" + face.Material + "\"/></MaterialApplication>");
      }
      text += attributes;
    }
    text += "</Face>";
  }
  text += "</Faces>" + extra + "<VertexBuffer><Positions>" + PositionsText(positions) +
          "\n</Positions></VertexBuffer></Rep>";
  return text;
}

std::vector<DS3DXMLTest_ZipWriter::Entry> DS3DXMLTest_Documents::Bench(bool stored, bool zip64) {
  // The nut's name in UTF-8, as an archive holds it.
  std::string structure = BenchStructure;
  // The 6 is the length of the escaped text. If BenchStructure lost it, find would return npos and
  // replace would throw std::out_of_range.
  structure.replace(structure.find("&#201;"), 6, "\xC3\x89");
  // Written by hand because PolygonalRep always writes a Faces element, and this representation
  // has edges only.
  const std::string lines =
      Representation(Bag("<Rep xsi:type=\"PolygonalRepType\"><Edges><Polyline vertices=\"0 0 0,1 0 0\"/></Edges>"
                         "<VertexBuffer><Positions>0 0 0,1 0 0</Positions></VertexBuffer></Rep>"));
  // Entry names must match the associatedFile and material links in the texts. Frame's 64 zero
  // bytes are built by count, since a string made from a plain literal ends at its first zero.
  std::vector<DS3DXMLTest_ZipWriter::Entry> entries = {
      {"Manifest.xml", Manifest()},
      {"Bench.3dxml", Model(structure)},
      {"Hub.3DRep", HubRep()},
      {"Tyre.3DRep", TyreRep()},
      {"Bolt.3DRep", BoltRep()},
      {"Lines.3DRep", lines},
      {"CATMaterialRef.3dxml", SteelMaterials()},
      {"Steel_Rendering.osm", SteelRendering()},
      {"Frame.3DRep", std::string("V5_CFV3") + std::string(64, '\0')},
      {"Thumbnail.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF"},
  };
  for (auto& entry : entries) {
    entry.Stored = stored;
    entry.Zip64 = zip64;
  }
  return entries;
}

}  // namespace ferrox::testing
