#pragma once

#include <array>
#include <cstddef>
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
        std::string kind; // "CATPart" or "CATProduct"; empty for an internal sub-product
        std::string storedPath;
        Positions position{};
        std::optional<std::array<std::uint8_t, 3>> colour = std::nullopt;
        bool hidden = false;
        // An internal sub-product: an object of this type in the same file
        // listing these components, which the component refers to; the
        // component lists one context object per placement given here.
        std::string internalType{};
        std::vector<Component> internalComponents{};
        std::vector<Positions> contextPositions{};
    };

    // The product file, saved as `savedAs` (its document's first symbol);
    // its root object carries the part number when one is given.
    static std::vector<unsigned char> Product(const std::string& savedAs, const std::vector<Component>& components,
                                              const std::string& partNumber = "");
    // Release 22 part files of one body each, named through the B-rep graph,
    // with a tessellation of that body:
    // - the bracket: the box 40 x 20 x 10 of a "HybridBody" whose "MMAlias"
    //   is "BracketBody", 12 triangles in six faces, five grey (153, 153,
    //   153) and the second red; mass 2.5, part number "BR-100", revision
    //   "B", made;
    // - the pin: the cylinder of radius 5 and height 30 of a feature of type
    //   "PinBody" and secondary type "Solid", 32 segments (128 triangles) in
    //   green (0, 204, 0).
    static std::vector<unsigned char> BracketPart();
    static std::vector<unsigned char> PinPart();
    static constexpr std::size_t PinTriangles = 128;
    // A CGR file of the bracket's tessellation and a cylinder representation
    // of 16 rim points (64 triangles) whose attribute word has bit 0x10 and
    // whose colour is blue.
    static std::vector<unsigned char> BracketCgr();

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
    // "Missing.1" of "C:\work\proj\parts\Gone.CATPart", which is not there,
    // and "Comp.1" of an internal sub-product of type "Comp" holding "Pin.4"
    // of "C:\work\proj\Pin.CATPart", placed at (9, 9, 9) on its own object
    // and at (0, 0, 5) on Comp.1's context object; and prod/Bracket.cgr.
    static std::string WriteTop(const std::string& folder);
};

} // namespace ferrox::internal::test
