// The PMI model: elements with their plane and components, PMI data, saved
// views and PMI tables fed by providers, attached to parts and fed by the
// import's last step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_PMIData.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_ReaderHelper.h"

namespace ferrox_pmi_model_test {

using namespace ferrox;

// Feeds PMI tables from a provider and checks what comes back out of them. PartPMI draws three
// annotations and a view when a table asks for content, and Lines turns an element's components
// back into text, so the first test can compare drawn and read components as strings. The tests
// keep their own handle to the provider, because its counter shows how often the table really
// asked and its switch makes feeding fail. The last test uses no provider: it hands bad values
// straight to elements, data and tables and compares the exception texts.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Writes each component as one line, as a writer walking the element reads it.
class Lines : public ModelData_PMIGraphicalElement::ComponentVisitor {
public:
  void operator()(const ModelData_PMIGraphicalElement::Polyline& polyline) override {
    std::string line = "polyline";
    for (const ModelData_Point& point : polyline.points) line += " " + Point(point);
    lines.push_back(line);
  }
  void operator()(const ModelData_PMIGraphicalElement::Arc& arc) override {
    // A filled arc reads "disc" and an open one "arc", so the flag is compared along with the
    // numbers. The angles are in radians: a full circle fed as 0 to 2 * M_PI reads "0..6.28319".
    lines.push_back(std::string(arc.filled ? "disc " : "arc ") + Point(arc.centre) + " r" + Number(arc.radius) + " " +
                    Number(arc.startAngle) + ".." + Number(arc.endAngle));
  }
  void operator()(const ModelData_PMIGraphicalElement::Triangle& triangle) override {
    lines.push_back("triangle " + Point(triangle.corners[0]) + " " + Point(triangle.corners[1]) + " " +
                    Point(triangle.corners[2]));
  }
  void operator()(const ModelData_PMIGraphicalElement::Text& text) override {
    lines.push_back("text '" + text.text.ToUTF8().String() + "' " + Point(text.position) + " h" + Number(text.height));
  }
  void operator()(const ModelData_PMIGraphicalElement::Symbol& symbol) override {
    lines.push_back("symbol " + std::to_string(symbol.code) + " " + Point(symbol.position) + " h" +
                    Number(symbol.height));
  }

  static std::string Number(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 3.5 reads "3.5" and -5.0 reads
    // "-5". The longest results, such as -1.23457e-308, fit well within the 32 characters.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  static std::string Point(const ModelData_Point& point) {
    return "(" + Number(point.X()) + "," + Number(point.Y()) + "," + Number(point.Z()) + ")";
  }

