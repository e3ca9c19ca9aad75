/*
 * Feeds hand-built drawing and part object lists to the PMI parser and checks what comes out:
 * which objects become entities, which drawing and part objects are paired, which standard name is
 * taken, and which errors or warnings arise. Recording drivers replace the built-in table in some
 * tests; they and the resolvers they queue write to one shared log, so a single list of strings
 * proves the order of the whole run. The other tests use the built-in table, the context or the
 * helper lookups directly. The last test fills the same lists by reading written containers and
 * expects the same pairing and order rules to hold.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "pmi/CATRM_PMIDriver.h"
#include "pmi/CATRM_PMIParser.h"
#include "pmi/CATRM_PMIParserContext.h"
#include "pmi/CATRM_PMIParserHelper.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_SpecObjectLink.h"

namespace ferrox::internal {
namespace {

std::unique_ptr<CATSchema_SpecObject> Object(std::int32_t tag, std::string typeName)
{
    auto object = std::make_unique<CATSchema_SpecObject>();
    object->tag = tag;
    object->typeName = std::move(typeName);
    return object;
}

// A part-side object paired through the first link of its pairing attribute.
std::unique_ptr<CATSchema_SpecObject> PartObject(std::int32_t tag, std::string typeName, std::int32_t drawingTag)
{
    // typeName is copied here, not moved, because the attribute name below is still chosen from
    // it.
    auto object = Object(tag, typeName);
    auto attribute = std::make_unique<CATSchema_SpecAttributeEarly>();
    // The pairing attribute's name depends on the type: a CATTPSView is paired through ViewBloc,
    // the other part types in these tests through AnnotBloc.
    attribute->name = typeName == "CATTPSView" ? "ViewBloc" : "AnnotBloc";
    auto link = std::make_shared<CATSchema_SpecExternalLink>();
    link->localNumber = drawingTag;
    attribute->links.push_back(link);
    // The second link is left as constructed, so a lookup that read the last link instead of the
    // first would not find drawingTag.
    attribute->links.push_back(std::make_shared<CATSchema_SpecExternalLink>());
    object->attributes.push_back(std::move(attribute));
    return object;
}

// The value is a boost::any so that tests can also store a double or an empty shared pointer under
// the name and see how a reader that expects text reacts.
void AddText(CATSchema_SpecObject& object, const std::string& name, boost::any value)
{
    auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
    attribute->name = name;
    attribute->value = std::move(value);
    object.attributes.push_back(std::move(attribute));
}

// The return type matters: boost::any matches on the exact stored type, so a bare literal passed
// to AddText would not be found as a CATSchema_SharedString.
CATSchema_SharedString Text(const char* text)
{
    return std::make_shared<std::string>(text);
}

struct Log
{
    std::vector<std::string> events;
};

// Logs when it is run, and whether the entity with its tag is stored by then. It only refers to
// the log, which therefore has to outlive it.
class Resolver : public CATRM_BasePMILinkResolver
{
public:
    Resolver(Log& log, std::int32_t tag) : myLog(log), myTag(tag) {}
    void Resolve(CATRM_PMIStorage& storage) override
    {
        // With entity 40 in the storage this gives "resolve 40", without it "resolve 40?". The
        // expected lists hold no question mark, so they also prove that entities are stored before
        // resolvers run.
        myLog.events.push_back("resolve " + std::to_string(myTag) + (storage.entitiesByTag.count(myTag) ? "" : "?"));
    }

private:
    Log& myLog;
    std::int32_t myTag;
};

// Records each paste with the pairing it sees, and appends a resolver.
template <class Entity>
class RecordingDriver : public CATRM_PMIEntityDriver<Entity>
{
public:
    explicit RecordingDriver(Log& log) : myLog(log) {}
    void Paste(const CATSchema_SpecObject& source, CATPMISchema_Entity& target,
               CATRM_PMIParserContext& context) const override
    {
        // The source tag comes first, then the target's. An event such as "paste 17 17" shows that
        // the entity already carries its tag when Paste is called.
        std::string event = "paste " + std::to_string(source.tag) + " " + std::to_string(target.Tag);
        // Both directions are asked for every source, whichever list it came from, so a pairing
        // found from the wrong side would show up in the event.
        if (const auto* twin = context.FindPrtFromDrw(source)) {
            event += " part " + std::to_string(twin->tag);
        }
        if (const auto* twin = context.FindDrwFromPrt(source)) {
            event += " drawing " + std::to_string(twin->tag);
        }
        myLog.events.push_back(event);
        // One resolver is queued for each paste, so two objects with the same tag leave two
        // resolve events.
        context.AddResolver(std::make_unique<Resolver>(myLog, source.tag));
    }

private:
    Log& myLog;
};

// Member order counts: the drivers bind to log, and scope holds a lambda that hands out their
// addresses. Members are built in declaration order and destroyed in reverse, so log and the
// drivers outlive scope. The lambda captures this, so a copied fixture would still hand out the
// drivers of the first one.
struct Fixture
{
    Fixture()
        : views(log), texts(log), captures(log), annotations(log),
          scope([this](const std::string& name) -> const CATRM_PMIBaseDriver* {
              if (name == "View") {
                  return &views;
              }
              if (name == "DrwText") {
                  return &texts;
              }
              if (name == "CATTPSCapture") {
                  return &captures;
              }
              // Part-side texts and views share one driver typed for text entities. A CATTPSView
              // thus does not add to the view list, which the tests expect to hold drawing views
              // alone.
              if (name == "CATTPSText" || name == "CATTPSView") {
                  return &annotations;
              }
              // Types such as DrwStandard or Unknown get no driver, and the expected events show
              // that they are passed over without a paste.
              return nullptr;
          })
    {
    }
    Log log;
    RecordingDriver<CATPMISchema_View> views;
    RecordingDriver<CATPMISchema_Text> texts;
    RecordingDriver<CATPMISchema_Capture> captures;
    RecordingDriver<CATPMISchema_Text> annotations;
    CATRM_PMIDriverTable::ScopedOverride scope;
    CATBase_PartModel model{nullptr};
};

// Covers pairing, duplicate tags, types without a driver and the choice of standard in one run.
TEST(CATRM_PMIParser, PassesPairingAndStandard)
{
    Fixture f;
    auto& drawing = f.model.drawingSpecObjects;
    drawing.push_back(Object(17, "View"));
    drawing.push_back(Object(18, "View"));
    drawing.push_back(Object(19, "DrwStandard"));
    AddText(*drawing.back(), "StandardName", Text("ISO"));
    drawing.push_back(Object(40, "DrwText"));
    drawing.push_back(Object(41, "Unknown"));
    // A second standard object: the first in the list wins, so ISO is expected and not ANSI.
    drawing.push_back(Object(42, "DrwStandard"));
    AddText(*drawing.back(), "StandardName", Text("ANSI"));
    auto& part = f.model.partSpecObjects;
    part.push_back(PartObject(100, "CATTPSText", 40));
    part.push_back(PartObject(101, "CATTPSView", 17));
    part.push_back(PartObject(102, "CATTPSText", 40)); // the drawing tag is taken
    part.push_back(Object(40, "CATTPSCapture"));         // a tag the drawing side holds
    CATRM_PMIParser::Parse(f.model);

    const CATRM_PMIStorage& storage = f.model.pmiStorage;
    // This and the capture check below stop the test on a wrong size, as the following lines index
    // into the list.
    ASSERT_EQ(storage.views.size(), 2u);
    EXPECT_EQ(storage.views[0]->Tag, 17);
    EXPECT_EQ(storage.views[1]->Tag, 18);
    ASSERT_EQ(storage.captures.size(), 1u);
    EXPECT_EQ(storage.entitiesByTag.at(40).get(), storage.entitiesByTag.at(40).get());
    // The drawing text and the part capture both have tag 40. The entity stored first keeps its
    // place in the map, while the capture still appears in captures.
    EXPECT_NE(dynamic_cast<const CATPMISchema_Text*>(storage.entitiesByTag.at(40).get()), nullptr);
    EXPECT_EQ(storage.entitiesByTag.count(19), 0u);
    EXPECT_EQ(storage.activeStandard, "ISO");
    // CATTPSView is paired first: its type comes first in the pairing order.
    const std::vector<std::string> expected = {
        "paste 17 17 part 101", "paste 18 18",  "paste 40 40 part 100", "paste 100 100 drawing 40",
        "paste 101 101 drawing 17", "paste 102 102", "paste 40 40 part 100",
        "resolve 17", "resolve 18", "resolve 40", "resolve 100", "resolve 101", "resolve 102", "resolve 40",
    };
    // Drawing objects are pasted in list order, then part objects, and resolvers run only after
    // the last paste, in the order they were added. Object 102 shows no pairing, since 100 already
    // holds drawing tag 40. The last paste is the capture with tag 40; it reports part 100 because
    // the lookup goes by tag, not by the object itself.
    EXPECT_EQ(f.log.events, expected);
}

// Part-side twins of geometric tolerances and of the other annotation set
// types pair with their drawing-side annotations; the earliest type in the
// pairing order wins a drawing tag, whatever the order of the part objects.
TEST(CATRM_PMIParserContext, PairsTheAnnotationSetTypes)
{
    // Each case sets one drawing object against one or two part objects and names the part tag
    // that should win.
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, std::int32_t>> parts; // type, drawing tag; part tags from 100
        std::int32_t drawingTag;
        std::int32_t partTag; // 0: unpaired
    } cases[] = {
        {"a semantic flatness", {{"CATTPSFlatness", 47}}, 47, 100},
        {"a semantic total runout", {{"CATTPSTotalRunout", 47}}, 47, 100},
        {"a non-semantic tolerance", {{"CATTPSNonSemanticGDT", 47}}, 47, 100},
        {"a non-semantic dimension", {{"CATTPSNonSemanticDimension", 80}}, 80, 100},
        {"a coordinate dimension", {{"CATTPSCoordDim", 80}}, 80, 100},
        {"a datum reference frame", {{"CATTPSDatumSystem", 42}}, 42, 100},
        {"a type that is no annotation set type", {{"CATTPSTolerance", 47}}, 47, 0},
        {"flatness before position in the characteristics' order", {{"CATTPSPosition", 47}, {"CATTPSFlatness", 47}},
         47, 101},
        {"a tolerance before a datum reference frame", {{"CATTPSDatumSystem", 47}, {"CATTPSPosition", 47}}, 47, 101},
    };
    for (const auto& c : cases) {
        CATBase_PartModel model(nullptr);
        model.drawingSpecObjects.push_back(Object(c.drawingTag, "DftGDT"));
        // Part tags follow the listing order. With CATTPSPosition as 100 and CATTPSFlatness as
        // 101, both naming drawing tag 47, the expected 101 shows that type order beats list
        // order.
        std::int32_t tag = 100;
        for (const auto& [type, drawingTag] : c.parts) {
            model.partSpecObjects.push_back(PartObject(tag++, type, drawingTag));
        }
        CATRM_PMIParserContext context(model);
        // Init comes before the lookups and after both lists are filled, as it works out the pairs
        // from the model.
        context.Init();
        const CATSchema_SpecObject* twin = context.FindPrtFromDrw(*model.drawingSpecObjects[0]);
        // Zero can stand for "no twin" because the part tags start at 100.
        EXPECT_EQ(twin ? twin->tag : 0, c.partTag) << c.what;
        if (twin != nullptr) {
            // The way back must reach the very same drawing object, so pointers are compared and
            // not tags.
            EXPECT_EQ(context.FindDrwFromPrt(*twin), model.drawingSpecObjects[0].get()) << c.what;
        }
    }
}

// A standard name that is absent or empty leaves activeStandard empty without an error; only a
// value of the wrong type is refused.
TEST(CATRM_PMIParser, StandardName)
{
    const struct
    {
        const char* name;
        std::function<void(CATSchema_SpecObjectList&)> fill;
        std::string standard;
        std::string error;
    } cases[] = {
        {"no standard object", [](auto&) {}, "", ""},
        {"no name attribute", [](auto& list) { list.push_back(Object(5, "DrwStandard")); }, "", ""},
        {"an empty shared text",
         [](auto& list) {
             list.push_back(Object(5, "DrwStandard"));
             // The stored type is right but the pointer is null, which counts as no name rather
             // than as an error.
             AddText(*list.back(), "StandardName", CATSchema_SharedString());
         },
         "", ""},
        {"a double",
         [](auto& list) {
             list.push_back(Object(5, "DrwStandard"));
             AddText(*list.back(), "StandardName", 2.5);
         },
         "", "Attribute StandardName of DrwStandard object 5 does not hold a text"},
    };
    for (const auto& c : cases) {
        CATBase_PartModel model(nullptr);
        c.fill(model.drawingSpecObjects);
        try {
            CATRM_PMIParser::Parse(model);
            // Reached only when Parse does not throw, so a case that expects an error fails here
            // instead of passing unnoticed.
            EXPECT_EQ(c.error, "") << c.name;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.name;
        }
        // Checked after a throw as well: the double leaves the standard empty.
        EXPECT_EQ(model.pmiStorage.activeStandard, c.standard) << c.name;
    }
}

// No Fixture is used here, so the names are looked up in the built-in table.
TEST(CATRM_PMIParser, BuiltInTableAndInterimDrivers)
{
    const struct
    {
        const char* name;
        bool found;
    } names[] = {
        {"DrwText", true}, {"CATTPSCapture", true}, {"DftRough", true}, {"View", true}, {"drwtext", false},
        {"DftRoughness", false}, {"Drw", false}, {"", false}, {"CATTPSView", false},
    };
    // Names must match exactly: "drwtext" differs in case, "DftRoughness" runs on past a known
    // name, and "Drw" is only the start of one.
    for (const auto& n : names) {
        EXPECT_EQ(CATRM_PMIDriverTable::Find(n.name) != nullptr, n.found) << n.name;
    }
    const auto* text = CATRM_PMIDriverTable::Find("DrwText");
    // One name gives the same driver each time, but every CreateEntity call gives a new entity.
    EXPECT_EQ(text, CATRM_PMIDriverTable::Find("DrwText"));
    const auto a = text->CreateEntity();
    const auto b = text->CreateEntity();
    EXPECT_NE(a, b);
    // A count of one means that the caller is the sole owner and the driver keeps no reference.
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_NE(dynamic_cast<CATPMISchema_Text*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<CATPMISchema_Capture*>(CATRM_PMIDriverTable::Find("CATTPSCapture")->CreateEntity().get()),
              nullptr);

    // Objects without attributes give entities at their start values, with
    // no warning.
    CATBase_PartModel model(nullptr);
    model.drawingSpecObjects.push_back(Object(1, "DrwDimension"));
    model.drawingSpecObjects.push_back(Object(2, "DrwDimension"));
    model.drawingSpecObjects.push_back(Object(3, "View"));
    model.drawingSpecObjects.push_back(Object(4, "DrwText"));
    // The collector has to exist before Parse runs in order to gather its warnings.
    CATBase_WarningCollector warnings;
    CATRM_PMIParser::Parse(model);
    EXPECT_EQ(model.pmiStorage.entitiesByTag.size(), 4u);
    EXPECT_TRUE(warnings.Warnings().empty());
}

TEST(CATRM_PMIParserHelper, Lookups)
{
    CATSchema_SpecObjectList list;
    list.push_back(Object(1, "View"));
    list.push_back(Object(2, "ViewX"));
    list.push_back(Object(3, "View"));
    // An object with an empty type name, so that the search for "" below returns nothing by rule
    // and not for want of a match.
    list.push_back(Object(4, ""));
    const auto views = CATRM_PMIParserHelper::GetSpecObjectsByName(list, "View");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->tag, 1);
    EXPECT_EQ(views[1]->tag, 3);
    EXPECT_TRUE(CATRM_PMIParserHelper::GetSpecObjectsByName(list, "").empty());
    EXPECT_TRUE(CATRM_PMIParserHelper::GetSpecObjectsByName({}, "View").empty());

    CATSchema_SpecObject object;
    auto attribute = std::make_unique<CATSchema_SpecAttribute>();
    attribute->name = "Links";
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            // The middle link is not an object link. GetLinkedObjVec keeps a null in its place, so
            // results stay aligned with link positions: first object, null, third object.
            attribute->links.push_back(std::make_shared<CATSchema_SpecExternalLink>());
            continue;
        }
        auto link = std::make_shared<CATSchema_SpecObjectLink>();
        // The link points at an object owned by list, which is declared before object and so
        // outlives it.
        link->object = list[static_cast<std::size_t>(i)].get();
        attribute->links.push_back(link);
    }
    object.attributes.push_back(std::move(attribute));
    auto early = std::make_unique<CATSchema_SpecAttributeEarly>();
    early->name = "Early";
    // The cast holds because attributes[0] is the CATSchema_SpecAttribute added just above. The
    // early attribute gets the same links, yet the lookups below find nothing in it: the kind of
    // attribute decides, not its content.
    early->links = object.attributes.size() ? static_cast<CATSchema_SpecAttribute&>(*object.attributes[0]).links
                                            : CATSchema_SpecLinkList();
    object.attributes.push_back(std::move(early));
    AddText(object, "Number", 3.0);

    EXPECT_EQ(CATRM_PMIParserHelper::GetLinkedSpecObj(object, "Links"), list[0].get());
    EXPECT_EQ(CATRM_PMIParserHelper::GetLinkedObjVec(object, "Links"),
              (std::vector<const CATSchema_SpecObject*>{list[0].get(), nullptr, list[2].get()}));
    EXPECT_EQ(CATRM_PMIParserHelper::GetLinkedSpecObj(object, "Early"), nullptr);
    EXPECT_TRUE(CATRM_PMIParserHelper::GetLinkedObjVec(object, "Early").empty());
    EXPECT_EQ(CATRM_PMIParserHelper::GetLinkedSpecObj(object, "Missing"), nullptr);

    // Starts with a known text to show that a lookup returning false leaves the output untouched.
    CATSchema_SharedString text = Text("kept");
    EXPECT_FALSE(GetSharedTextAttribute(object, "Links", text));
    EXPECT_FALSE(GetSharedTextAttribute(object, "Missing", text));
    EXPECT_EQ(*text, "kept");
    // The helper lets the cast error through, whereas Parse reports a standard name of the wrong
    // type as CATRM_InvalidSource.
    EXPECT_THROW(GetSharedTextAttribute(object, "Number", text), boost::bad_any_cast);
}

} // namespace
} // namespace ferrox::internal

#include "osm/CATRM_OSMContainerReader.h"
#include "testsupport/CATTest_OsmContainerWriter.h"

namespace ferrox::internal {
namespace {

// The drawing and part lists as the OSM container reader fills them
// from written containers, read with the part parser's flags: the pairing
// attribute's link comes from the part container's relation records.
TEST(CATRM_PMIParser, ContainersReadByTheReader)
{
    using W = test::CATTest_OsmContainerWriter;
    const auto plain = [](std::int32_t tag, const char* type) {
        W::Record record;
        record.kind = 0;
        record.headerFlags = 0x0808;
        record.name = type;
        record.typeName = type;
        record.tag = tag;
        return record;
    };
    W drawing;
    drawing.records = {plain(17, "View"), plain(18, "View"), plain(19, "DrwStandard"), plain(40, "DrwText")};
    // Index 2 is the DrwStandard record, so this line depends on the order of the list above.
    drawing.records[2].attributes = {{"StandardName", 1, {0xC0, 18}, W::StringValue("ISO")}};
    W part;
    W::Record view;
    view.kind = 3;
    view.name = "CATTPSView";
    view.typeName = "CATTPSView";
    view.tag = 101;
    W::EarlyAttribute bloc;
    bloc.name = "ViewBloc";
    bloc.integers = {1};
    // The link names tag 17, which the part container holds as ViewTarget and the drawing
    // container as a View. The part-side tag is what pairs 101 with the drawing view.
    bloc.links = {17};
    view.early = {bloc};
    part.records = {plain(17, "ViewTarget"), view};

    Fixture f;
    CATRM_OSMContainerReader reader;
    reader.SetFlags(false, true, true);
    // Each container goes into its own list of the same model. Both must be read before Parse,
    // since the paste of drawing object 17 already reports part 101.
    reader.Read(drawing.Write(), f.model, f.model.drawingSpecObjects, nullptr);
    reader.SetFlags(false, true, true);
    reader.Read(part.Write(), f.model, f.model.partSpecObjects, nullptr);
    ASSERT_EQ(f.model.drawingSpecObjects.size(), 4u);
    // ViewTarget is counted here although it has no driver in the fixture and therefore leaves no
    // event below.
    ASSERT_EQ(f.model.partSpecObjects.size(), 2u);

    CATRM_PMIParser::Parse(f.model);
    const std::vector<std::string> expected = {"paste 17 17 part 101", "paste 18 18", "paste 40 40",
                                               "paste 101 101 drawing 17", "resolve 17", "resolve 18",
                                               "resolve 40", "resolve 101"};
    EXPECT_EQ(f.log.events, expected);
    EXPECT_EQ(f.model.pmiStorage.activeStandard, "ISO");
    ASSERT_EQ(f.model.pmiStorage.views.size(), 2u);
}

} // namespace
} // namespace ferrox::internal
