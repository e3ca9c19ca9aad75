/*
 * Checks that a list of initialisation issues keeps one entry per code when adding and merging,
 * nests its entries in a warnings array as JSON, and writes one line per entry through the shared
 * logger.
 */
#include <gtest/gtest.h>

#include "Base/KRVInitIssueList.h"
#include "Base/KRVLog.h"

using namespace KRV;

TEST(InitIssueListTest, FirstIssueOfACodeWins) {
  InitIssueList list;
  list.add(InitIssue(13, "a", ""));
  list.add(InitIssue(13, "b", ""));
  ASSERT_EQ(list.issues().size(), 1u);
  EXPECT_EQ(list.issues()[0].getInfo(), "a");

  // The receiving list's entry wins on a merge: its 13 stays first and only code 10 is taken from
  // the other list, giving 13, 10.
  InitIssueList collecting{InitIssue(13, "mine", "")};
  const InitIssueList loader{InitIssue(10, "db", ""), InitIssue(13, "theirs", "")};
  collecting.append(loader);
  ASSERT_EQ(collecting.issues().size(), 2u);
  EXPECT_EQ(collecting.issues()[0].getInfo(), "mine");
  EXPECT_EQ(collecting.issues()[1].getCode(), 10);
}

TEST(InitIssueListTest, JsonForm) {
  InitIssueList list;
  // An empty list turns into JSON null, not into an object with an empty array.
  EXPECT_TRUE(list.toJson().isNull());
  list.add(InitIssue(10, "tracking-devices:/db.json", "unreadable"));
  const Json::Value json = list.toJson();
  ASSERT_TRUE(json["warnings"].isArray());
  ASSERT_EQ(json["warnings"].size(), 1u);
  EXPECT_EQ(json["warnings"][0]["info"].asString(), "tracking-devices:/db.json");
  EXPECT_EQ(json["warnings"][0]["message"].asString(), "unreadable");
  EXPECT_TRUE(json["warnings"][0]["code"].isInt());
  EXPECT_EQ(json["warnings"][0]["code"].asInt(), 10);
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(InitIssueListTest, LogWritesOnlyMessages) {
  std::string lines;
  Log::the().setListener([&](const char* text, int length) { lines.append(text, length); });
  InitIssueList{}.log();
  EXPECT_EQ(lines, "");
  InitIssueList{InitIssue(10, "info", "first"), InitIssue(13, "x", "")}.log();
  Log::the().removeListener();
  // Only the message reaches the log, so an empty one still produces the prefix and a newline.
  EXPECT_EQ(lines, "WARNING: first\nWARNING: \n");
}