  std::vector<std::string> lines;
};

// The plane lies at y = -5 with its normal along -Y. Every component fed below has y = -5 too, so
// the drawings lie in the plane that their element names.
ModelData_PMIPlane FrontPlane() {
  return ModelData_PMIPlane(ModelData_Plane(ModelData_Axis3Placement(
      ModelData_Point(0, -5, 0), ModelData_Direction(0, -1, 0), ModelData_Direction(1, 0, 0))));
}

// A text, a dimension and a tolerance frame of a part, with their planes and
// a saved view showing two of them.
class PartPMI : public ModelData_PMITable::Provider {
public:
  void Feed(ModelData_PMITable& table) const override {
    // Counted before the failure check, so failed attempts count as well; the failing-feed test
    // relies on this for its 1, 2, 3.
    ++fed;
    // Thrown before anything is added, so a failed attempt leaves no partial content behind that a
    // later successful one would double.
    if (fail) throw std::runtime_error("annotation views unreadable");
    const ModelData_PMIPlane plane = FrontPlane();

    ModelData_PMIGraphicalElement note = ModelData_PMIGraphicalElement::Create();
    note.SetPlane(plane);
    note.AddText("BREAK EDGES", ModelData_Point(0, -5, 40), 3.5);
    // The order of the Add calls is what Entries() gives back, so each plane has to go in ahead of
    // the data drawn in it.
    table.AddPlane(plane);
    // No type is set here, and the test expects ModelData_PMIT_Text for this data.
    ModelData_PMIData text(note);
    text.SetName("Text.1");
    table.Add(text);

    ModelData_PMIGraphicalElement length = ModelData_PMIGraphicalElement::Create();
    length.SetPlane(plane);
    length.AddPolyline({ModelData_Point(0, -5, 0), ModelData_Point(0, -5, 25)});
    length.AddPolyline({ModelData_Point(40, -5, 0), ModelData_Point(40, -5, 25)});
    length.AddPolyline({ModelData_Point(0, -5, 22), ModelData_Point(40, -5, 22)});
    // An arrow head with its tip on the left end of the dimension line, 3 long and 2 wide (z from
    // 21 to 23).
    length.AddTriangle(ModelData_Point(0, -5, 22), ModelData_Point(3, -5, 23), ModelData_Point(3, -5, 21));
    length.AddText("40", ModelData_Point(17, -5, 23), 3.5);
    // The same plane value is added again for each element. The table does not merge duplicates:
    // the test counts three planes.
    table.AddPlane(plane);
    ModelData_PMIData dimension(length);
    dimension.SetType(ModelData_PMIT_Dimension);
    dimension.SetName("Linear Size.1");
    table.Add(dimension);

    ModelData_PMIGraphicalElement frame = ModelData_PMIGraphicalElement::Create();
    frame.SetPlane(plane);
    // The first point is repeated at the end to close the 20 by 6 rectangle; all five points are
    // expected back.
    frame.AddPolyline({ModelData_Point(50, -5, 0), ModelData_Point(70, -5, 0), ModelData_Point(70, -5, 6),
                       ModelData_Point(50, -5, 6), ModelData_Point(50, -5, 0)});
    frame.AddSymbol(ModelData_PMISymbolComponentImpl::Flatness, ModelData_Point(51, -5, 1), 3.5);
    frame.AddText("0.05", ModelData_Point(58, -5, 1), 3.5);
    frame.AddArc(ModelData_Point(70, -5, 3), 1, 0, 2 * M_PI, true);
    table.AddPlane(plane);
    ModelData_PMIData tolerance(frame);
    tolerance.SetType(ModelData_PMIT_GeometricTolerance);
    tolerance.SetName("Flatness.1");
    table.Add(tolerance);

    ModelData_PMISavedView view(
        ModelData_PMICamera(ModelData_Point(20, -100, 10), ModelData_Point(20, 0, 10), ModelData_Direction(0, 0, 1)),
        "Front");
    // The view refers to the element already held by the dimension, which is why the test can find
    // it again with == among the table's data.
    view.AddGraphicalElement(dimension.GraphicalElement());
    view.AddGraphicalElement(ModelData_PMIData().GraphicalElement());  // a capture's entity that drew nothing
    view.AddGraphicalElement(tolerance.GraphicalElement());
    table.AddView(view);
  }
  // Mutable because Feed is const and still has to count.
  mutable int fed = 0;
  bool fail = false;
};

TEST(FerroxPMIModel, APartsPMIIsFedOnceAndWalkedAsAWriterReadsIt) {
  ModelData_Part part = ModelData_Part::Create("Bracket");
  ModelData_PMITable table = ModelData_PMITable::Create();
  boost::intrusive_ptr<PartPMI> provider(new PartPMI());
  table.AddProvider(provider);
  part.AddPMI(table);
  ASSERT_EQ(part.PMI().size(), 1u);
  EXPECT_EQ(provider->fed, 0);  // attaching does not feed

  // The first access to the content is what triggers the feed; the calls to Data() and Views()
  // further down reuse the result, so the counter stays at 1.
  const std::vector<ModelData_PMITable::Entry> entries = table.Entries();
  EXPECT_EQ(provider->fed, 1);
  std::string order;
  // The entry's variant index picks the letter: 0 is data (D), 1 a plane (P), 2 a saved view (V).
  // Reordering the variant's alternatives would change this string.
  for (const ModelData_PMITable::Entry& entry : entries) order += "DPV"[entry.index()];
  EXPECT_EQ(order, "PDPDPDV");  // each plane before its element, the view last
  table.Data();
  table.Views();
  EXPECT_EQ(provider->fed, 1);

  const std::vector<ModelData_PMIData> data = table.Data();
  ASSERT_EQ(data.size(), 3u);
  const struct {
    const char* name;
    ModelData_PMIType type;
    std::vector<std::string> lines;
  } expected[] = {
      {"Text.1", ModelData_PMIT_Text, {"text 'BREAK EDGES' (0,-5,40) h3.5"}},
      {"Linear Size.1",
       ModelData_PMIT_Dimension,
       {"polyline (0,-5,0) (0,-5,25)", "polyline (40,-5,0) (40,-5,25)", "polyline (0,-5,22) (40,-5,22)",
        "triangle (0,-5,22) (3,-5,23) (3,-5,21)", "text '40' (17,-5,23) h3.5"}},
      {"Flatness.1",
       ModelData_PMIT_GeometricTolerance,
       {"polyline (50,-5,0) (70,-5,0) (70,-5,6) (50,-5,6) (50,-5,0)", "symbol 11 (51,-5,1) h3.5",
        "text '0.05' (58,-5,1) h3.5", "disc (70,-5,3) r1 0..6.28319"}},
  };
  // Indexing expected[] by i is sound only because the size was asserted to be 3 above; the rows
  // stand in feeding order.
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(data[i].Name().ToUTF8().String(), expected[i].name);
    EXPECT_EQ(data[i].Type(), expected[i].type);
    EXPECT_FALSE(data[i].IsEmpty());
    Lines lines;
    // Accept calls the visitor once per component in the order they were added, across all kinds,
    // so the lines compare as one list.
    data[i].GraphicalElement().Accept(lines);
    EXPECT_EQ(lines.lines, expected[i].lines);
    const ModelData_Axis3Placement placement = data[i].GraphicalElement().Plane().Placement();
    EXPECT_NEAR(placement.Axis().Y(), -1.0, 1e-15);
    EXPECT_NEAR(placement.Location().Y(), -5.0, 1e-15);
  }

