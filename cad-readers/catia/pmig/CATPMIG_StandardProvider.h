#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/property_tree/ptree.hpp>

namespace ferrox::internal {

// The values of a part's drafting standard that the PMI drawing reads: end
// symbol sizes, leader gaps, default leader ends and dimension gaps. Built
// from the standard's property tree; what the tree lacks reads as zero, and
// so does a value whose text is not one number (with a warning naming its
// key path), so that one bad value never costs the part's PMI.
class CATPMIG_StandardProvider
{
public:
    enum CrossType : std::int32_t
    {
        Cross = 1,
        Plus = 2
    };
    enum ArrowType : std::int32_t
    {
        SimpleArrow = 3,
        SymetricArrow = 4,
        ClosedArrow = 5,
        FilledArrow = 6,
        DoubleArrow = 15,
        DoubleFilledArrow = 17
    };
    enum CircleType : std::int32_t
    {
        SymetricCircle = 7,
        Circle = 8,
        FilledCircle = 9,
        CrossCircle = 10
    };
    enum SquareType : std::int32_t
    {
        WhiteFilledSquare = 11,
        BlackFilledSquare = 12
    };
    enum TriangleType : std::int32_t
    {
        Triangle = 13,
        FilledTriangle = 14
    };

    struct ArrowParameters
    {
        double length = 0.0;
        // Degrees: the whole opening of the head.
        double angle = 0.0;
    };

    class ParsedStandards
    {
    public:
        ArrowParameters GetArrowParameters(ArrowType type) const;
        double GetCircleParameters(CircleType type) const;
        double GetCrossParameters(CrossType type) const;
        double GetSquareParameters(SquareType type) const;
        double GetTriangleParameters(TriangleType type) const;

        std::unordered_map<std::int32_t, ArrowParameters> arrows;
        std::unordered_map<std::int32_t, double> circles;
        std::unordered_map<std::int32_t, double> crosses;
        std::unordered_map<std::int32_t, double> squares;
        std::unordered_map<std::int32_t, double> triangles;
    };

    struct AnnotationTextParameters
    {
        double leaderGap = 0.0;
        double leaderVertSpace = 0.0;
    };
    struct DimensionParameters
    {
        double textGap = 0.0;
        double frameGap = 0.0;
        // How far a dimension line runs on behind a reversed end symbol.
        double reversedExtension = 0.0;
        double reverseLimit = 0.0;
    };
    struct DimensionsSystemParameters
    {
        double offsetLinear = 0.0;
        double offsetRadial = 0.0;
    };
    struct DiameterDimensionParameters
    {
        bool oneSided = false;
        double leaderLength = 0.0;
    };

    // The keys of three dimension values whose stored names are this
    // reader's own choice.
    static constexpr const char* ReversedExtensionKey = "DIMLReversedExtension";
    static constexpr const char* LinearDimensionKey = "LinearDimension";
    static constexpr const char* DiameterFlagKey = "OneSidedLine";

    explicit CATPMIG_StandardProvider(const boost::property_tree::ptree& standard = {});

    bool IsANSIStyle() const { return text.leaderGap != 0.0 && text.leaderVertSpace == 0.0; }

    ParsedStandards symbols;
    double waveDiameter = 0.0;
    AnnotationTextParameters text;
    std::int32_t datumFeatureLeaderEnd = 0;
    std::int32_t datumTargetLeaderEnd = 0;
    std::int32_t textLeaderEnd = 0;
    std::int32_t toleranceLeaderEnd = 0;
    DimensionParameters dimension;
    DimensionsSystemParameters dimensionsSystem;
    DiameterDimensionParameters diameterDimension;
    double linearLeaderLength = 0.0;

    // The first child with the key; without one, false and the tree itself.
    static std::pair<bool, const boost::property_tree::ptree*> FindChild(const std::string& key,
                                                                         const boost::property_tree::ptree& tree);
    static std::pair<bool, const boost::property_tree::ptree*>
    FindChildByPath(const boost::property_tree::ptree& tree, std::initializer_list<const char*> keys);
    // The node's own text as one decimal number in the classic locale, blanks
    // around it allowed; anything else reads 0 and warns with the path.
    static double ReadDouble(const boost::property_tree::ptree& node, const std::string& path);
    // The default leader end code below a style node; 0 for unknown names.
    static std::int32_t ReadLeaderEndSymbol(const boost::property_tree::ptree& style);

private:
    void ParseStandards(const boost::property_tree::ptree& standard);
    void ParseDimensionParameters(const boost::property_tree::ptree& standard);
};

} // namespace ferrox::internal
