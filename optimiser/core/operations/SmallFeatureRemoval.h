#pragma once
// Removal of small features: the edge-connected pieces of a mesh's surface
// (triangles meet over coincident positions, whatever the vertex layout)
// whose bounding box is small, measured in world units or as a fraction of the
// largest side of the asset's world bounding box.
#include "base/Status.h"

#include <string>
#include <vector>

namespace tsnx {

class Asset;

// The box of one feature, in mesh coordinates.
struct FeatureBox {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    bool started = false; // set once the first corner is added

    void add(const double* point);
    double largestSide() const;
};

// Reads "<number>" or "<number>%" (the number as boost::lexical_cast reads a
// double: the nan and infinity words too). A percentage is stored times 0.01.
// Code 4 when the text is no number, code 1 when the number is negative.
tsn::Status parseSmallFeatureThreshold(tsn::Status& status, const std::string& text, double& threshold,
                                       bool& isPercentage);

// Removes, from every mesh, the pieces whose largest box side times the
// mesh's world scale is below threshold (or below threshold times the largest
// side of the asset's box, with isPercentage). Logs the feature, small-feature
// and removed-triangle counts; always succeeds.
tsn::Status removeSmallFeatures(tsn::Status& status, Asset& asset, bool isPercentage, double threshold);

// Debugging aid: writes the boxes' corners as a point-only PLY "bboxes.ply"
// in the working directory; nothing when it cannot be opened.
void writeFeatureBoxesPly(const std::vector<FeatureBox>& boxes);

} // namespace tsnx
