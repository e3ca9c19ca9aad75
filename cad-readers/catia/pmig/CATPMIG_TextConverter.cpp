#include "pmig/CATPMIG_TextConverter.h"

#include <cfloat>
#include <cmath>
#include <optional>

#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/PMIG/BasePMIG_Helper.h"
#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_LeaderGen.h"
#include "pmig/CATPMIG_TextHelper.h"

namespace ferrox::internal {

namespace {

using Vec3 = CATPMISchema_Point3;

double Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::optional<Vec3> Unit(const Vec3& v)
{
    const double length = std::sqrt(Dot(v, v));
    if (!std::isfinite(length) || !(length > 1e-12)) {
        return std::nullopt;
    }
    return Vec3{v[0] / length, v[1] / length, v[2] / length};
}

// The plane at the view origin facing the capture's camera, X along the
// camera direction's part across the line of sight. None when the camera's
// points coincide or its direction runs along the line of sight: such a
// capture spans no plane.
std::optional<ModelData_Plane> CapturePlane(const CATPMISchema_Capture& capture, const CATPMISchema_View& view)
{
    const Vec3& a = capture.CameraPoint;
    const Vec3& b = capture.CameraSecondPoint;
    const auto n = Unit({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
    if (!n) {
        return std::nullopt;
    }
    const Vec3& d = capture.CameraDirection;
    const double along = Dot(d, *n);
    const auto x = Unit({d[0] - along * (*n)[0], d[1] - along * (*n)[1], d[2] - along * (*n)[2]});
    if (!x || !std::isfinite(view.Origin[0] + view.Origin[1] + view.Origin[2])) {
        return std::nullopt;
    }
    const ModelData_Axis3Placement placement(ModelData_Point(view.Origin[0], view.Origin[1], view.Origin[2]),
                                             ModelData_Direction((*n)[0], (*n)[1], (*n)[2]),
                                             ModelData_Direction((*x)[0], (*x)[1], (*x)[2]));
    return ModelData_Plane(placement);
}

} // namespace

ModelData_PMIData CATPMIG_TextConverter::Convert(const CATPMISchema_Text& text, const CATPMISchema_View& view,
                                                 CATPMIG_Context& context)
{
    CATPMIG_GraphicsContainer result;
    std::optional<ModelData_Plane> facing;
    if (text.Flag1) {
        for (const auto& capture : context.Storage().captures) {
            if (!capture) {
                continue;
            }
            for (const auto& shown : capture->Annotations) {
                if (shown && shown->Tag == text.Tag) {
                    if (auto plane = CapturePlane(*capture, view)) {
                        facing = std::move(plane);
                    }
                    break;
                }
            }
        }
    }
    if (facing) {
        result.SetPlane(*facing);
    } else {
        CATPMIG_ConverterHelper::FillPlane(result, text, view);
    }

    CATPMIG_GraphicsContainer rendered(result.Plane());
    CATPMIG_TextHelper::RenderRTFString(text.Text, context.Standard(), view.DisplayRatio, rendered);

    ModelData_Point2d point(text.PositionX, text.PositionY);
    if (facing) {
        const CATPMIG_GraphicsContainer viewPlane(CATPMIG_ConverterHelper::ConvertPlane(text, view));
        point = BasePMIG_Helper::ProjectPointOnPlane(result.Plane(), viewPlane.Make3d(point));
    }
    const BasePMIG_PositionPoint anchor(point, CATPMIG_ConverterHelper::ConvertToBasePosition(text.AnchorPosition));
    const CATPMIG_DisplayInfo info(context.Standard(), text.Text.FontSize(), view.DisplayRatio);

    ModelData_Box2d leaderBox;
    if (text.StateFlag) {
        result.AppendContainer(rendered, anchor);
        leaderBox = result.ComputeBox();
    } else {
        CATPMIG_GraphicsContainer scratch(result.Plane());
        scratch.AppendContainer(rendered, anchor);
        const ModelData_Box2d box = scratch.ComputeBox();
        if (!box.IsEmpty()) {
            leaderBox = ModelData_Box2d(ModelData_Point2d(box.XMin(), box.YMin() - 2.0 * info.TextPadding()),
                                        box.MaxCorner());
        }
    }
    for (const auto& leader : text.Leaders) {
        if (!leader) {
            continue;
        }
        CATPMIG_TextLeaderGen generator(leaderBox, info, *leader);
        generator.leftTailLength = text.LeaderDelta[0];
        generator.rightTailLength = text.LeaderDelta[1];
        generator.FinalizeLeader(result);
    }
    return CATPMIG_ConverterHelper::MakeResult(result, ModelData_PMIT_Text, &text, context);
}

} // namespace ferrox::internal
