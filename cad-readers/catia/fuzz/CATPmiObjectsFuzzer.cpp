/*
 * Turns one fuzzer input into a graph of specification objects in memory, then runs the PMI pass
 * and three property drivers over it. A single byte cursor feeds all the choices, so one extra
 * read shifts the meaning of the bytes after it. Objects and attributes are built first, with link
 * targets noted only as numbers; a second pass makes the links once the whole set of objects is
 * known. The model owns the objects, while a side list of raw pointers keeps them in creation
 * order for linking and for the drivers.
 */
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_PropertyEntityDrivers.h"
#include "pmi/CATRM_PMIParser.h"
#include "pmi/CATRM_PMIScrambledNames.h"
#include "schema/CATSchema_SpecObjectLink.h"

// The bytes decode straight into up to 64 specification objects of the
// drawing and part lists: type names from the PMI types, their part-side
// twins and random text; attributes named as the drivers read them, with
// values of random types, early lists of random lengths and links among the
// objects; named properties. Then the PMI pass and the property drivers run
// over them.
namespace {

using namespace ferrox::internal;

const char* const TypeNames[] = {
    "CATTPSCapture", "DftDatumFeature", "DftDatumTarget", "DftGDT",       "DftRough",      "DrwDatumFeature",
    "DrwDatumTarget", "DrwDimension",   "DrwLeader",      "DrwText",      "View",          "CATTPSView",
    "CATTPSDimension", "CATTPSBasicDim", "CATTPSDatum",   "CATTPSTarget", "CATTPSRoughness", "CATTPSText",
    "DrwStandard",    "Volume",         "Mass",           "WetArea",      "Density",       "ASMPRODUCT",
    "CATTPSFlatness", "CATTPSNonSemanticGDT", "CATTPSDatumSystem",
};

const char* const AttributeNames[] = {
    "AnnotBloc",  "ViewBloc",       "AnnPositionX",     "AnnPositionY",      "AnnAngle",     "AnchorPos",
    "AnchorPosition", "VertAnchor", "HorzAnchor",       "LeaderList",        "CaptureBloc",  "CacheCam",
    "XList",      "YList",          "AnchorPoint",      "SymbolType",        "SymbolTypeTail", "DisplayRatioBloc",
    "AbsoluteAxis", "DataBloc",     "DrwDressUp",       "DimensionList",     "DrwTextList",  "RTFString",
    "AnchorLeaderDelta", "Texts",   "ToleranceType",    "StringList",        "UpperText",    "LowerText",
    "IndicatorRows", "Indication",  "Caption",          "LeaderDelta",       "LeaderDeltaPos", "Version",
    "SubtextList", "TextString",    "TextStyle",        "CharHeight",        "TextVisuBloc", "StandardName",
    "_Revision",  "_Source",        "_PartNumber",      "_Definition",       "_Nomenclature", "_DescriptionRef",
    "State",      "FlagOne",        "FlagTwo",          "",
};

// Cursor over the input. A read past the end gives 0 instead of failing, so a short input still
// decodes and the loops counted by Next() % n end at once.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : myData(data), mySize(size) {}
    unsigned Next()
    {
        return myAt < mySize ? myData[myAt++] : 0u;
    }
    bool Done() const { return myAt >= mySize; }
    // Holds at most 23 characters: a length byte of 50 gives 50 % 24 = 2. The characters are raw
    // bytes, so the text may contain NULs or be invalid UTF-8.
    std::string Text()
    {
        std::string text;
        for (unsigned length = Next() % 24; length > 0; --length) {
            text.push_back(static_cast<char>(Next()));
        }
        return text;
    }

private:
    const std::uint8_t* myData;
    std::size_t mySize;
    std::size_t myAt = 0;
};

// A choice below 224 takes a table name: 100 with the 27 type names gives 100 % 27 = 19, "Volume".
// The other 32 byte values read random text from more, which the callers here pass as the same
// cursor as bytes.
template <std::size_t N>
std::string Pick(Bytes& bytes, const char* const (&names)[N], Bytes& more)
{
    const unsigned choice = bytes.Next();
    return choice < 224 ? names[choice % N] : more.Text();
}

// The first byte selects the held type. After the input has run out, both selector and payload
// read as 0, so the result is the int 0; an empty any comes only from remainder 8.
boost::any Value(Bytes& bytes)
{
    switch (bytes.Next() % 9) {
    case 0:
        return static_cast<int>(bytes.Next() | (bytes.Next() << 8) | (bytes.Next() << 24));
    case 1:
        // Quarter steps from -32 to 31.75; a byte of 130 gives 0.5.
        return static_cast<double>(static_cast<int>(bytes.Next()) - 128) / 4.0;
    case 2:
        return bytes.Next() % 2 == 0;
    case 3:
        return std::make_shared<std::string>(bytes.Text());
    case 4: {
        std::vector<double> list(bytes.Next() % 16);
        for (double& v : list) {
            v = static_cast<double>(bytes.Next()) - 100.0;
        }
        return list;
    }
    case 5: {
        std::vector<int> list(bytes.Next() % 16);
        for (int& v : list) {
            v = static_cast<int>(bytes.Next()) - 8;
        }
        return list;
    }
    case 6: {
        std::vector<CATSchema_SharedString> list(bytes.Next() % 4);
        for (auto& text : list) {
            text = std::make_shared<std::string>(bytes.Text());
        }
        return list;
    }
    case 7:
        return std::vector<unsigned char>(bytes.Next() % 4);
    default:
        return {};
    }
}

