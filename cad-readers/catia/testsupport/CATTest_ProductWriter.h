#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferrox::internal::test {

// Writes whole product files whose root object lists components that refer
// to other files through the document's symbols, each with its name, its
// placement ("_Position", stored by columns), and optionally a colour
// ("VPAsm") and "VPGlobal" false; and the "Top" fixture of product tests.
class CATTest_ProductWriter
{
public:
    using Positions = std::vector<double>;

    struct Component
    {
        std::string name;
        std::string kind; // "CATPart" or "CATProduct"
        std::string storedPath;
        Positions position;
        std::optional<std::array<std::uint8_t, 3>> colour;
        bool hidden = false;
    };

    // The product file, saved as `savedAs` (its document's first symbol);
    // its root object carries the part number when one is given.
    static std::vector<unsigned char> Product(const std::string& savedAs, const std::vector<Component>& components,
                                              const std::string& partNumber = "");
    // A part file with the test scene's tessellation (88 triangles).
    static std::vector<unsigned char> TessellatedPart();

    static Positions Translation(double x, double y, double z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}; }
    // 90 degrees about z (x goes to y), then the translation.
    static Positions AboutZ(double x, double y, double z) { return {0, 1, 0, -1, 0, 0, 0, 0, 1, x, y, z}; }
    // 90 degrees about x (y goes to z), then the translation.
    static Positions AboutX(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, -1, 0, x, y, z}; }

    // Writes the "Top" fixture into the folder and answers Top's path:
    // prod/Top.CATProduct (saved as "C:\work\proj\Top.CATProduct", part
    // number "TOP-1") with
    // "Bracket.1" at (100, 0, 0) and "Bracket.2" (90 degrees about z, then
    // (0, 50, 0), blue) of prod/parts/Bracket.CATPart, "Pin.1" at (0, 0, 40)
    // of "D:\old\Pin.CATPart" (found as prod/Pin.CATPart), "Sub.1" and
    // "Sub.2" at (200, 0, 0) and (300, 0, 0) of prod/sub/Sub.CATProduct
    // (holding "Pin.2" at (0, 0, 10) and "Pin.3" (90 degrees about x, then
    // (0, 20, 0)) of "C:\work\proj\Pin.CATPart"), the hidden "Hidden.1" and
    // "Missing.1" of "C:\work\proj\parts\Gone.CATPart", which is not there.
    static std::string WriteTop(const std::string& folder);
};

} // namespace ferrox::internal::test
