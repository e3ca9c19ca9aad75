// The given-flags scanner against the MTL parser: the same number of
// materials, and every value that differs from its default was given.
#include "obj/MtlGivenFlags.h"

#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// NaN compares unequal to everything, so a NaN from the parser counts as differing and needs its
// flag too.
bool differs(double value, double fallback) { return !(value == fallback); }
bool differs3(const double* v, double fallback) {
    return differs(v[0], fallback) || differs(v[1], fallback) || differs(v[2], fallback);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::map<std::string, int> names;
    std::vector<tinyobj::material_t> materials;
    std::string warnings, errors;
    tinyobj::LoadMtl(&names, &materials, &in, &warnings, &errors);
    std::vector<tsnx::MtlGivenFlags> flags;
    tsnx::scanMtlGivenFlags(text, flags);
    // The loop below indexes flags by material position, so unequal counts must trap before it
    // runs.
    if (flags.size() != materials.size()) __builtin_trap();
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const tinyobj::material_t& m = materials[i];
        const tsnx::MtlGivenFlags& f = flags[i];
        // A diffuse texture without Kd gives the parser's grey.
        const bool textureGrey = m.diffuse[0] == 0.6 && m.diffuse[1] == 0.6 && m.diffuse[2] == 0.6;
        // The checks run one way: a value that was given but equals its default passes. The grey
        // test above compares with 0.6 exactly, which works because the parser's numbers are
        // doubles here, as differs3 requires; a float 0.6 widened to double would not be equal.
        if (differs3(m.diffuse, 0) && !f.Kd && !textureGrey) __builtin_trap();
        if (differs3(m.ambient, 0) && !f.Ka) __builtin_trap();
        if (differs3(m.specular, 0) && !f.Ks) __builtin_trap();
        if (differs3(m.transmittance, 0) && !f.Kt) __builtin_trap();
        if (differs3(m.emission, 0) && !f.Ke) __builtin_trap();
        // Shininess, ior and dissolve start at 1 in the parser, the other numbers at 0. The
        // fallback passed must match, or an untouched material would trap.
        if (differs(m.shininess, 1) && !f.Ns) __builtin_trap();
        if (differs(m.ior, 1) && !f.Ni) __builtin_trap();
        // Two keywords, d and Tr, set the one dissolve field, so either flag accounts for the
        // value.
        if (differs(m.dissolve, 1) && !f.d && !f.Tr) __builtin_trap();
        if (m.illum != 0 && !f.illum) __builtin_trap();
        if (differs(m.roughness, 0) && !f.Pr) __builtin_trap();
        if (differs(m.metallic, 0) && !f.Pm) __builtin_trap();
        if (differs(m.sheen, 0) && !f.Ps) __builtin_trap();
        if (differs(m.clearcoat_thickness, 0) && !f.Pc) __builtin_trap();
        if (differs(m.clearcoat_roughness, 0) && !f.Pcr) __builtin_trap();
        if (differs(m.anisotropy, 0) && !f.aniso) __builtin_trap();
        if (differs(m.anisotropy_rotation, 0) && !f.anisor) __builtin_trap();
    }
    return 0;
}
