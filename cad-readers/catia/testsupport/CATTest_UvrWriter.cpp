#include "testsupport/CATTest_UvrWriter.h"

#include <cmath>
#include <cstring>
#include <random>

#include "testsupport/CATTest_StgTreeWriter.h"

namespace ferrox::internal::test {

CATTest_UvrWriter& CATTest_UvrWriter::Byte(std::uint8_t value)
{
    out.push_back(value);
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::U32(std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::Float(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

CATTest_UvrWriter& CATTest_UvrWriter::EncodedInt(std::uint32_t value)
{
    return value < 0xFF ? Byte(static_cast<std::uint8_t>(value)) : Byte(0xFF).U32(value);
}

CATTest_UvrWriter& CATTest_UvrWriter::Bits(const std::vector<std::pair<std::uint32_t, unsigned>>& fields)
{
    std::uint64_t word = 0;
    unsigned used = 0;
    for (const auto& [value, width] : fields) {
        word |= (static_cast<std::uint64_t>(value) & ((std::uint64_t(1) << width) - 1)) << used;
        used += width;
        if (used >= 32) {
            U32(static_cast<std::uint32_t>(word));
            word >>= 32;
            used -= 32;
        }
    }
    if (used > 0) {
        U32(static_cast<std::uint32_t>(word));
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::PackedBytes(std::uint32_t value, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::GraphicPrimitive(std::uint16_t length)
{
    U32(0).Byte(length & 0xFF).Byte(length >> 8);
    if (length >= 2 && length <= 65534) {
        out.insert(out.end(), length, 0);
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::Positions(const std::vector<std::array<float, 3>>& points,
                                                const std::vector<int>& codes)
{
    std::vector<std::uint8_t> codeBytes((points.size() + 3) / 4, 0);
    std::vector<float> values;
    for (std::size_t i = 0; i < points.size(); ++i) {
        codeBytes[i / 4] |= static_cast<std::uint8_t>(codes[i] << (2 * (i % 4)));
        const auto& p = points[i];
        switch (codes[i]) {
        case 0:
            values.insert(values.end(), {p[0], p[1], p[2]});
            break;
        case 2:
            values.push_back(p[2]);
            break;
        case 3:
            values.insert(values.end(), {p[1], p[2]});
            break;
        default:
            break;
        }
    }
    out.insert(out.end(), codeBytes.begin(), codeBytes.end());
    EncodedInt(static_cast<std::uint32_t>(values.size()));
    for (float v : values) {
        Float(v);
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::Normals(const std::vector<std::array<float, 3>>& normals)
{
    std::vector<std::uint8_t> codeBytes((normals.size() + 1) / 2, 0);
    std::vector<std::int16_t> values;
    for (std::size_t i = 0; i < normals.size(); ++i) {
        const auto& n = normals[i];
        int code = -1;
        for (int axis = 0; axis < 3 && code < 0; ++axis) {
            const int others = (axis + 1) % 3, last = (axis + 2) % 3;
            if (n[others] == 0.0F && n[last] == 0.0F && std::fabs(n[axis]) == 1.0F) {
                code = 6 + 2 * axis + (n[axis] < 0 ? 1 : 0);
            }
        }
        if (code < 0) {
            int axis = 0;
            for (int k = 1; k < 3; ++k) {
                if (std::fabs(n[k]) > std::fabs(n[axis])) {
                    axis = k;
                }
            }
            code = 2 * axis + (n[axis] < 0 ? 1 : 0);
            for (int k = 0; k < 3; ++k) {
                if (k != axis) {
                    values.push_back(static_cast<std::int16_t>(std::lround(n[k] * 32767.0F)));
                }
            }
        }
        codeBytes[i / 2] |= static_cast<std::uint8_t>(code << (4 * (i % 2)));
    }
    EncodedInt(static_cast<std::uint32_t>(values.size()));
    for (std::int16_t v : values) {
        Byte(static_cast<std::uint8_t>(v & 0xFF)).Byte(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    out.insert(out.end(), codeBytes.begin(), codeBytes.end());
    return *this;
}

std::vector<std::uint8_t> CATTest_UvrWriter::TessellationContainer(const std::vector<std::uint8_t>& payload,
                                                                  std::uint32_t version, int layout)
{
    CATTest_StgTreeWriter tree("Root");
    tree.version = layout;
    CATTest_UvrWriter describe;
    describe.U32(version).U32(0);
    tree.AddStream(tree.AddStorage(0, "Describe"), "MainDataStream", describe.out);
    tree.AddStream(tree.AddStorage(0, "Header"), "MainDataStream", std::vector<unsigned char>{1, 0, 0, 0});
    const auto scene = tree.AddStorage(0, "SceneGraph");
    tree.AddStream(scene, "MainDataStream", payload, payload.size() > 64 ? 3 : 1);
    tree.AddStream(scene, "SurfacicReps", std::vector<unsigned char>{0, 0, 0, 0});
    tree.AddStream(0, "MAIN", std::vector<unsigned char>{0});
    return tree.Write();
}

void CATTest_UvrWriter::RealMix(std::size_t count, unsigned seed, std::vector<std::array<float, 3>>& points,
                                std::vector<int>& codes, std::vector<std::array<float, 3>>& normals)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-50.0F, 50.0F);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_int_distribution<int> percent(0, 99);
    std::array<float, 3> p = {0, 0, 0};
    points.clear();
    codes.clear();
    normals.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const int roll = i == 0 ? 99 : percent(random);
        const int code = roll < 45 ? 2 : roll < 88 ? 1 : roll < 95 ? 3 : 0;
        if (code == 0) {
            p = {coordinate(random), coordinate(random), coordinate(random)};
        } else if (code == 2) {
            p[2] = coordinate(random);
        } else if (code == 3) {
            p[1] = coordinate(random);
            p[2] = coordinate(random);
        }
        points.push_back(p);
        codes.push_back(code);
        if (percent(random) < 10) {
            std::array<float, 3> axis = {0, 0, 0};
            axis[percent(random) % 3] = percent(random) % 2 ? 1.0F : -1.0F;
            normals.push_back(axis);
            continue;
        }
        std::array<float, 3> n = {unit(random), unit(random), unit(random)};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-3F) {
            n = {0.0F, 0.0F, 1.0F};
        } else {
            n = {n[0] / length, n[1] / length, n[2] / length};
        }
        normals.push_back(n);
    }
}

} // namespace ferrox::internal::test
