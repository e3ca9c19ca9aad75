/*
 * Checks that serializeGltfDocument, which works from the compact accessor and bufferView lists,
 * gives the same text as picojson would. sampleState supplies a document that mixes both kinds of
 * storage, and picojsonText expands the compact lists into ordinary JSON to get the reference
 * text. The other tests pin the JSON of single entries, so that an error shared by both texts
 * still shows, and check that bounds JSON cannot express are refused on entry.
 */
#include "gltf/GltfDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tsnx {
namespace {

// A document with every kind of JSON value, nested, beside compact accessors
// and bufferViews (one accessor without a view, one without bounds).
GltfExportState sampleState() {
    GltfExportState state;
    picojson::object info;
    info["version"] = picojson::value(std::string("2.0"));
    // Quote, slash and tab are all characters that picojson escapes.
    info["generator"] = picojson::value(std::string("quote \" slash / tab \t"));
    state.document["asset"] = picojson::value(std::move(info));
    state.document["scene"] = picojson::value(0.0);
    picojson::object node;
    // A fraction, a tiny exponent and a whole number take different paths in picojson's number
    // output; 3.0 is written as 3.
    node["translation"] = picojson::value(picojson::array{picojson::value(0.5), picojson::value(-1e-20), picojson::value(3.0)});
    node["extras"] = picojson::value(picojson::object());
    node["children"] = picojson::value(picojson::array());
    node["flag"] = picojson::value(true);
    node["none"] = picojson::value();
    state.array("nodes").push_back(picojson::value(std::move(node)));
    // picojson keeps keys sorted, so this one must follow the accessors and bufferViews, while
    // asset falls between them.
    state.array("zzz").push_back(picojson::value(std::string("after the compact arrays")));

    // The second view starts where the first ends, at byte 12, and its target of 0 means that no
    // target is written.
    const std::uint8_t bytes[12] = {};
    const std::int32_t view = state.addBufferView(bytes, 12, 34962);
    state.addBufferView(bytes, 6, 0);
    const double minimum[3] = {-1, 0.25, 1e300}, maximum[3] = {1, 0.75, 2e300};
    state.addAccessor(view, 5126, 1, "VEC3", minimum, maximum, 3);
    state.addAccessor(-1, 5123, 3, "SCALAR", nullptr, nullptr, 1);
    return state;
}

// The same document as picojson holds and writes it.
std::string picojsonText(const GltfExportState& state, bool pretty) {
    // Works on a copy, since the expanded arrays are added to the document and the state is const.
    picojson::object document = state.document;
    picojson::array accessors, views;
    for (std::size_t i = 0; i < state.accessors.size(); ++i) accessors.push_back(accessorJson(state, i));
    for (std::size_t i = 0; i < state.bufferViews.size(); ++i) views.push_back(bufferViewJson(state, i));
    // Empty lists are left out altogether, which the empty document case relies on.
    if (!accessors.empty()) document["accessors"] = picojson::value(std::move(accessors));
    if (!views.empty()) document["bufferViews"] = picojson::value(std::move(views));
    return picojson::value(std::move(document)).serialize(pretty);
}

TEST(GltfDocumentText, IsTheTextPicojsonWritesCompactAndPretty) {
    struct Case {
        const char* name;
        GltfExportState state;
    };
    Case cases[] = {{"full document", sampleState()}, {"empty document", GltfExportState{}}, {"only accessors", {}}};
    // This state has an accessor but no view and no other member, so the separators around a lone
    // compact array are tried.
    cases[2].state.addAccessor(-1, 5126, 2, "VEC2", nullptr, nullptr, 2);
    for (const Case& c : cases) {
        for (bool pretty : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pretty ? " pretty" : " compact"));
            EXPECT_EQ(serializeGltfDocument(c.state, pretty), picojsonText(c.state, pretty));
        }
    }
}

TEST(GltfDocumentText, EntriesHoldTheirMembers) {
    const GltfExportState state = sampleState();
    EXPECT_EQ(bufferViewJson(state, 0).serialize(), R"({"buffer":0,"byteLength":12,"byteOffset":0,"target":34962})");
    EXPECT_EQ(bufferViewJson(state, 1).serialize(), R"({"buffer":0,"byteLength":6,"byteOffset":12})");
    // 1e300 is too large for picojson's whole-number form and is written with 17 significant
    // digits, hence the trailing 1.
    EXPECT_EQ(accessorJson(state, 0).serialize(),
              R"({"bufferView":0,"componentType":5126,"count":1,"max":[1,0.75,2.0000000000000001e+300],)"
              R"("min":[-1,0.25,1.0000000000000001e+300],"type":"VEC3"})");
    EXPECT_EQ(accessorJson(state, 1).serialize(), R"({"componentType":5123,"count":3,"type":"SCALAR"})");
}

TEST(GltfDocumentText, NonFiniteBoundsAreRefusedWhenTheAccessorIsAdded) {
    GltfExportState state;
    // The NaN sits in the second component, so looking at the first one alone would let it
    // through.
    const double minimum[2] = {0, std::numeric_limits<double>::quiet_NaN()}, maximum[2] = {1, 1};
    EXPECT_THROW(state.addAccessor(-1, 5126, 1, "VEC2", minimum, maximum, 2), NonFiniteNumber);
    const double infinite[1] = {std::numeric_limits<double>::infinity()};
    EXPECT_THROW(state.addAccessor(-1, 5126, 1, "SCALAR", infinite, infinite, 1), NonFiniteNumber);
}

} // namespace
} // namespace tsnx