  const std::vector<ModelData_PMISavedView> views = table.Views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].Name().ToUTF8().String(), "Front");
  EXPECT_EQ(views[0].Camera().FirstPoint().Y(), -100.0);
  EXPECT_EQ(views[0].Camera().Direction().Z(), 1.0);
  const std::vector<ModelData_PMIGraphicalElement> shown = views[0].GraphicalElements();
  ASSERT_EQ(shown.size(), 2u);  // the empty element is left out
  // The text is in no view, so the view's first element is the one of data[1], not data[0].
  EXPECT_TRUE(shown[0] == data[1].GraphicalElement());
  EXPECT_TRUE(shown[1] == data[2].GraphicalElement());

  // Checked casts between the PMI classes.
  EXPECT_EQ(ModelData_PMIData(data[0]).TypeId(), ModelData_TI_PMIData);
  // A cast to a class the object is not of gives a null handle instead of throwing.
  EXPECT_TRUE(ModelData_PMIPlane(data[0]).IsNull());
  EXPECT_TRUE(ModelData_PMITable(views[0]).IsNull());
  // Going through the base reference selects the checked conversion; passing the table itself
  // would merely copy it.
  EXPECT_EQ(ModelData_PMITable(static_cast<const ModelData_BaseObject&>(table)).TypeId(), ModelData_TI_PMITable);
}

TEST(FerroxPMIModel, AFailingFeedIsLoggedAndCostsThePartNoGeometry) {
  ModelData_Model model("m");
  ModelData_Part part = ModelData_Part::Create("Bracket");
  ModelData_PMITable table = ModelData_PMITable::Create();
  boost::intrusive_ptr<PartPMI> provider(new PartPMI());
  provider->fail = true;
  table.AddProvider(provider);
  part.AddPMI(table);
  // The part has to be reachable from a root, since the import's last step gets to the table
  // through the model.
  model.AddRoot(part);

  // With false the content is read now, not delayed. The provider's exception must not leave this
  // call, or the test would end here.
  ModelG_ReaderHelper::FinalizeImport(model, false);  // logs and goes on
  EXPECT_EQ(provider->fed, 1);
  // A failure does not mark the table as fed, and a direct access passes the provider's exception
  // on to the caller.
  EXPECT_THROW(table.Data(), std::runtime_error);  // the next access tries again
  EXPECT_EQ(provider->fed, 2);
  provider->fail = false;
  // Exactly three data: the two failed attempts added nothing.
  EXPECT_EQ(table.Data().size(), 3u);
  EXPECT_EQ(provider->fed, 3);
}

