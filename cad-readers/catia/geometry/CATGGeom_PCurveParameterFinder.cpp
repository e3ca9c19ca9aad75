/*
 * Finds where the first two points linked to an edge lie on one p-curve. For each curve a point is
 * recorded on, it looks for the lowest edge curve that holds both that curve and the p-curve,
 * carries the recorded parameter up to it through the maps, then down the link path to the
 * p-curve. In an edge curve, link 0 shares the curve's own parameter and link j goes through
 * maps[j - 1]; both directions rely on this. One flag is handed to the maps on the way and ranks
 * the candidates at the end.
 */
#include <vector>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_PCurveParameterFinder.h"

namespace ferrox::internal {
namespace {

// Edge-curve trees come from the file: their walks stop at this depth.
constexpr int MaxDepth = 1000;
// Results are tested against this with == and !=, so it has to be a value equal to itself; a NaN
// would slip through those tests.
constexpr double None = CATGGeom_Helper::NoParameter;

const CATSchema_EdgeCurve* AsEdgeCurve(const CATSchema_Entity* entity)
{
    // A null entity gives null, so the walks can pass a missing link straight in.
    return dynamic_cast<const CATSchema_EdgeCurve*>(entity);
}

// The deepest edge curve, first in order, under which both p and c lie.
const CATSchema_EdgeCurve* Common(const CATSchema_EdgeCurve& node, const CATSchema_Entity* p,
                                  const CATSchema_Entity* c, bool& foundP, bool& foundC, int depth)
{
    if (depth > MaxDepth) {
        return nullptr;
    }
    // An edge curve counts as lying under itself, so the answer can be c when p is below it.
    if (&node == c) {
        foundC = true;
    }
    for (const CATSchema_Entity* link : node.LinkedEntities()) {
        if (link == nullptr) {
            continue;
        }
        if (dynamic_cast<const CATSchema_PCurve*>(link) != nullptr) {
            if (link == p) {
                foundP = true;
            } else if (link == c) {
                foundC = true;
            }
        } else if (const auto* child = AsEdgeCurve(link)) {
            bool childP = false;
            bool childC = false;
            // A child that holds both is returned at once, which keeps the answer the deepest one.
            // A child that holds only one passes its find up: with c under link 0 and p under link
            // 2, neither child answers and this node does.
            if (const auto* answer = Common(*child, p, c, childP, childC, depth + 1)) {
                return answer;
            }
            foundP = foundP || childP;
            foundC = foundC || childC;
        }
    }
    return foundP && foundC ? &node : nullptr;
}

// The parameter recorded for an edge curve is read against the leaf reached by following first
// links down, since a first link needs no map. An entity that is neither a p-curve nor an edge
// curve gives None.
double LeafParameter(const CATSchema_Entity* curve, const CATSchema_CrvParam& parameter)
{
    if (const auto* pcurve = dynamic_cast<const CATSchema_PCurve*>(curve)) {
        return CATGGeom_Helper::RecomputeSplineParameter(pcurve, parameter);
    }
    if (AsEdgeCurve(curve) == nullptr) {
        return None;
    }
    const CATSchema_Entity* leaf = curve;
    for (int depth = 0; depth < MaxDepth && AsEdgeCurve(leaf) != nullptr; ++depth) {
        leaf = leaf->LinkedEntities().empty() ? nullptr : leaf->LinkedEntities()[0];
    }
    return CATGGeom_Helper::RecomputeSplineParameter(dynamic_cast<const CATSchema_PCurve*>(leaf), parameter);
}

double MapTo(const CATSchema_EdgeCurve& curve, std::size_t index, double u, bool& flag)
{
    // None passes through unchanged, so a failure lower in the tree never reaches a map. Link 2
    // uses maps[1]; an absent or null map gives None.
    if (index == 0 || u == None) {
        return u;
    }
    if (index - 1 >= curve.maps.size() || curve.maps[index - 1] == nullptr) {
        return None;
    }
    return curve.maps[index - 1]->TransformParamTo(u, flag);
}

// c's parameter mapped up to the ancestor a; false when c is not below a.
bool MapUp(const CATSchema_EdgeCurve& ancestor, const CATSchema_Entity* c, const CATSchema_CrvParam& parameter,
           double& u, bool& flag, int depth)
{
    if (depth > MaxDepth) {
        return false;
    }
    const auto& links = ancestor.LinkedEntities();
    for (std::size_t j = 0; j < links.size(); ++j) {
        if (links[j] == nullptr) {
            continue;
        }
        double found = None;
        bool hit = false;
        if (links[j] == c) {
            found = LeafParameter(c, parameter);
            hit = true;
        } else if (const auto* child = AsEdgeCurve(links[j])) {
            hit = MapUp(*child, c, parameter, found, flag, depth + 1);
        }
        // The maps are applied as the recursion unwinds, from c's parent up to the ancestor. A hit
        // says that c was found, not that its parameter is known: u can still be None, which the
        // caller tests.
        if (hit) {
            u = MapTo(ancestor, j, found, flag);
            return true;
        }
    }
    return false;
}

// Collects the link indices that lead from the ancestor down to p. An index is pushed before its
// link is tried and popped when it leads nowhere, so the path is as it came in when this returns
// false.
bool PathTo(const CATSchema_EdgeCurve& ancestor, const CATSchema_Entity* p, std::vector<std::size_t>& path,
            int depth)
{
    if (depth > MaxDepth) {
        return false;
    }
    const auto& links = ancestor.LinkedEntities();
    for (std::size_t j = 0; j < links.size(); ++j) {
        if (links[j] == nullptr) {
            continue;
        }
        path.push_back(j);
        if (links[j] == p) {
            return true;
        }
        if (const auto* child = AsEdgeCurve(links[j]); child != nullptr && PathTo(*child, p, path, depth + 1)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

} // namespace

std::array<double, 2> CATGGeom_PCurveParameterFinder::FindVerticiesParameters(const CATSchema_Edge& edge,
                                                                             const CATSchema_PCurve& pcurve,
                                                                             const CATSchema_EdgeCurve* edgeCurve)
{
    std::array<double, 2> result{None, None};
    std::vector<const CATSchema_PointOnEdgeCurve*> ends;
    for (const CATSchema_Entity* link : edge.LinkedEntities()) {
        if (const auto* point = dynamic_cast<const CATSchema_PointOnEdgeCurve*>(link)) {
            ends.push_back(point);
        }
    }
    // Points after the second are ignored, and an end without a point keeps None.
    for (std::size_t b = 0; b < 2 && b < ends.size(); ++b) {
        const CATSchema_PointOnEdgeCurve& end = *ends[b];
        int best = 0;
        const auto& links = end.LinkedEntities();
        for (std::size_t i = end.firstCurveSkipped; i < links.size(); ++i) {
            const CATSchema_Entity* c = links[i];
            // Parameters are numbered from the first link that is not skipped: with
            // firstCurveSkipped at 1, links[1] goes with parameters[0].
            const std::size_t number = i - end.firstCurveSkipped;
            if (c == nullptr || number >= end.parameters.size()) {
                continue;
            }
            const CATSchema_CrvParam& parameter = end.parameters[number];
            if (c == &pcurve) {
                const double t = CATGGeom_Helper::RecomputeAnyParameter(&pcurve, parameter, false);
                if (t != None) {
                    result[b] = t;
                    // A parameter recorded on the p-curve itself replaces a mapped candidate found
                    // earlier and ends the search for this end.
                    break;
                }
                continue;
            }
            // Without a given tree, only a link that is itself an edge curve can serve as one;
            // other p-curves are then passed over.
            const CATSchema_EdgeCurve* root = edgeCurve != nullptr ? edgeCurve : AsEdgeCurve(c);
            if (root == nullptr) {
                continue;
            }
            bool foundP = false;
            bool foundC = false;
            const CATSchema_EdgeCurve* common = Common(*root, &pcurve, c, foundP, foundC, 0);
            if (common == nullptr) {
                continue;
            }
            bool flag = false;
            double u = None;
            // MapUp looks only at links below the node, so the case where the common node is c
            // itself is handled here.
            if (common == c) {
                u = LeafParameter(c, parameter);
            } else if (!MapUp(*common, c, parameter, u, flag, 0)) {
                continue;
            }
            if (u == None) {
                continue;
            }
            std::vector<std::size_t> path;
            if (!PathTo(*common, &pcurve, path, 0)) {
                continue;
            }
            double g = u;
            const CATSchema_EdgeCurve* current = common;
            // A path {2, 0} applies maps[1] of the common node, steps into its third link, and
            // takes that child's first link without a map.
            for (std::size_t j : path) {
                if (current == nullptr) {
                    g = None;
                    break;
                }
                if (j > 0) {
                    g = j - 1 < current->maps.size() && current->maps[j - 1] != nullptr
                            ? current->maps[j - 1]->TransformParamFrom(g, flag)
                            : None;
                    if (g == None) {
                        break;
                    }
                }
                current = AsEdgeCurve(current->LinkedEntities()[j]);
            }
            if (g == None) {
                continue;
            }
            const double candidate = CATGGeom_Helper::RecomputeNonSplineParameter(&pcurve, g);
            if (candidate == None) {
                continue;
            }
            // A candidate whose flag stayed clear outranks a flagged one. Only a higher score
            // replaces the result, so among equals the first link wins.
            const int score = flag ? 1 : 2;
            if (score > best) {
                result[b] = candidate;
                best = score;
            }
        }
    }
    return result;
}

} // namespace ferrox::internal
