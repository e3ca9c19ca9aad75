/*
 * Checks the containers that hold detection candidates: a flat list, a container of such lists and
 * an outer container with one of those per level. The tests fix the sort order, merging from
 * several threads, copying and resizing, and what the XML form keeps. Candidates are told apart by
 * score, position and, where those tie, scale.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "DOTTracker/KRVDotCandidate.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

namespace KRV {
namespace {

// Leaves pose and scale at their defaults, so two candidates built from equal arguments tie in the
// sort until a test changes the scale.
DotCandidate candidate(int score, int x, int y) {
  DotCandidate c;
  c.score = score;
  c.x = x;
  c.y = y;
  return c;
}

TEST(DotCandidateList, SortsByScoreThenRowThenColumnStably) {
  EXPECT_FALSE(DotCandidate().pose.isValid());
  EXPECT_FLOAT_EQ(DotCandidate().scale, 1.0f);
  DotCandidateList list;
  // Three candidates share score 5: the smaller y puts (9, 0) first, then x puts 2 before 3 among
  // those with y = 1.
  for (const DotCandidate& c : {candidate(5, 3, 1), candidate(7, 0, 9), candidate(5, 2, 1), candidate(5, 9, 0)})
    list.add(c);
  // Two equal in every key keep their order: told apart by their scale.
  DotCandidate first = candidate(1, 1, 1), second = candidate(1, 1, 1);
  first.scale = 0.25f;
  second.scale = 0.5f;
  list.add(first);
  list.add(second);
  list.sort();
  std::vector<std::tuple<int, int, int>> order;
  for (const DotCandidate& c : list) order.emplace_back(c.score, c.x, c.y);
  EXPECT_EQ(order, (std::vector<std::tuple<int, int, int>>{
                       {7, 0, 9}, {5, 9, 0}, {5, 2, 1}, {5, 3, 1}, {1, 1, 1}, {1, 1, 1}}));
  // Here the stability shows: second was added after first, so its 0.5 must come last. A sort that
  // swaps ties could leave 0.25 here.
  EXPECT_FLOAT_EQ(list.back().scale, 0.5f);
  EXPECT_EQ(list.getMemUsage(), static_cast<int>(6 * sizeof(DotCandidate)));
  EXPECT_EQ(DotCandidateList().getMemUsage(), 0);
}

TEST(DotCandidateList, TakeSplicesAndParallelTakesKeepEveryCandidate) {
  DotCandidateList target;
  DotCandidateList empty;
  target.add(candidate(1, 0, 0));
  target.take(empty);
  EXPECT_EQ(target.size(), 1u);
  // Taking from itself must neither empty the list nor double its one candidate.
  target.take(target);
  EXPECT_EQ(target.size(), 1u);

  constexpr int kTasks = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kTasks; ++t)
    threads.emplace_back([&target, t] {
      // Each thread fills a list of its own, so take is the only call that touches the shared list
      // concurrently.
      DotCandidateList local;
      for (int i = 0; i < kEach; ++i) local.add(candidate(i, t, i));
      target.take(local);
      EXPECT_EQ(local.size(), 0u);
    });
  for (std::thread& t : threads) t.join();
  // 1 + 4 * 500 = 2001; a lost update between threads would give less.
  EXPECT_EQ(target.size(), 1u + kTasks * kEach);
  DotCandidateList copy(target);
  DotCandidateList assigned;
  assigned = target;
  EXPECT_EQ(copy.size(), target.size());
  EXPECT_EQ(assigned.size(), target.size());
  assigned.resize(3);
  EXPECT_EQ(assigned.size(), 3u);
  assigned.append(copy);
  EXPECT_EQ(assigned.size(), 3u + copy.size());
}

TEST(DOTHypothesesContainer, XmlFormHoldsLevelsAndClassesWithoutCandidates) {
  DOTHypothesesContainer hypotheses;
  hypotheses.resize(2);
  for (DotCandidateContainer& level : hypotheses) {
    level.resize(3);
    // Only the middle list gets a candidate, so isEmpty below has to look past the empty first
    // one.
    level[1].add(candidate(4, 1, 2));
  }
  EXPECT_FALSE(hypotheses[0].isEmpty());
  EXPECT_TRUE(DotCandidateContainer().isEmpty());
  const std::string text = Testing::writeElement(hypotheses, "DOTHypothesesContainer");
  std::size_t levels = 0, lists = 0;
  for (std::size_t p = text.find("<DotCandidateContainer"); p != std::string::npos;
       p = text.find("<DotCandidateContainer", p + 1))
    ++levels;
  for (std::size_t p = text.find("<DotCandidateList"); p != std::string::npos; p = text.find("<DotCandidateList", p + 1))
    ++lists;
  EXPECT_EQ(levels, 2u);
  // Two levels of three lists give 6, so lists without candidates are written too.
  EXPECT_EQ(lists, 6u);

  DOTHypothesesContainer back;
  Testing::readElement(back, text, "DOTHypothesesContainer");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].size(), 3u);
  // This level held a candidate when it was written; only the structure comes back.
  EXPECT_TRUE(back[1].isEmpty());

  // A child of another name is skipped with one warning; the others are kept.
  DotCandidateContainer level;
  Testing::CapturedLog log;
  Testing::readElement(level,
                       "<DotCandidateContainer><DotCandidateList/><Other/><DotCandidateList/></DotCandidateContainer>",
                       "DotCandidateContainer");
  EXPECT_EQ(level.size(), 2u);
  EXPECT_NE(log.lines.find("-Other-"), std::string::npos);
  EXPECT_GT(hypotheses.getMemUsage(), static_cast<int>(sizeof(DOTHypothesesContainer)));
}

}  // namespace
}  // namespace KRV
