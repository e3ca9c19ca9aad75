/*
 * Compares the JSON text written for metrics lists character by character, so whitespace, key
 * order and number format are all part of what is tested. Each test fills nodes through static
 * setters, appends them to a list, and gets the text back through writeAndRead. Handles are
 * created and destroyed explicitly, and the last test covers handles that were never created.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Metrics.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// The id ends up both in the file name and in the document's "ID" field, so it has to be valid in
// a path. If no file was written, the result is an empty string and the caller's comparison fails.
std::string writeAndRead(const tsn::MetricsList& list, const std::string& id) {
  const tsnx::test::ScratchDirectory scratch("metrics");
  const std::string path = scratch.file("tsn_metrics_test_" + id + ".json");
  tsn::MetricsList::writeJson(list, path, id);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MetricsTest, WritesTheDocumentedLayout) {
  tsn::MetricsList list;
  tsn::MetricsList::create(list);
  tsn::Metrics node;
  tsn::Metrics::create(node);
  tsn::Metrics::setName(node, "decimate");
  tsn::Metrics::setReal(node, "t", 1.5);
  tsn::MetricsList::append(list, node);
  // The type comes first, and reals carry six decimals: 1.5 is written as 1.500000.
  EXPECT_EQ(writeAndRead(list, "run1"),
            "{\n"
            "    \"ID\" : \"run1\",\n"
            "    \"results\" : [\n"
            "    {\n"
            "        \"type\" : \"decimate\",\n"
            "        \"t\" : 1.500000\n"
            "    }\n"
            "    ]\n"
            "}\n");
  tsn::Metrics::destroy(node);
  tsn::MetricsList::destroy(list);
}

TEST(MetricsTest, EmptyListAndNameOnlyNode) {
  tsn::MetricsList list;
  tsn::MetricsList::create(list);
  // With no nodes the brackets enclose one blank line rather than closing up as [].
  EXPECT_EQ(writeAndRead(list, "empty"), "{\n    \"ID\" : \"empty\",\n    \"results\" : [\n\n    ]\n}\n");
  tsn::Metrics node;
  tsn::Metrics::create(node);
  tsn::Metrics::setName(node, "pop");
  tsn::MetricsList::append(list, node);
  // A node with only a name must have no comma after its type line.
  EXPECT_EQ(writeAndRead(list, "x"),
            "{\n    \"ID\" : \"x\",\n    \"results\" : [\n    {\n        \"type\" : \"pop\"\n    }\n    ]\n}\n");
  tsn::Metrics::destroy(node);
  tsn::MetricsList::destroy(list);
}

TEST(MetricsTest, ValuesChildrenSlashesAndEscapes) {
  tsn::Metrics child;
  tsn::Metrics::create(child);
  tsn::Metrics::setName(child, "step");
  tsn::Metrics::setCount(child, "n", 8);

  tsn::Metrics node;
  tsn::Metrics::create(node);
  tsn::Metrics::setName(node, "cmd");
  tsn::Metrics::setReal(node, "t", 2.0);
  tsn::Metrics::setReal(node, "t", 0.25); // the last value wins
  tsn::Metrics::setCount(node, "t", 3);   // same key in another map is written again
  // The value holds two backslashes and a quote. On output the backslashes become forward slashes
  // and the quote is escaped, giving C:/models/a\"b.glb.
  tsn::Metrics::setString(node, "file", "C:\\models\\a\"b.glb");
  tsn::Metrics::addChild(node, child);
  // Adding the same child twice must give two entries, with no merging of duplicates.
  tsn::Metrics::addChild(node, child);
  tsn::Metrics::setName(child, "changed"); // the parent holds copies

  tsn::MetricsList list;
  tsn::MetricsList::create(list);
  tsn::MetricsList::append(list, node);
  // Reals come before counts, then strings, with children last. Both "t" entries appear, 0.250000
  // and 3, because the key was set once as a real and once as a count.
  EXPECT_EQ(writeAndRead(list, "r"),
            "{\n    \"ID\" : \"r\",\n    \"results\" : [\n"
            "    {\n"
            "        \"type\" : \"cmd\",\n"
            "        \"t\" : 0.250000,\n"
            "        \"t\" : 3,\n"
            "        \"file\" : \"C:/models/a\\\"b.glb\",\n"
            "        \"children\" : [\n"
            "        {\n"
            "            \"type\" : \"step\",\n"
            "            \"n\" : 8\n"
            "        },\n"
            "        {\n"
            "            \"type\" : \"step\",\n"
            "            \"n\" : 8\n"
            "        }\n"
            "        ]\n"
            "    }\n    ]\n}\n");
  tsn::Metrics::destroy(child);
  tsn::Metrics::destroy(node);
  tsn::MetricsList::destroy(list);
}

// Setters, addChild, append, writeJson and destroy must all accept an empty handle and leave it
// empty instead of creating it on demand.
TEST(MetricsTest, EmptyHandlesAreHarmless) {
  tsn::Metrics none;
  tsn::Metrics::setName(none, "x");
  tsn::Metrics::setReal(none, "t", 1);
  tsn::Metrics::setCount(none, "c", 1);
  tsn::Metrics::setString(none, "s", "v");
  tsn::Metrics node;
  tsn::Metrics::create(node);
  tsn::Metrics::addChild(none, node);
  tsn::Metrics::destroy(none);
  tsn::MetricsList noList;
  tsn::MetricsList::append(noList, node);
  tsn::MetricsList::writeJson(noList, "/nonexistent/never.json", "id");
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(noList.empty());

  tsn::Metrics copy;
  tsn::Metrics::setName(node, "n");
  // The target was never created, so copy has to set it up itself. Renaming node to "m" afterwards
  // must not show in the copy, which is still written as "n".
  tsn::Metrics::copy(copy, node);
  tsn::Metrics::setName(node, "m");
  tsn::MetricsList list;
  tsn::MetricsList::create(list);
  tsn::MetricsList::append(list, copy);
  EXPECT_NE(writeAndRead(list, "c").find("\"type\" : \"n\""), std::string::npos);
  tsn::Metrics::destroy(copy);
  tsn::Metrics::destroy(node);
  tsn::MetricsList::destroy(list);
}

} // namespace
