#pragma once

#include <cstdint>

namespace ferrox::internal {

// Optional observer of a parse: told the file's release, whether that release
// carries a B-rep graph, and the version of each specification container.
class CATRM_CallBack
{
public:
    virtual ~CATRM_CallBack() = default;
    virtual void NotifyRelease(std::uint8_t release) = 0;
    virtual void NotifyContainerVersion(std::uint32_t version) = 0;
    virtual void NotifyBRepGraphRelease(bool hasBRepGraph) = 0;
};

} // namespace ferrox::internal