TEST(FerroxPMIModel, BadValuesAreRefusedWithAClearText) {
  ModelData_PMIGraphicalElement element = ModelData_PMIGraphicalElement::Create();
  ModelData_PMITable table = ModelData_PMITable::Create();
  const ModelData_Point origin;
  // The calls capture by reference and share one element and one table, so a value kept by any
  // refused call would show up in the check after the loop.
  const struct {
    const char* name;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"one-point polyline", [&] { element.AddPolyline({origin}); }, "a PMI polyline needs at least two points"},
      {"NaN polyline point", [&] { element.AddPolyline({origin, ModelData_Point(NaN, 0, 0)}); },
       "a PMI polyline point is not a finite number"},
      {"negative radius", [&] { element.AddArc(origin, -1, 0, 1, false); },
       "a PMI arc radius is not a finite number of zero or more"},
      {"infinite angle", [&] { element.AddArc(origin, 1, 0, HUGE_VAL, false); }, "a PMI arc angle is not a finite number"},
      {"NaN text height", [&] { element.AddText("A", origin, NaN); },
       "a PMI text height is not a finite number of zero or more"},
      {"negative symbol code", [&] { element.AddSymbol(ModelData_PMISymbolComponentImpl::SymbolType(-1), origin, 1); },
       "a PMI symbol code is negative"},
      {"triangle corner", [&] { element.AddTriangle(origin, origin, ModelData_Point(0, HUGE_VAL, 0)); },
       "a PMI triangle corner is not a finite number"},
      {"data without element", [&] { ModelData_PMIData data{ModelData_PMIGraphicalElement()}; },
       "a PMI data needs a graphical element"},
      {"empty data into a table", [&] { table.Add(ModelData_PMIData()); },
       "an empty PMI data cannot be added to a PMI table"},
      {"empty plane into a table", [&] { table.AddPlane(ModelData_PMIPlane()); },
       "an empty PMI plane cannot be added to a PMI table"},
      {"empty view into a table", [&] { table.AddView(ModelData_PMISavedView()); },
       "an empty PMI saved view cannot be added to a PMI table"},
      {"empty table", [&] { ModelData_PMITable().Data(); }, "an empty PMI table cannot be used"},
      {"empty element", [&] { ModelData_PMIGraphicalElement().AddText("A", origin, 1); },
       "an empty PMI graphical element cannot be used"},
  };
  // Catching Base_Exception alone also checks the type: any other exception escapes the loop and
  // fails the test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const Base_Exception& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
  }
  // This covers the polyline with a good first point and a NaN second one: it is refused whole,
  // not cut short.
  EXPECT_TRUE(element.IsEmpty());  // nothing refused was kept
  // Zero radius and equal angles pass because the limit is "zero or more". The element is no
  // longer empty after this and serves the datum below.
  element.AddArc(origin, 0, 0, 0, false);  // degenerate but sound
  EXPECT_FALSE(element.IsEmpty());

  // An empty PMI data: nothing to show, and its setters are no-ops.
  ModelData_PMIData empty;
  EXPECT_TRUE(empty.IsEmpty());
  // With no element behind it, the data has nowhere to keep a type or name; the calls must simply
  // return.
  empty.SetType(ModelData_PMIT_Datum);
  empty.SetName("ignored");
  EXPECT_TRUE(empty.GraphicalElement().IsNull());
  ModelData_PMIData datum(element);
  datum.SetType(ModelData_PMIType(42));  // types beyond the named ones are kept
  EXPECT_EQ(datum.Type(), 42);
}

}  // namespace ferrox_pmi_model_test
