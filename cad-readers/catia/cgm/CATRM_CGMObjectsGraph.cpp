#include "cgm/CATRM_CGMObjectsGraph.h"

#include <algorithm>
#include <iterator>

#include <boost/graph/topological_sort.hpp>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

namespace {
constexpr std::uint32_t theNoVertex = 0xFFFFFFFF;
} // namespace

CATRM_CGMObjectsGraph::CATRM_CGMObjectsGraph(std::size_t count)
    : myGraph(count), myDenseVertex(std::min<std::size_t>(2 * count + 64, theNoVertex), theNoVertex)
{
    myIdByVertex.reserve(count);
}

std::size_t CATRM_CGMObjectsGraph::Vertex(std::uint64_t id)
{
    if (id < myDenseVertex.size()) {
        std::uint32_t& vertex = myDenseVertex[id];
        if (vertex == theNoVertex) {
            vertex = static_cast<std::uint32_t>(myIdByVertex.size());
            myIdByVertex.push_back(id);
            if (myIdByVertex.size() > boost::num_vertices(myGraph)) {
                boost::add_vertex(myGraph);
            }
        }
        return vertex;
    }
    const auto [found, inserted] = myVertexById.emplace(id, myIdByVertex.size());
    if (inserted) {
        myIdByVertex.push_back(id);
        if (myIdByVertex.size() > boost::num_vertices(myGraph)) {
            boost::add_vertex(myGraph);
        }
    }
    return found->second;
}

void CATRM_CGMObjectsGraph::Add(std::uint64_t objectId, const std::vector<std::uint64_t>& linkedIds)
{
    const std::size_t object = Vertex(objectId);
    for (std::uint64_t linked : linkedIds) {
        boost::add_edge(Vertex(linked), object, myGraph);
    }
}

std::vector<std::uint64_t> CATRM_CGMObjectsGraph::TopologicalOrder() const
{
    std::vector<std::size_t> finished;
    finished.reserve(boost::num_vertices(myGraph));
    try {
        boost::topological_sort(myGraph, std::back_inserter(finished));
    } catch (const boost::not_a_dag&) {
        RaiseInvalidSource("Links of the CGM stream form a cycle");
    }
    std::vector<std::uint64_t> order;
    order.reserve(finished.size());
    for (auto vertex = finished.rbegin(); vertex != finished.rend(); ++vertex) {
        // Vertices made for the count but never given an id are left out.
        if (*vertex < myIdByVertex.size()) {
            order.push_back(myIdByVertex[*vertex]);
        }
    }
    return order;
}

} // namespace ferrox::internal
