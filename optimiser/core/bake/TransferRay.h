#pragma once
// The transfer of one target sample to the source surface: rays along the
// target's interpolated normal, outward and inward, within a cage distance
// that is given or adapted to the target by probe rays against itself.
#include "bake/BakeContext.h"
#include "bake/ProbeClearance.h"

namespace tsn {

enum class TransferOutcome : int { Miss = 1, OutwardShortened = 2, Outward = 3, Inward = 4 };

// Reads context.target, context.source, context.maxCageDistance (D) and
// context.probeOffset (I). cage above 0 is used as the cage distance; 0 asks
// for an automatic cage, and a shortened automatic cage is written back.
// On a hit the sample's source triangle, source weights, hit point and
// signed distance are written and its distance range widened; on Miss the
// sample is left as it was. Only reads the ray casters: safe from any number
// of threads. A clearance table of the target, made for probes of length
// 2 D, spares the probes it shows to meet nothing that could change the
// cage; the outcome is the same without.
TransferOutcome castTransferRay(const BakeContext& context, TexelSample& sample, double& cage,
                                const ProbeClearance* clearance = nullptr);

} // namespace tsn
