#pragma once
// Node animations in the manner of glTF: channels name a node (by id) and one
// of its transform properties, samplers hold key times and key values in
// typed element buffers. Buffers may be shared between samplers; an
// operation that changes a sampler gives it new buffers and never changes a
// buffer in place.
#include "mesh/BufferData.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsnx {

class Animation {
public:
    enum PathKind : std::int32_t { NoPath = 0, TranslationPath = 1, RotationPath = 2, ScalePath = 3 };

    struct KeyframeTolerances {
        double time;
        double translation;
        double rotation;
        double scale;
    };
    // The tolerances every import reduces with.
    static constexpr KeyframeTolerances kImportTolerances{1e-6, 1e-6, 1e-5, 1e-6};

    struct Channel {
        struct Target {
            std::int64_t node = 0;
            std::string path; // "translation", "rotation", "scale", ...
        };
        Target target;
        std::int32_t sampler = 0;
    };

    struct Interval {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        double fraction = 0;
    };

    // Keys are read through the buffers' double conversion: times as the
    // first component of an input element, values as a whole output element
    // (x, y, z, w for a rotation). The output holds as many elements as the
    // input; callers keep to that.
    struct Sampler {
        std::string interpolation = "LINEAR";
        std::shared_ptr<BufferData> input;
        std::shared_ptr<BufferData> output;

        std::uint64_t keyCount() const { return input ? input->elementCount() : 0; }
        // 0 without an input buffer.
        double keyTime(std::uint64_t key) const;
        Eigen::Vector3d keyValue(std::uint64_t key) const;
        Eigen::Quaterniond keyRotation(std::uint64_t key) const;
        Interval findInterval(double time) const;
        Eigen::Vector3d sampleLinear(double time) const;
        Eigen::Quaterniond sampleSlerp(double time) const;
    };

    bool empty() const { return channels.empty(); }
    // Over the samplers the channels name; without keys min stays at the
    // largest double and max at its negative.
    void getTimeRange(double& min, double& max) const;
    // The path of the first channel of the sampler whose path is one of the
    // three transform properties.
    PathKind samplerPathKind(std::int32_t sampler) const;
    // Drops keys of linear translation, rotation and scale samplers that
    // linear interpolation between the kept keys reproduces within the
    // tolerances.
    void removeRedundantKeyframes(const KeyframeTolerances& tolerances);
    void removeRedundantKeyframes() { removeRedundantKeyframes(kImportTolerances); }

    std::vector<Channel> channels;
    std::vector<Sampler> samplers;
    std::string name;
};

// Spherical linear interpolation from a towards b by u with the weights of
// Eigen's slerp (shorter arc, result not normalised).
Eigen::Quaterniond slerpQuaternion(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b, double u);

} // namespace tsnx
