#pragma once
// Basic data format descriptors of Basis Universal payloads (ETC1S with
// BasisLZ, UASTC) and the fields a reader needs from a descriptor.
#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

enum ColorModel : std::uint8_t { ColorModelEtc1s = 163, ColorModelUastc = 166 };
enum TransferFunction : std::uint8_t { TransferLinear = 1, TransferSrgb = 2 };

// Channel ids of the samples.
enum Etc1sChannel : std::uint8_t { Etc1sRgb = 0, Etc1sRrr = 3, Etc1sGgg = 4, Etc1sAaa = 15 };
enum UastcChannel : std::uint8_t { UastcRgb = 0, UastcRgba = 3, UastcRrr = 4, UastcRrrg = 5, UastcRg = 6 };

// The whole descriptor (dfdTotalSize and one basic block) for an image of
// 1 to 4 channels. ETC1S: an RGB slice (RRR for grey, RRR and GGG for two
// channels) and an AAA slice with alpha; UASTC: one RGB, RGBA, RRR or RRRG
// sample, 16 bytes per block.
std::vector<std::uint8_t> basisDataFormat(bool uastc, int channels, bool srgb);

struct BasicDescriptor {
    std::uint8_t colorModel = 0;
    std::uint8_t colorPrimaries = 0;
    std::uint8_t transferFunction = 0;
    std::uint8_t flags = 0;
    std::uint8_t texelBlockDimension[4] = {};
    std::uint8_t bytesPlane[8] = {};
    std::vector<std::uint8_t> channelIds; // one per sample, qualifier bits removed
};

// Reads the first basic descriptor block; false when the descriptor is too
// short, its sizes disagree or its first block is not a basic one.
bool parseBasicDescriptor(const std::vector<std::uint8_t>& descriptor, BasicDescriptor& basic);

} // namespace tsnx::Ktx2
