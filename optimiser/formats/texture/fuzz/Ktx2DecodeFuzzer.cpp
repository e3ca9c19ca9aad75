// KTX2 bytes through the container reader and the descriptor parser; what
// parses is written again and must read back the same.
#include "texture/ktx2/Ktx2Container.h"
#include "texture/ktx2/Ktx2DataFormat.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::Ktx2::Container container;
    std::string error;
    if (!tsnx::Ktx2::readContainer(data, size, container, error)) return 0;
    tsnx::Ktx2::BasicDescriptor basic;
    tsnx::Ktx2::parseBasicDescriptor(container.dataFormatDescriptor, basic);
    tsnx::Ktx2::levelAlignment(container);
    std::vector<std::uint8_t> file;
    if (!tsnx::Ktx2::writeContainer(container, file, error)) return 0;
    tsnx::Ktx2::Container again;
    if (!tsnx::Ktx2::readContainer(file.data(), file.size(), again, error)) __builtin_trap();
    if (again.levels.size() != container.levels.size() || again.globalData != container.globalData) __builtin_trap();
    return 0;
}