// The list pointed to lies inside an attribute held by unique_ptr, so its address survives the
// moves of the attribute and of its object. The targets are raw bytes, reduced to object indexes
// only in the second pass.
struct PendingLinks
{
    CATSchema_SpecLinkList* links;
    std::vector<unsigned> targets;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    CATBase_PartModel model(nullptr);
    std::vector<CATSchema_SpecObject*> all;
    std::vector<PendingLinks> pending;
    const unsigned count = 1 + bytes.Next() % 64;
    // Stops early when the input is used up, so count is only an upper limit; a one-byte input
    // builds no object at all.
    for (unsigned i = 0; i < count && !bytes.Done(); ++i) {
        // One byte decides two things: its remainder by 3 picks the class and its high bit the
        // list. 130 gives an early object (130 % 3 = 1) in the part list.
        const unsigned kind = bytes.Next();
        std::unique_ptr<CATSchema_SpecObject> object;
        if (kind % 3 == 1) {
            object = std::make_unique<CATSchema_SpecEarly>();
        } else if (kind % 3 == 2) {
            auto literal = std::make_unique<CATSchema_SpecLiteral>();
            literal->value = Value(bytes);
            object = std::move(literal);
        } else {
            object = std::make_unique<CATSchema_SpecObject>();
        }
        object->typeName = Pick(bytes, TypeNames, bytes);
        // Tags run from 0 to 31 while up to 64 objects can exist, so several objects may share a
        // tag.
        object->tag = static_cast<std::int32_t>(bytes.Next() % 32);
        if (bytes.Next() % 2 == 0) {
            object->name = bytes.Text();
        }
        if (bytes.Next() % 4 == 0) {
            object->alternateName = bytes.Text();
        }
        for (unsigned a = bytes.Next() % 8; a > 0; --a) {
            const std::string name = Pick(bytes, AttributeNames, bytes);
            const unsigned form = bytes.Next() % 3;
            std::unique_ptr<CATSchema_SpecAttributeBase> attribute;
            // Each of the three forms below sets this before the attribute is moved into the base
            // pointer, through which the concrete type's list is no longer named.
            CATSchema_SpecLinkList* links = nullptr;
            if (form == 0) {
                auto valued = std::make_unique<CATSchema_SpecAttributeWithValue>();
                valued->value = Value(bytes);
                links = &valued->links;
                attribute = std::move(valued);
            } else if (form == 1) {
                auto plain = std::make_unique<CATSchema_SpecAttribute>();
                links = &plain->links;
                attribute = std::move(plain);
            } else {
                auto early = std::make_unique<CATSchema_SpecAttributeEarly>();
                early->values.doubles.resize(bytes.Next() % 16);
                for (double& v : early->values.doubles) {
                    v = static_cast<double>(bytes.Next()) / 8.0;
                }
                links = &early->links;
                attribute = std::move(early);
            }
            attribute->name = name;
            PendingLinks request{links, {}};
            for (unsigned l = bytes.Next() % 4; l > 0; --l) {
                request.targets.push_back(bytes.Next());
            }
            pending.push_back(std::move(request));
            object->attributes.push_back(std::move(attribute));
        }
        for (unsigned p = bytes.Next() % 3; p > 0; --p) {
            const std::string name = Pick(bytes, AttributeNames, bytes);
            object->properties.emplace_back(name, Value(bytes));
        }
        // Taken before the move below empties object; the heap object itself stays where it is, so
        // the pointer remains valid while the model holds it.
        all.push_back(object.get());
        (kind & 0x80 ? model.partSpecObjects : model.drawingSpecObjects).push_back(std::move(object));
    }
    // Runs after all objects exist, so a link can point forward, back to its own object or around
    // a cycle.
    for (const PendingLinks& request : pending) {
        for (const unsigned target : request.targets) {
            auto link = std::make_shared<CATSchema_SpecObjectLink>();
            // With 10 objects, 13 links to object 3 and 20 or more gives a link without an object.
            // The modulo cannot divide by zero, since a pending entry exists only if an object was
            // built.
            link->object = target < 2 * all.size() ? all[target % all.size()] : nullptr;
            request.links->push_back(std::move(link));
        }
    }

    // A named local, so it lives through both the PMI pass and the driver runs below. Its strings
    // also stand in AttributeNames, so Pick can produce them.
    const CATRM_PMIScrambledNamesScope names({"State", "State", "FlagOne", "FlagTwo"});
    CATFuzzRun([&] { CATRM_PMIParser::Parse(model); });
    CATRM_PropertyParserContext context{model, model.modelProperties};
    for (const CATSchema_SpecObject* object : all) {
        // An exception from one Paste skips the drivers after it for this object.
        CATFuzzRun([&] {
            const CATRM_PropertyEntityDriver<CATPropSchema_Custom> custom;
            custom.Paste(*object, *custom.CreateEntity(), context);
            const CATRM_PropertyEntityDriver<CATPropSchema_Mechanical> mechanical;
            mechanical.Paste(*object, *mechanical.CreateEntity(), context);
            const CATRM_PropertyEntityDriver<CATPropSchema_Product> product;
            product.Paste(*object, *product.CreateEntity(), context);
        });
    }
    return 0;
}
