#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ferrox::internal {

// The links between the objects of one CGM stream, and an order of their ids
// in which every linked object comes before the objects that link it.
class CATRM_CGMObjectsGraph
{
public:
    // count: the number of distinct ids the caller will add.
    explicit CATRM_CGMObjectsGraph(std::size_t count);

    // The object and its linked ids get vertex numbers in the order first met;
    // each link is an edge from the linked object to the object.
    void Add(std::uint64_t objectId, const std::vector<std::uint64_t>& linkedIds);

    // Boost's depth-first topological sort, which keeps its own stack. Links
    // forming a cycle raise "Links of the CGM stream form a cycle".
    std::vector<std::uint64_t> TopologicalOrder() const;

private:
    std::uint32_t Vertex(std::uint64_t id);

    // The edges in the order added, as (from, to) vertex numbers; the sort
    // lays them out as compressed rows, each vertex's edges in that order.
    std::vector<std::uint32_t> mySources;
    std::vector<std::uint32_t> myTargets;
    // Streams number their objects densely from 1: small ids index a vector,
    // others a hash map.
    std::vector<std::uint32_t> myDenseVertex;
    std::unordered_map<std::uint64_t, std::uint32_t> myVertexById;
    std::vector<std::uint64_t> myIdByVertex;
};

} // namespace ferrox::internal
