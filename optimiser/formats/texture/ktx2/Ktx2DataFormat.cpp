/*
 * Builds the data format descriptor for Basis payloads and reads back the fields of a descriptor's
 * first block. basisDataFormat lays out the samples first, because the block size written ahead of
 * them depends on their number. parseBasicDescriptor finishes its size and type checks before it
 * writes to its output, so a false result leaves basic as it was. levelAlignment relies on it for
 * the bytes per block.
 */
#include "texture/ktx2/Ktx2DataFormat.h"

#include "texture/ktx2/Ktx2Bytes.h"

namespace tsnx::Ktx2 {

namespace {

constexpr std::uint8_t kPrimariesBt709 = 1;
constexpr std::uint16_t kDescriptorVersion = 2;
constexpr std::size_t kBlockHeaderBytes = 24;
constexpr std::size_t kSampleBytes = 16;

// Writes exactly kSampleBytes bytes. bitLength is the number of bits minus one: 63 for a 64-bit
// slice, 127 for a 128-bit block.
void appendSample(std::vector<std::uint8_t>& out, std::uint16_t bitOffset, std::uint8_t bitLength, std::uint8_t channel) {
    appendU16(out, bitOffset);
    out.push_back(bitLength);
    out.push_back(channel);
    appendU32(out, 0); // sample positions 0, 0, 0, 0
    appendU32(out, 0); // sampleLower
    appendU32(out, 0xFFFFFFFFu); // sampleUpper
}

} // namespace

std::vector<std::uint8_t> basisDataFormat(bool uastc, int channels, bool srgb) {
    std::vector<std::uint8_t> samples;
    if (uastc) {
        static constexpr std::uint8_t kIds[] = {UastcRrr, UastcRrrg, UastcRgb, UastcRgba};
        // Clamping keeps the index inside the table: 2 channels pick UastcRrrg, and 0 or 7 act as
        // 1 or 4.
        appendSample(samples, 0, 127, kIds[(channels < 1 ? 1 : channels > 4 ? 4 : channels) - 1]);
    } else if (channels <= 1) {
        appendSample(samples, 0, 63, Etc1sRrr);
    } else if (channels == 2) {
        appendSample(samples, 0, 63, Etc1sRrr);
        appendSample(samples, 64, 63, Etc1sGgg);
    } else {
        appendSample(samples, 0, 63, Etc1sRgb);
        if (channels >= 4) appendSample(samples, 64, 63, Etc1sAaa);
    }
    // Two samples give 24 + 32 = 56, and the total below adds its own 4 bytes to make 60.
    const auto blockSize = std::uint16_t(kBlockHeaderBytes + samples.size());
    std::vector<std::uint8_t> out;
    appendU32(out, 4u + blockSize); // dfdTotalSize
    appendU32(out, 0);              // vendor id 0 (Khronos), descriptor type 0 (basic)
    appendU16(out, kDescriptorVersion);
    appendU16(out, blockSize);
    out.push_back(uastc ? ColorModelUastc : ColorModelEtc1s);
    out.push_back(kPrimariesBt709);
    out.push_back(srgb ? TransferSrgb : TransferLinear);
    out.push_back(0); // straight alpha
    // Each dimension is stored as its size minus one, so 3, 3, 0, 0 means 4 x 4 x 1 x 1.
    const std::uint8_t dimensions[4] = {3, 3, 0, 0}; // 4 x 4 blocks
    out.insert(out.end(), dimensions, dimensions + 4);
    std::uint8_t planes[8] = {};
    // For ETC1S the plane sizes stay 0, which levelAlignment treats as an unknown block size.
    if (uastc) planes[0] = 16;
    out.insert(out.end(), planes, planes + 8);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

bool parseBasicDescriptor(const std::vector<std::uint8_t>& descriptor, BasicDescriptor& basic) {
    // At least 28 bytes, so every fixed read below, up to p[27], is in bounds.
    if (descriptor.size() < 4 + kBlockHeaderBytes) return false;
    const std::uint8_t* p = descriptor.data();
    if (readU32(p) != descriptor.size()) return false;
    const std::uint32_t vendorAndType = readU32(p + 4);
    if (vendorAndType != 0) return false; // Khronos basic block first
    const std::uint16_t blockSize = readU16(p + 10);
    // The lower bound must hold before the subtraction in the next check, and the upper bound
    // keeps the sample loop inside the descriptor.
    if (blockSize < kBlockHeaderBytes || blockSize > descriptor.size() - 4) return false;
    if ((blockSize - kBlockHeaderBytes) % kSampleBytes != 0) return false;
    basic.colorModel = p[12];
    basic.colorPrimaries = p[13];
    basic.transferFunction = p[14];
    basic.flags = p[15];
    for (int i = 0; i < 4; ++i) basic.texelBlockDimension[i] = p[16 + i];
    for (int i = 0; i < 8; ++i) basic.bytesPlane[i] = p[20 + i];
    basic.channelIds.clear();
    // Offsets count from the block, which starts after the 4-byte total; the channel is byte 3 of
    // a sample, so the first is p[31].
    for (std::size_t s = kBlockHeaderBytes; s < blockSize; s += kSampleBytes) basic.channelIds.push_back(p[4 + s + 3] & 0x0F);
    return true;
}

} // namespace tsnx::Ktx2
