#include "modelg/CATModelG_BRepRepresentationProvider.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_HShape.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <map>
#include <sstream>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "geometry/CATG_Driver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "modelg/CATModelG_ColorsFinder.h"
#include "modelg/CATModelG_SubshapeAttributeConverter.h"
#include "modelg/CATModelG_ValuableBodies.h"

namespace ferrox::internal {

namespace {

constexpr const char* FailedBody = "Failed to convert CATIA body";

std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The first failure the generator recorded while pasting the body, after
// the record it names.
std::string FailureReason(const Base_GeneratorV2& generator)
{
    for (const Base_GeneratorMessage& message : generator.Impl()->Messages()) {
        if (message.Gravity == Message_Fail || message.Gravity == Message_Alarm) {
            const std::string text = message.Text.ToUTF8().String();
            return message.Context.IsEmpty() ? text : message.Context.ToUTF8().String() + ": " + text;
        }
    }
    return "the geometry could not be converted";
}

// The repaired body scaled from the file's millimetres into the unit asked
// for (the body itself at scale 1). The reshape record is replaced by one
// that leads from the pasted body and each of its faces to their scaled
// counterparts, so that colours find the faces of the shape added. A face
// the copy does not know keeps no entry, and so no colour.
TopoDS_Shape ScaledBody(const TopoDS_Shape& pasted, const TopoDS_Shape& fixed, double scale,
                        Handle(BRepTools_ReShape)& reshape)
{
    if (scale == 1.0) {
        return fixed;
    }
    gp_Trsf transformation;
    transformation.SetScale(gp_Pnt(0, 0, 0), scale);
    BRepBuilderAPI_Transform scaler(fixed, transformation, true);
    const TopoDS_Shape scaled = scaler.Shape();
    const auto inScaled = [&scaler](const TopoDS_Shape& repaired) -> TopoDS_Shape {
        if (repaired.ShapeType() != TopAbs_COMPOUND) {
            return scaler.ModifiedShape(repaired);
        }
        TopoDS_Compound pieces;
        BRep_Builder builder;
        builder.MakeCompound(pieces);
        for (TopoDS_Iterator it(repaired); it.More(); it.Next()) {
            builder.Add(pieces, scaler.ModifiedShape(it.Value()));
        }
        return pieces;
    };
    Handle(BRepTools_ReShape) composed = new BRepTools_ReShape();
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(pasted, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Shape repaired = reshape->Value(faces(i));
        if (repaired.IsNull()) {
            continue;
        }
        try {
            composed->Replace(faces(i), inScaled(repaired));
        } catch (const Standard_Failure&) {
        }
    }
    composed->Replace(pasted, scaled);
    reshape = composed;
    return scaled;
}

// One note per kind of body link that builds no shape (vertices in volume,
// wires), with the number of links and the first records' ids.
void WarnLinksWithoutShape(const std::vector<const CATSchema_Body*>& bodies, const std::string& partName)
{
    std::map<std::string, std::vector<unsigned long>> byKind;
    for (const CATSchema_Body* body : bodies) {
        for (const CATSchema_Entity* link : body->LinkedEntities()) {
            if (link != nullptr && CATG_IsBodyLinkWithoutShape(*link)) {
                byKind[CATSchema_ClassName(*link)].push_back(static_cast<unsigned long>(link->Id()));
            }
        }
    }
    constexpr std::size_t named = 5;
    for (const auto& [kind, ids] : byKind) {
        std::string text = "Part '" + partName + "': " + std::to_string(ids.size()) + " body link" +
                           (ids.size() == 1 ? "" : "s") + " to " + kind + " records skipped (record";
        text += ids.size() == 1 ? " " : "s ";
        for (std::size_t i = 0; i < ids.size() && i < named; ++i) {
            text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
        }
        text += ids.size() > named ? ", ...)" : ")";
        text += ": no shape is built of them; the bodies' solids are not affected";
        // Nothing of the model is lost: a note, not a warning.
        CATBase_Note(text);
    }
}

} // namespace

CATModelG_BRepRepresentationProvider::CATModelG_BRepRepresentationProvider(
    std::shared_ptr<CATModelG_RepresentationProviderContext> context)
    : myContext(std::move(context))
{
}

void CATModelG_BRepRepresentationProvider::Feed(ModelData_BRepRepresentation& representation)
{
    Feed(representation, Base_ProgressStatus());
}

void CATModelG_BRepRepresentationProvider::Feed(ModelData_BRepRepresentation& representation,
                                                const Base_ProgressStatus& status)
{
    const std::shared_ptr<CATBase_PartModel> part = myContext ? myContext->GetModel() : nullptr;
    if (!part || status.WasCanceled()) {
        return;
    }
    Base_ProgressScope scope(status, -1.0);
    const CATModelG_ColorsFinder colours(*part);
    const CATModelG_BodyNameMap& names = myContext->GetBodyNameMap();
    const std::vector<const CATSchema_Body*> bodies = CATModelG_Helper::GetValuableBodies(*part);
    scope.SetRange(0.0, static_cast<double>(bodies.size()));
    if (CATModelG_Helper::NoBodyMarkedVisible(*part)) {
        CATBase_Warn("Part '" + myContext->PartName() + "': no body is marked visible and it has no display mesh; " +
                     (bodies.empty() ? std::string("it holds no solid body, nothing is converted")
                                     : "its " + std::to_string(bodies.size()) + " latest solid " +
                                           (bodies.size() == 1 ? "body is" : "bodies are") + " converted"));
    } else if (bodies.empty() && !part->visibleBodies.empty()) {
        CATBase_Warn("Part '" + myContext->PartName() + "': none of its " + std::to_string(part->visibleBodies.size()) +
                     " bodies is kept (size limit " + Number(CATModelG_Helper::SizeLimit(*part)) + ")");
    }
    WarnLinksWithoutShape(bodies, myContext->PartName());
    const double tolerance = CATModelG_Helper::Tolerance(*part);
    for (const CATSchema_Body* body : bodies) {
        if (status.WasCanceled()) {
            break;
        }
        Base_ProgressScope step(scope, 1.0);
        Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(tolerance);
        generator.SetProgressStatus(status);
        const Base_HandledEntity entity(const_cast<CATSchema_Body*>(body));
        std::string failure;
        bool thrown = false;
        bool converted = false;
        try {
            Base_GDriverContext driverContext(generator);
            boost::intrusive_ptr<Base_Binder> binder;
            Handle(Standard_Transient) result;
            const bool pasted = generator.Impl()->Paste(entity, result, binder, driverContext, true);
            const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(result);
            if (pasted && !shape.IsNull() && !shape->Shape().IsNull()) {
                Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape();
                const TopoDS_Shape fixed = Algo_Shape::FixShape(shape->Shape(), tolerance, reshape);
                // The repair records what it changed from the solids down;
                // the body's own shape (a compound) becomes the new root, so
                // that a colour of the whole body lands on the shape added.
                if (!fixed.IsSame(shape->Shape()) && !reshape->IsRecorded(shape->Shape())) {
                    reshape->Replace(shape->Shape(), fixed);
                }
                const TopoDS_Shape added = ScaledBody(shape->Shape(), fixed, myContext->Scale(), reshape);
                representation.Add(added);
                const auto name = names.find(body->Id());
                if (name != names.end() && name->second != nullptr) {
                    representation.SetName(added, Base_UTF16String(*name->second));
                }
                if (!myContext->BranchHasAppearance()) {
                    CATModelG_SubshapeAttributeConverter(colours, representation, myContext->AppearanceRepository(),
                                                         generator, reshape)
                        .Convert(*body);
                }
                converted = true;
            } else if (status.WasCanceled()) {
                break;
            } else {
                failure = FailureReason(generator);
            }
        } catch (const Base_Exception& error) {
            failure = error.What().ToUTF8().String();
            thrown = true;
        } catch (const Standard_Failure& error) {
            const char* text = error.GetMessageString();
            failure = text != nullptr && *text != '\0' ? text : error.DynamicType()->Name();
            thrown = true;
        }
        if (!converted) {
            Message_Msg message = generator.tr(FailedBody);
            TCollection_ExtendedString text = message.Get();
            if (thrown) {
                text += TCollection_ExtendedString(": ");
                text += TCollection_ExtendedString(failure.c_str(), true);
            }
            generator.Impl()->AddMessage(entity, Message_Fail, text);
            Base_LeftOut::Count(Base_LeftOut::Bodies, 1);
            CATBase_Warn("Body " + std::to_string(body->Id()) + " of part '" + myContext->PartName() +
                         "' was not converted: " + failure);
        }
    }
}

} // namespace ferrox::internal
