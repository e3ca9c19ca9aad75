#pragma once

#include <utility>
#include <vector>

#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/ModelData/ModelData_XY.h"
#include "kit/PMIG/BasePMIG_FrameGen.h"
#include "pmig/CATPMIG_DisplayInfo.h"
#include "pmig/CATPMIG_GraphicsContainer.h"
#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

// Draws one leader of an annotation: from an attachment point on the
// annotation's box, through an optional tail, to the leader's end point,
// with its end symbol and tail symbol. Subclasses choose the attachment and
// the tail for their kind of annotation.
class CATPMIG_LeaderGen
{
public:
    enum ParentType
    {
        DatumFeatureParent = 1,
        DatumTargetParent = 2,
        TextParent = 4,
        ToleranceParent = 5
    };
    enum RestrictionPosition
    {
        AtEndPoint = 0,
        AtStart = 1,
        AlongTail = 2
    };

    CATPMIG_LeaderGen(const ModelData_Box2d& box, const CATPMIG_DisplayInfo& info, const CATPMISchema_Leader& leader,
                      ParentType parent);
    virtual ~CATPMIG_LeaderGen() = default;

    void SetAttachmentPos(BasePMIG_Position position);
    // At most one restriction per position: the larger length stays.
    void AddRestriction(RestrictionPosition position, double length);
    void AddTailSymbol(CATPMIG_GraphicsContainer& container, const ModelData_Point2d& point) const;
    // The leader's end symbol code, the standard's default for -1.
    std::int32_t GetLeaderEndSymbolType() const;
    void FinalizeLeader(CATPMIG_GraphicsContainer& container);

    const ModelData_Point2d& AttachmentPoint() const { return attachmentPoint; }
    BasePMIG_Position AttachmentPosition() const { return attachmentPosition; }

protected:
    virtual void AddLine2d(CATPMIG_GraphicsContainer& container, const ModelData_Point2d& from,
                           const ModelData_Point2d& to) const;
    virtual bool ComputeTailPoint(ModelData_XY& tail) const;
    virtual BasePMIG_Position ConvertToPosition(int anchor) const;

    CATPMIG_DisplayInfo displayInfo;
    ModelData_Box2d attachmentBox;
    ModelData_Point2d attachmentPoint;
    BasePMIG_Position attachmentPosition = BasePMIG_Center;
    const CATPMISchema_Leader* leader;
    std::vector<std::pair<RestrictionPosition, double>> restrictions;
    ParentType parentType;
};

class CATPMIG_DatumFeatureLeaderGen : public CATPMIG_LeaderGen
{
public:
    CATPMIG_DatumFeatureLeaderGen(const ModelData_Box2d& box, const CATPMIG_DisplayInfo& info,
                                  const CATPMISchema_Leader& leader)
        : CATPMIG_LeaderGen(box, info, leader, DatumFeatureParent)
    {
    }
};

class CATPMIG_DatumTargetLeaderGen : public CATPMIG_LeaderGen
{
public:
    CATPMIG_DatumTargetLeaderGen(const ModelData_Box2d& box, const CATPMIG_DisplayInfo& info,
                                 const CATPMISchema_Leader& leader)
        : CATPMIG_LeaderGen(box, info, leader, DatumTargetParent)
    {
    }
};

// A text's leader leaves from the middle of the side named by its anchor
// (the nearer side for anchor 0), or from that side's bottom corner under a
// standard that is not ANSI, where the text is underlined.
class CATPMIG_TextLeaderGen : public CATPMIG_LeaderGen
{
public:
    CATPMIG_TextLeaderGen(const ModelData_Box2d& box, const CATPMIG_DisplayInfo& info,
                          const CATPMISchema_Leader& leader);

    double leftTailLength = 0.0;
    double rightTailLength = 0.0;

protected:
    bool ComputeTailPoint(ModelData_XY& tail) const override;
    BasePMIG_Position ConvertToPosition(int anchor) const override;
};

// A tolerance's leader leaves from a point of the frame its anchor names
// (eight anchors per frame, a frame being one row of the feature control
// frame), or of the whole feature control frame for anchor 0, for a frame
// that does not exist and for anchors below 0; its lines are drawn only
// outside the obstacle boxes.
class CATPMIG_ToleranceLeaderGen : public CATPMIG_LeaderGen
{
public:
    // The obstacle boxes must outlive the generator.
    CATPMIG_ToleranceLeaderGen(const ModelData_Box2d& box, const BasePMIG_FrameGen& frames,
                               const std::vector<ModelData_Box2d>& obstacles, const CATPMIG_DisplayInfo& info,
                               const CATPMISchema_Leader& leader);

    void InitAttachmentBox(const BasePMIG_FrameGen& frames);
    void SetAttachmentPos(BasePMIG_Position position);
    const ModelData_Box2d& FrameBox() const { return frameBox; }

    double tailLength = 0.0;

protected:
    void AddLine2d(CATPMIG_GraphicsContainer& container, const ModelData_Point2d& from,
                   const ModelData_Point2d& to) const override;
    bool ComputeTailPoint(ModelData_XY& tail) const override;
    BasePMIG_Position ConvertToPosition(int anchor) const override;

private:
    ModelData_Box2d frameBox;
    const std::vector<ModelData_Box2d>& obstacleBoxes;
};

} // namespace ferrox::internal
