/*
 * Pins down the value semantics of the array handles and the ownership rules of the record and
 * chart lists. Arrays copy their contents, while charts travel between lists by move, so the chart
 * test checks the source list as well as the destination. Charts are told apart by their scale,
 * which chartWithScale sets and scales reads back in order.
 */
#include "base/HandleLists.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

std::unique_ptr<Chart> chartWithScale(double scale) {
    auto chart = Chart::create();
    chart->scale = scale;
    return chart;
}

std::vector<double> scales(const ChartList& list) {
    std::vector<double> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i).scale);
    return out;
}

TEST(ArrayHandles, DeepCopiesAndRuns) {
    DoubleVector a{1, 2, 3};
    DoubleVector b = a;
    b[0] = 9;
    EXPECT_EQ(a[0], 1);
    a.resize(5, 7.0);
    EXPECT_EQ(a[4], 7.0);
    // The array is {1, 2, 3, 7, 7} here, so dropping the two elements from index 1 leaves {1, 7,
    // 7}.
    a.erase(1, 2);
    EXPECT_EQ(a, (DoubleVector{1, 7, 7}));
    a.erase(2, 5); // passes the end: nothing
    EXPECT_EQ(a.size(), 3u);
    UIntVector u(3);
    u.append(UIntVector{4, 5});
    EXPECT_EQ(u, (UIntVector{0, 0, 0, 4, 5}));
}

TEST(RecordLists, CreateAppendClearDestroy) {
    MeshRecordList list;
    // A list that was never created must accept destroy and report size zero.
    list.destroy();
    EXPECT_EQ(list.size(), 0u);
    list.create();
    EXPECT_TRUE(list.empty());
    list.append(MeshRecord{});
    list.append(MeshRecord{});
    list.back().materialIndex = 4;
    EXPECT_EQ(list.at(1).materialIndex, 4);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    list.append(MeshRecord{});
    EXPECT_EQ(list.size(), 1u);
    ImageViewArray views;
    views.create();
    views.append(TextureView{});
    EXPECT_EQ(views.at(0).directRows, 1);
}

TEST(ChartList, MovesAndRanges) {
    ChartList list;
    list.create();
    EXPECT_EQ(list.first(), nullptr);
    // Removing from an empty list must do nothing.
    list.removeLast();
    for (double s : {1.0, 2.0, 3.0}) list.append(chartWithScale(s));
    ChartList other;
    other.create();
    for (double s : {10.0, 20.0}) other.append(chartWithScale(s));

    list.appendRange(other, 1, 5); // passes the end of other: nothing
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(other.size(), 2u);
    // The chart leaves its source: 20 goes in before 2, and other shrinks from {10, 20} to {10}.
    list.insertRange(1, other, 1, 1);
    EXPECT_EQ(scales(list), (std::vector<double>{1, 20, 2, 3}));
    EXPECT_EQ(scales(other), (std::vector<double>{10}));
    list.replaceRange(0, 1, other, 0);
    EXPECT_EQ(scales(list), (std::vector<double>{10, 20, 2, 3}));
    EXPECT_TRUE(other.empty());
    list.erase(1, 2);
    EXPECT_EQ(scales(list), (std::vector<double>{10, 3}));

    ChartList target;
    target.create();
    target.append(chartWithScale(99));
    // Assignment drops the chart of scale 99 and empties list, so the appendAll below adds
    // nothing.
    target.assignFrom(list);
    EXPECT_EQ(scales(target), (std::vector<double>{10, 3}));
    EXPECT_TRUE(list.empty());
    target.appendAll(list);
    EXPECT_EQ(target.size(), 2u);

    auto triangle = Chart::create(UIntVector{0, 1, 2}, UIntVector{0, 1, 2}, DoubleVector(6));
    EXPECT_DOUBLE_EQ(Chart::area(*triangle, DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0}), 0.5);
    ChartList one;
    one.append(std::move(triangle));
    DoubleVector areas;
    // The call returns the total and also appends one area per chart.
    EXPECT_DOUBLE_EQ(one.appendAreas(DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0}, areas), 0.5);
    EXPECT_EQ(areas.size(), 1u);
    one.destroy();
    EXPECT_EQ(one.size(), 0u);
}

} // namespace
} // namespace tsn
