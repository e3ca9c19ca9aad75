/*
 * Turns one schema dimension, placed in a view, into graphical PMI data. A static step first
 * copies the schema's positional fields into a struct of named values. The private drawing steps
 * mostly return nothing, so what they share lives in members: the value, text end and corner
 * points, the text boxes and the curve the dimension line follows. One object therefore works on
 * one dimension at a time, and conversion changes it.
 */
#pragma once

#include <memory>
#include <string>

#include "kit/ModelData/ModelData_PMIData.h"
#include "pmig/CATPMIG_Context.h"
#include "pmig/CATPMIG_DimensionCurves.h"
#include "pmig/CATPMIG_GraphicsContainer.h"

namespace ferrox::internal {

// A dimension as graphical PMI: extension lines, the dimension line (an arc
// for angular dimensions), end symbols, and the value with its prefixes,
// tolerance, side texts and frame, in one of the linear layouts or as a
// diameter.
class CATPMIG_DimensionConverter
{
public:
    // The dimension's values by meaning, taken from the schema's fields by
    // position (see ReadFields for which field holds which value).
    struct Fields
    {
        // A Fields that nothing has filled is not all zero: kind is -1, precision 1, placementMode
        // 1, directionStyle 2, and shown is true.
        std::int32_t kind = -1;
        bool fullDiameterLine = false;
        ModelData_Point2d point1, point2, extensionOrigin1, extensionOrigin2;
        double value = 0.0;
        double extensionOverrun1 = 0.0, extensionOverrun2 = 0.0;
        double extensionGap1 = 0.0, extensionGap2 = 0.0;
        std::int32_t symbol1 = 0, symbol2 = 0, lineLayout = 0, arrowMode = 0;
        double legLength = 0.0, leaderAngle = 0.0, leaderLength = 0.0;
        double fontSize = 0.0, precision = 1.0;
        std::int32_t unitCode = 0;
        std::string prefixText1, prefixText2, textBefore, textAfter;
        std::int32_t toleranceKind = 0;
        double toleranceUpper = 0.0, toleranceLower = 0.0;
        ModelData_Point2d valueOffset;
        std::int32_t frameKind = 0;
        std::int32_t placementMode = 1, directionStyle = 2;
        bool shown = true;
    };
    static Fields ReadFields(const CATPMISchema_Dimension& dimension);

    static int Decimals(double precision);
    static int ToleranceMode(std::int32_t kind, double upper, double lower);

    ModelData_PMIData Convert(const CATPMISchema_Dimension& dimension, const CATPMISchema_View& view,
                              CATPMIG_Context& context);

    CATPMIG_GraphicsContainer container;

private:
    using Curve = CATPMIG_DimensionConverterHelper::DimensionCurve;

    void DrawLinearDimension(const CATPMIG_DisplayInfo& info);
    // The three layout methods take both extend flags by non-const reference, whereas
    // DrawDimensionArrow takes its single flag by value.
    void DrawLinearRegular(const CATPMIG_DisplayInfo& info, bool& extend1, bool& extend2);
    void DrawLinearTwoParts(const CATPMIG_DisplayInfo& info, bool& extend1, bool& extend2);
    void DrawLinearLeaderTwoParts(const CATPMIG_DisplayInfo& info, bool& extend1, bool& extend2);
    void DrawDiameterDimension(const CATPMIG_DisplayInfo& info);
    void ShiftValuePointToIgnoreText(ModelData_Point2d& point, BasePMIG_Position position) const;
    void DrawDimensionArrow(const Curve& curve, std::int32_t symbol, const ModelData_Point2d& point,
                            const ModelData_Direction2d& direction, const CATPMIG_DisplayInfo& info, bool extend);
    void DrawCentralLineWithIntersection(const ModelData_Box2d& textBox, const CATPMIG_DisplayInfo& info);
    ModelData_Point2d DrawExtensionToText(const ModelData_Direction2d& direction, const ModelData_Box2d& textBox,
                                          const CATPMIG_DisplayInfo& info);
    bool Reversed(const CATPMIG_DisplayInfo& info) const;
    double TextGap(const CATPMIG_DisplayInfo& info) const;

    Fields f;
    ModelData_Point2d valuePoint{0.0, 0.0};
    ModelData_Point2d textEndPoint{0.0, 0.0};
    ModelData_Point2d cornerPoint{0.0, 0.0};
    // GenerateDimensionCurve returns null for an angular dimension whose extension lines are
    // parallel or whose first point lies at the vertex, so a pointer obtained from it needs a test
    // before use.
    std::shared_ptr<Curve> dimensionCurve;
    BasePMIG_GraphicsContainer valueContainer;
    ModelData_Box2d valueBox, beforeTextBox, afterTextBox;
};

} // namespace ferrox::internal
