/*
 * Draws the leader of a text, tolerance or datum annotation: the end symbol at the target point,
 * an optional tail beside the annotation, and the line joining the two. The constructors choose
 * where on the annotation's box the leader attaches; restrictions and tail lengths must be set
 * before FinalizeLeader, which does all the drawing. That method relies on virtual steps, so the
 * text variant supplies its own tail and the tolerance variant also clips lines against obstacle
 * boxes. Restrictions shorten the lines at the target, at the start or along the tail.
 */
#include "pmig/CATPMIG_LeaderGen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kit/ModelData/ModelData_XYTraits.h"
#include "kit/PMIG/BasePMIG_CurveSegmentIntersector.h"
#include "kit/PMIG/BasePMIG_PositionHelper.h"
#include "pmig/CATPMIG_ConverterHelper.h"

namespace ferrox::internal {

namespace {


ModelData_Point2d Centre(const ModelData_Box2d& box)
{
    return ModelData_Point2d((box.XMin() + box.XMax()) / 2.0, (box.YMin() + box.YMax()) / 2.0);
}

// The unit vector from a to b; below the length the vector as it is.
std::pair<double, double> Unit(const ModelData_Point2d& a, const ModelData_Point2d& b, double zero)
{
    // The fallback returns a tiny or zero vector instead of dividing by almost nothing, so moving
    // a point along it leaves that point practically where it was.
    const double dx = b.X() - a.X();
    const double dy = b.Y() - a.Y();
    const double length = std::hypot(dx, dy);
    return length > zero ? std::make_pair(dx / length, dy / length) : std::make_pair(dx, dy);
}

} // namespace

// The leader is kept by address, so it must outlive this object. The attachment point starts at
// the centre of the box until a position is set.
CATPMIG_LeaderGen::CATPMIG_LeaderGen(const ModelData_Box2d& box, const CATPMIG_DisplayInfo& info,
                                     const CATPMISchema_Leader& leader, ParentType parent)
    : displayInfo(info), attachmentBox(box), attachmentPoint(Centre(box)), leader(&leader), parentType(parent)
{
}

void CATPMIG_LeaderGen::SetAttachmentPos(BasePMIG_Position position)
{
    attachmentPosition = position;
    attachmentPoint = BasePMIG_PositionHelper::Apply(attachmentBox, position);
}

void CATPMIG_LeaderGen::AddRestriction(RestrictionPosition position, double length)
{
    // There is one entry per position, and the longest request wins: 2 followed by 3 leaves 3, and
    // a later 1 changes nothing.
    for (auto& restriction : restrictions) {
        if (restriction.first == position) {
            restriction.second = std::max(restriction.second, length);
            return;
        }
    }
    restrictions.emplace_back(position, length);
}

void CATPMIG_LeaderGen::AddTailSymbol(CATPMIG_GraphicsContainer& container, const ModelData_Point2d& point) const
{
    // Code 1 draws one circle and code 2 adds a larger concentric one; other codes draw nothing.
    // At a text size of 4 the radii are 1 and 1.5.
    const int tail = leader->SymbolTypeTail;
    if (tail != 1 && tail != 2) {
        return;
    }
    const ModelData_Point centre = container.Make3d(point);
    container.AddCircle(centre, 0.25 * displayInfo.TextSize(), 0.0, 2.0 * M_PI);
    if (tail == 2) {
        container.AddCircle(centre, 0.375 * displayInfo.TextSize(), 0.0, 2.0 * M_PI);
    }
}

std::int32_t CATPMIG_LeaderGen::GetLeaderEndSymbolType() const
{
    // The leader's own symbol comes first, then the standard's entry for the kind of parent, then
    // a fixed code; -1 means unset in both of the first two.
    if (leader->SymbolType != -1) {
        return leader->SymbolType;
    }
    const auto orDefault = [](std::int32_t code, std::int32_t fallback) { return code == -1 ? fallback : code; };
    switch (parentType) {
    case DatumFeatureParent:
        return orDefault(displayInfo.GetDatumFeatureParameters(), 25);
    case DatumTargetParent:
        return orDefault(displayInfo.GetDatumTargetParameters(), 14);
    case TextParent:
        return orDefault(displayInfo.GetTextParameters(), 17);
    case ToleranceParent:
        return orDefault(displayInfo.GetToleranceParameters(), 17);
    }
    return 0;
}

void CATPMIG_LeaderGen::AddLine2d(CATPMIG_GraphicsContainer& container, const ModelData_Point2d& from,
                                  const ModelData_Point2d& to) const
{
    container.AddLine(from, to);
}

bool CATPMIG_LeaderGen::ComputeTailPoint(ModelData_XY& tail) const
{
    // The base leader has no tail, so its tail point is the attachment point. Derived classes also
    // set the point when they return false, because FinalizeLeader uses it either way.
    tail = ModelData_XY(attachmentPoint.X(), attachmentPoint.Y());
    return false;
}

BasePMIG_Position CATPMIG_LeaderGen::ConvertToPosition(int) const
{
    return BasePMIG_Center;
}

void CATPMIG_LeaderGen::FinalizeLeader(CATPMIG_GraphicsContainer& container)
{
    // An infinite box gives no place to attach to, so not even the end symbol is drawn.
    if (attachmentBox.IsInfinite()) {
        return;
    }
    const double zero = ModelData_XYTraits<double>::Zero;
    ModelData_Point2d a = attachmentPoint;
    const auto gaps = displayInfo.GetAnnotationTextParameters();
    const bool text = parentType == TextParent;
    if (text && !displayInfo.IsANSIStyle()) {
        a = ModelData_Point2d(a.X(), a.Y() - (gaps.leaderVertSpace + 1.0));
        container.AddLine(a, ModelData_Point2d(a.X() + std::fabs(attachmentBox.XMax() - attachmentBox.XMin()), a.Y()));
    }
    ModelData_XY tailXY;
    const bool hasTail = ComputeTailPoint(tailXY);
    ModelData_Point2d t(tailXY.X(), tailXY.Y());
    if (text && displayInfo.IsANSIStyle()) {
        // Both ends move by the same gap, which clears the text without changing the tail's
        // length. Without a tail the points coincide, the vector is zero and neither moves.
        const auto [ux, uy] = Unit(a, t, zero);
        a = ModelData_Point2d(a.X() + gaps.leaderGap * ux, a.Y() + gaps.leaderGap * uy);
        t = ModelData_Point2d(t.X() + gaps.leaderGap * ux, t.Y() + gaps.leaderGap * uy);
    }
    ModelData_Point2d e(leader->PointX, leader->PointY);
    // This direction is taken before any shortening and used for both the symbol and the cut at
    // the end point, so the line stays aligned with its symbol.
    const auto [dx, dy] = Unit(t, e, DBL_MIN);
    const ModelData_Direction2d dir(dx, dy);
    const double trim =
        CATPMIG_ConverterHelper::AddLeaderSymbol(container, GetLeaderEndSymbolType(), e, dir, displayInfo);
    // The symbol's cut joins any restriction the caller set at the same end, and the longer one
    // applies. It stays stored after the call.
    if (trim > 0.0) {
        AddRestriction(AtEndPoint, trim);
    }
    // Drawn before the start is shortened, so the circles are centred on the full tail point.
    AddTailSymbol(container, t);
    const auto find = [this](RestrictionPosition position) -> const double* {
        for (const auto& restriction : restrictions) {
            if (restriction.first == position) {
                return &restriction.second;
            }
        }
        return nullptr;
    };
    // With the target at (10, 0), a direction of (1, 0) and a cut of 2, the line ends at (8, 0).
    if (const double* d0 = find(AtEndPoint)) {
        e = ModelData_Point2d(e.X() - *d0 * dx, e.Y() - *d0 * dy);
    }
    const bool noTailLine = !hasTail;
    // A cut at the start applies only when the line leaves the annotation directly; with a tail,
    // the line begins at the tail's end instead.
    if (const double* d1 = find(AtStart); d1 != nullptr && !hasTail) {
        const auto [ux, uy] = Unit(t, e, zero);
        t = ModelData_Point2d(t.X() + *d1 * ux, t.Y() + *d1 * uy);
    }
    ModelData_Point2d s = a;
    // The point p lies the given distance along the tail from the attachment. For a tail from 0 to
    // 10 and a distance of 6, 4 remains, so the tail is drawn from 6 to 10 and the leader leaves
    // from 10. For a distance of 2, 8 remains, the ends swap, and the leader leaves from 2.
    if (const double* d2 = find(AlongTail)) {
        const auto [ux, uy] = Unit(a, t, zero);
        const ModelData_Point2d p(a.X() + *d2 * ux, a.Y() + *d2 * uy);
        s = p;
        if (*d2 < std::hypot(t.X() - p.X(), t.Y() - p.Y())) {
            s = t;
            t = p;
        }
    }
    // The centre position has no side for a tail to leave from, so the tail is skipped there even
    // if a tail length is set.
    if (attachmentPosition != BasePMIG_Center && !noTailLine) {
        AddLine2d(container, s, t);
    }
    // Both lines go through the virtual AddLine2d, which is how a tolerance leader gets them
    // clipped.
    AddLine2d(container, e, t);
}

CATPMIG_TextLeaderGen::CATPMIG_TextLeaderGen(const ModelData_Box2d& box, const CATPMIG_DisplayInfo& info,
                                             const CATPMISchema_Leader& leader)
    : CATPMIG_LeaderGen(box, info, leader, TextParent)
{
    const int anchor = leader.AnchorPoint;
    BasePMIG_Position position;
    if (anchor != 0) {
        position = ConvertToPosition(anchor);
    } else {
        // Without an anchor, the leader takes the side whose middle is nearer to the target, and a
        // tie goes left. For a box from (0, 0) to (10, 2) and a target at (3, 8), the distances
        // are about 7.6 and 9.9, so it attaches on the left.
        const double middle = (box.YMin() + box.YMax()) / 2.0;
        const double left = std::hypot(leader.PointX - box.XMin(), leader.PointY - middle);
        const double right = std::hypot(leader.PointX - box.XMax(), leader.PointY - middle);
        position = left <= right ? BasePMIG_LeftMiddle : BasePMIG_RightMiddle;
    }
    // Outside the ANSI style a text leader attaches at the bottom corner of the chosen side
    // instead of its middle.
    if (!info.IsANSIStyle()) {
        if (position == BasePMIG_LeftMiddle) {
            position = BasePMIG_BottomLeft;
        } else if (position == BasePMIG_RightMiddle) {
            position = BasePMIG_BottomRight;
        }
    }
    SetAttachmentPos(position);
}

bool CATPMIG_TextLeaderGen::ComputeTailPoint(ModelData_XY& tail) const
{
    // Text tails are horizontal and point away from the box, with a separate length for each side.
    // Zero counts as no tail, and so does any position other than the four side ones.
    tail = ModelData_XY(attachmentPoint.X(), attachmentPoint.Y());
    switch (attachmentPosition) {
    case BasePMIG_LeftMiddle:
    case BasePMIG_BottomLeft:
        tail = ModelData_XY(attachmentPoint.X() - leftTailLength, attachmentPoint.Y());
        return leftTailLength != 0.0;
    case BasePMIG_RightMiddle:
    case BasePMIG_BottomRight:
        tail = ModelData_XY(attachmentPoint.X() + rightTailLength, attachmentPoint.Y());
        return rightTailLength != 0.0;
    default:
        return false;
    }
}

BasePMIG_Position CATPMIG_TextLeaderGen::ConvertToPosition(int anchor) const
{
    if (anchor == 1) {
        return BasePMIG_LeftMiddle;
    }
    if (anchor == 2) {
        return BasePMIG_RightMiddle;
    }
    // Anchors other than 1 and 2 give the centre, which rules out a tail.
    return BasePMIG_Center;
}

CATPMIG_ToleranceLeaderGen::CATPMIG_ToleranceLeaderGen(const ModelData_Box2d& box, const BasePMIG_FrameGen& frames,
                                                       const std::vector<ModelData_Box2d>& obstacles,
                                                       const CATPMIG_DisplayInfo& info,
                                                       const CATPMISchema_Leader& leader)
    : CATPMIG_LeaderGen(box, info, leader, ToleranceParent), obstacleBoxes(obstacles)
{
    InitAttachmentBox(frames);
}

void CATPMIG_ToleranceLeaderGen::InitAttachmentBox(const BasePMIG_FrameGen& frames)
{
    const int anchor = leader->AnchorPoint;
    // Must be set before SetAttachmentPos runs, since this class's version places the point on
    // frameBox and not on the whole box.
    frameBox = attachmentBox;
    if (anchor > 0) {
        // Eight anchors per frame, a frame being one row of the feature
        // control frame. The frame generator's FrameBox counts its cells,
        // whose corners lie inside the feature control frame: a tail from
        // there would run along the cells' edges and be clipped away. A row
        // that does not exist, or has no cells, gives the whole box.
        const std::size_t row = static_cast<std::size_t>((anchor - 1) / 8);
        const std::vector<ModelData_Box2d> rows = frames.ComputeRowBoxes();
        if (row < rows.size() && !rows[row].IsInfinite()) {
            frameBox = rows[row];
        }
    }
    BasePMIG_Position position = ConvertToPosition(anchor);
    // Anchor 0 names no row, so the nearer side of the whole box replaces the centre that
    // ConvertToPosition returned; frameBox is still that whole box here.
    if (anchor == 0) {
        const double middle = (attachmentBox.YMin() + attachmentBox.YMax()) / 2.0;
        const double left = std::hypot(leader->PointX - attachmentBox.XMin(), leader->PointY - middle);
        const double right = std::hypot(leader->PointX - attachmentBox.XMax(), leader->PointY - middle);
        position = left <= right ? BasePMIG_LeftMiddle : BasePMIG_RightMiddle;
    }
    SetAttachmentPos(position);
}

void CATPMIG_ToleranceLeaderGen::SetAttachmentPos(BasePMIG_Position position)
{
    attachmentPosition = position;
    attachmentPoint = BasePMIG_PositionHelper::Apply(frameBox, position);
}

BasePMIG_Position CATPMIG_ToleranceLeaderGen::ConvertToPosition(int anchor) const
{
    // Anchors 1 to 8 of a frame: top-left, bottom-left, bottom-right,
    // top-right, left middle, bottom middle, right middle, top middle. An
    // anchor below 0 names no point of a frame: the centre.
    static constexpr BasePMIG_Position table[8] = {
        BasePMIG_TopLeft,     BasePMIG_BottomLeft,   BasePMIG_BottomRight, BasePMIG_TopRight,
        BasePMIG_LeftMiddle,  BasePMIG_BottomMiddle, BasePMIG_RightMiddle, BasePMIG_TopMiddle,
    };
    // Anchor 11 shows the split: (11 - 1) / 8 = 1 selects the second row in InitAttachmentBox, and
    // 10 % 8 = 2 selects its bottom-right corner.
    return anchor > 0 ? table[(anchor - 1) % 8] : BasePMIG_Center;
}

bool CATPMIG_ToleranceLeaderGen::ComputeTailPoint(ModelData_XY& tail) const
{
    // Corners leave sideways like the side middles; only the top and bottom middles get a vertical
    // tail. At the centre the point does not move.
    double dx = 0.0;
    double dy = 0.0;
    switch (attachmentPosition) {
    case BasePMIG_TopMiddle:
        dy = tailLength;
        break;
    case BasePMIG_BottomMiddle:
        dy = -tailLength;
        break;
    case BasePMIG_RightMiddle:
    case BasePMIG_BottomRight:
    case BasePMIG_TopRight:
        dx = tailLength;
        break;
    case BasePMIG_LeftMiddle:
    case BasePMIG_BottomLeft:
    case BasePMIG_TopLeft:
        dx = -tailLength;
        break;
    default:
        break;
    }
    tail = ModelData_XY(attachmentPoint.X() + dx, attachmentPoint.Y() + dy);
    return tailLength != 0.0;
}

// Draws only the parts of the line outside the obstacle boxes. The line is cut wherever it crosses
// a box edge, with parameters running from 0 at one end to 1 at the other, and each piece is kept
// or dropped as a whole.
void CATPMIG_ToleranceLeaderGen::AddLine2d(CATPMIG_GraphicsContainer& container, const ModelData_Point2d& from,
                                           const ModelData_Point2d& to) const
{
    if (!(std::hypot(to.X() - from.X(), to.Y() - from.Y()) > 0.0)) {
        // A point (or a value that is not finite): nothing to clip.
        container.AddLine(from, to);
        return;
    }
    using Intersector = BasePMIG_CurveSegmentIntersector;
    const Intersector::CurveSegment segment = Intersector::MakeLineSegment(from, to);
    std::vector<double> parameters;
    for (const ModelData_Box2d& box : obstacleBoxes) {
        if (box.IsInfinite()) {
            continue;
        }
        const std::vector<double> found = Intersector::IntersectCurveAndBox(segment, box);
        parameters.insert(parameters.end(), found.begin(), found.end());
    }
    // Hits from different boxes arrive mixed, and both the duplicate test and the early break
    // below need them in ascending order.
    std::sort(parameters.begin(), parameters.end());
    std::vector<double> cuts = {0.0};
    double previous = -1.0;
    for (const double value : parameters) {
        // Hits within 1e-7 of the one before are merged, as when two boxes share an edge; -1 marks
        // that there is none before. Hits at the ends are left out because 0 and 1 are already
        // cuts.
        const bool repeated = previous >= 0.0 && value - previous <= 1e-7;
        previous = value;
        if (repeated || value <= 1e-7) {
            continue;
        }
        if (value > 0.9999999) {
            break;
        }
        cuts.push_back(value);
    }
    cuts.push_back(1.0);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        // No edge is crossed between neighbouring cuts, so the middle decides for the whole piece.
        // With cuts 0, 0.3, 0.7 and 1 and a box covering 0.3 to 0.7, the middle at 0.5 is inside,
        // and only the pieces 0 to 0.3 and 0.7 to 1 are drawn.
        const ModelData_Point2d middle = Intersector::BariValue(segment, (cuts[i] + cuts[i + 1]) / 2.0);
        const bool inside = std::any_of(obstacleBoxes.begin(), obstacleBoxes.end(), [&](const ModelData_Box2d& box) {
            return !box.IsInfinite() && box.Contains(middle);
        });
        if (!inside) {
            container.AddLine(Intersector::BariValue(segment, cuts[i]), Intersector::BariValue(segment, cuts[i + 1]));
        }
    }
}

} // namespace ferrox::internal
