/*
 * Numbers the objects of a stream as vertices and sorts them by their links. Adding objects only
 * records ids and edge lists; the graph itself is built when the order is asked for, and the
 * resulting vertex numbers are turned back into ids through the table filled at numbering time.
 */
#include "cgm/CATRM_CGMObjectsGraph.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/topological_sort.hpp>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

namespace {

constexpr std::uint32_t theNoVertex = 0xFFFFFFFF;

using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, boost::no_property,
                                                 boost::no_property, std::uint32_t, std::uint32_t>;

} // namespace

CATRM_CGMObjectsGraph::CATRM_CGMObjectsGraph(std::size_t count)
    : myDenseVertex(std::min<std::size_t>(2 * count + 64, theNoVertex), theNoVertex)
{
    myIdByVertex.reserve(count);
}

std::uint32_t CATRM_CGMObjectsGraph::Vertex(std::uint64_t id)
{
    if (id < myDenseVertex.size()) {
        std::uint32_t& vertex = myDenseVertex[id];
        if (vertex == theNoVertex) {
            vertex = static_cast<std::uint32_t>(myIdByVertex.size());
            myIdByVertex.push_back(id);
        }
        return vertex;
    }
    // The next free number is offered; an id already present keeps its own, and no second entry is
    // made in the id table.
    const auto [found, inserted] = myVertexById.emplace(id, static_cast<std::uint32_t>(myIdByVertex.size()));
    if (inserted) {
        myIdByVertex.push_back(id);
    }
    return found->second;
}

void CATRM_CGMObjectsGraph::Add(std::uint64_t objectId, const std::vector<std::uint64_t>& linkedIds)
{
    const std::uint32_t object = Vertex(objectId);
    for (std::uint64_t linked : linkedIds) {
        mySources.push_back(Vertex(linked));
        myTargets.push_back(object);
    }
}

std::vector<std::uint64_t> CATRM_CGMObjectsGraph::TopologicalOrder() const
{
    const std::size_t vertices = myIdByVertex.size();
    // The edges grouped by their source, keeping the order they were added
    // in within each group (a counting sort), so that the search meets each
    // vertex's edges in that order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges(mySources.size());
    {
        std::vector<std::size_t> start(vertices + 1, 0);
        for (std::uint32_t source : mySources) {
            // Counts go one slot further on, so that the running sum below turns them into the
            // first position of each group. Sources 1, 0, 1 over two vertices give 0, 1, 2 and
            // then 0, 1, 3.
            ++start[source + 1];
        }
        for (std::size_t v = 0; v < vertices; ++v) {
            start[v + 1] += start[v];
        }
        for (std::size_t e = 0; e < mySources.size(); ++e) {
            edges[start[mySources[e]]++] = {mySources[e], myTargets[e]};
        }
    }
    // This constructor requires the edges to be grouped by ascending source, which the counting
    // sort has ensured.
    const Graph graph(boost::edges_are_sorted, edges.begin(), edges.end(), vertices);
    std::vector<std::uint32_t> finished;
    finished.reserve(vertices);
    try {
        boost::topological_sort(graph, std::back_inserter(finished));
    } catch (const boost::not_a_dag&) {
        RaiseInvalidSource("Links of the CGM stream form a cycle");
    }
    std::vector<std::uint64_t> order;
    order.reserve(finished.size());
    // Boost writes a vertex after all those its edges lead to, so the list is walked backwards to
    // put linked objects first.
    for (auto vertex = finished.rbegin(); vertex != finished.rend(); ++vertex) {
        order.push_back(myIdByVertex[*vertex]);
    }
    return order;
}

} // namespace ferrox::internal
