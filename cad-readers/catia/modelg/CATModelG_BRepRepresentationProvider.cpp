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

#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "geometry/CATG_Driver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_Threads.h"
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

// Runs the step and answers the text of a kit, reader or OpenCASCADE
// exception it lets out, or nothing.
template <typename Step>
std::optional<std::string> FailureOf(Step&& step)
{
    try {
        step();
        return std::nullopt;
    } catch (const Base_Exception& error) {
        return error.What().ToUTF8().String();
    } catch (const Standard_Failure& error) {
        const char* text = error.GetMessageString();
        return std::string(text != nullptr && *text != '\0' ? text : error.DynamicType()->Name());
    }
}

// One body pasted by a generator of its own, repaired and scaled: the shape
// to add and the record that leads from the pasted faces to it, or why it
// gave none.
struct ConvertedBody
{
    Base_GeneratorV2 generator;
    bool converted = false;
    bool canceled = false;
    TopoDS_Shape shape;
    Handle(BRepTools_ReShape) reshape;
    std::string failure;
    bool thrown = false;
    std::vector<Base_LoggerCapture::Line> log;
    std::exception_ptr unexpected; // what the conversion does not catch
};

void ConvertBody(const CATSchema_Body& body, double tolerance, double scale, const Base_ProgressStatus& status,
                 ConvertedBody& result)
{
    result.generator = CATG_GeneratorBuilder::Build(tolerance);
    result.generator.SetProgressStatus(status);
    const Base_HandledEntity entity(const_cast<CATSchema_Body*>(&body));
    const std::optional<std::string> failure = FailureOf([&] {
        Base_GDriverContext driverContext(result.generator);
        boost::intrusive_ptr<Base_Binder> binder;
        Handle(Standard_Transient) pasted;
        const bool done = result.generator.Impl()->Paste(entity, pasted, binder, driverContext, true);
        const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(pasted);
        if (done && !shape.IsNull() && !shape->Shape().IsNull()) {
            Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape();
            const TopoDS_Shape fixed = Algo_Shape::FixShape(shape->Shape(), tolerance, reshape);
            // The repair records what it changed from the solids down; the
            // body's own shape (a compound) becomes the new root, so that a
            // colour of the whole body lands on the shape added.
            if (!fixed.IsSame(shape->Shape()) && !reshape->IsRecorded(shape->Shape())) {
                reshape->Replace(shape->Shape(), fixed);
            }
            result.shape = ScaledBody(shape->Shape(), fixed, scale, reshape);
            result.reshape = reshape;
            result.converted = true;
        } else if (status.WasCanceled()) {
            result.canceled = true;
        } else {
            result.failure = FailureReason(result.generator);
        }
    });
    if (failure) {
        result.converted = false;
        result.failure = *failure;
        result.thrown = true;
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
    // Each body is pasted, repaired and scaled by a task of its own, with a
    // generator of its own, on the kit's threads; the shapes are then added,
    // named and coloured in the part's order, and what each task logged is
    // logged in that order, so the representation and the log are those of
    // converting the bodies one after another.
    std::vector<ConvertedBody> converted(bodies.size());
    Base_Threads::ForEach(bodies.size(), [&](std::size_t i) {
        if (status.WasCanceled()) {
            converted[i].canceled = true;
            return;
        }
        Base_LoggerCapture capture;
        try {
            ConvertBody(*bodies[i], tolerance, myContext->Scale(), status, converted[i]);
        } catch (...) {
            converted[i].unexpected = std::current_exception();
        }
        converted[i].log = capture.Take();
    });
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (status.WasCanceled()) {
            break;
        }
        Base_ProgressScope step(scope, 1.0);
        ConvertedBody& body = converted[i];
        Base_LoggerCapture::Replay(body.log);
        if (body.unexpected) {
            std::rethrow_exception(body.unexpected);
        }
        if (body.canceled) {
            break;
        }
        bool added = false;
        if (body.converted) {
            const std::optional<std::string> failure = FailureOf([&] {
                representation.Add(body.shape);
                const auto name = names.find(bodies[i]->Id());
                if (name != names.end() && name->second != nullptr) {
                    representation.SetName(body.shape, Base_UTF16String(*name->second));
                }
                if (!myContext->BranchHasAppearance()) {
                    CATModelG_SubshapeAttributeConverter(colours, representation, myContext->AppearanceRepository(),
                                                         body.generator, body.reshape)
                        .Convert(*bodies[i]);
                }
                added = true;
            });
            if (failure) {
                body.failure = *failure;
                body.thrown = true;
            }
        }
        if (!added) {
            const Base_HandledEntity entity(const_cast<CATSchema_Body*>(bodies[i]));
            Message_Msg message = body.generator.tr(FailedBody);
            TCollection_ExtendedString text = message.Get();
            if (body.thrown) {
                text += TCollection_ExtendedString(": ");
                text += TCollection_ExtendedString(body.failure.c_str(), true);
            }
            body.generator.Impl()->AddMessage(entity, Message_Fail, text);
            Base_LeftOut::Count(Base_LeftOut::Bodies, 1);
            CATBase_Warn("Body " + std::to_string(bodies[i]->Id()) + " of part '" + myContext->PartName() +
                         "' was not converted: " + body.failure);
        }
    }
}

} // namespace ferrox::internal
