#pragma once
// Small meshes and helpers shared by the mesh tests.
#include "base/CoreServices.h"
#include "mesh/Mesh.h"

#include <sstream>
#include <string>

namespace tsnx::test {

// A unit cube: 8 positions, 12 triangles, outward winding.
inline Mesh cube() {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    m.indices = tsn::UIntVector{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    return m;
}

// Captures what a log channel writes while it lives: the optimiser's log
// channels are the core's streams, redirected for the test.
class CapturedLog {
public:
    CapturedLog()
        : error_(tsn::errorStream()), warning_(tsn::warningStream()), info_(tsn::infoStream()) {
        tsn::setErrorStream(stream_);
        tsn::setWarningStream(stream_);
        tsn::setInfoStream(stream_);
    }
    ~CapturedLog() {
        tsn::setErrorStream(error_);
        tsn::setWarningStream(warning_);
        tsn::setInfoStream(info_);
    }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::ostream& error_;
    std::ostream& warning_;
    std::ostream& info_;
};

} // namespace tsnx::test
