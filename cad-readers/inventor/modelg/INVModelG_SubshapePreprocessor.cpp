/*
 * Takes over each ACIS body after its conversion: finds the shape the generator made for it, asks
 * the collector whether the part shows it, and then adds and colours it. Scaling comes between the
 * lookup and the adding, so the representation and its appearances refer to the scaled copies,
 * while lookups in the generator still use the originals. Representation must be set before the
 * first call, whereas Appearances is created when first needed.
 */
#include "INVModelG_SubshapePreprocessor.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Trsf.hxx>

#include <optional>
#include <string>
#include <vector>

#include "INVModelG_MaterialConverter.h"
#include "base/ACISBase_EntityVisitor.h"
#include "entities/ACISTopo_Body.h"
#include "entities/ACISTopo_Face.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GeneratorHelper.h"

namespace ferrox::internal {

namespace {

// The faces of a body in the order of the ACIS walk, which does not go
// below a face.
class ACISFaceCollector : public ACISBase_VoidEntityVisitor {
public:
  // The list belongs to the caller and must outlive the collector; the face pointers in it are
  // borrowed from the body's entities.
  explicit ACISFaceCollector(std::vector<const ACISTopo_Face*>* faces) : myFaces(faces) {}
  using ACISBase_VoidEntityVisitor::VisitEnter;
  bool VisitEnter(const ACISTopo_Face& face) override {
    myFaces->push_back(&face);
    return false;
  }

private:
  std::vector<const ACISTopo_Face*>* myFaces;
};

}  // namespace

INVModelG_SubshapePreprocessor::INVModelG_SubshapePreprocessor(
    const std::shared_ptr<INVRM_PmGraphicsSegment>& graphics, const std::shared_ptr<INVRM_PmResultSegment>& result)
    : myCollector(std::make_shared<INVModelG_SubshapeDataCollector>(graphics, result)) {}

bool INVModelG_SubshapePreprocessor::ProcessSubshapes(const opencascade::handle<ACISBase_Entity>& entity,
                                                      const Handle(BRepTools_ReShape)& reshape,
                                                      const boost::shared_ptr<Base_GeneratorV2>& generator) {
  const auto body = Handle(ACISTopo_Body)::DownCast(entity);
  if (body.IsNull() || !generator || !Representation) return false;
  // The lookups of the body and of its faces share this flag, so the body has to be coloured
  // before the loop over the faces can change it.
  bool split = false;
  const TopoDS_Shape shape =
      Base_GeneratorHelper::ResultingShape(Base_TransientEntity(body), *generator, reshape, split);
  if (shape.IsNull()) return false;
  const TopAbs_ShapeEnum type = shape.ShapeType();
  if (type != TopAbs_COMPOUND && type != TopAbs_SOLID && type != TopAbs_SHELL) return true;
  const auto id = static_cast<std::uint32_t>(body->Id());
  std::vector<const ACISTopo_Face*> faces;
  ACISFaceCollector collector(&faces);
  body->Accept(collector);
  // The face identifiers are needed before the question of visibility, because a body that no body
  // node names is judged by its drawn faces. They are cast to 32 bits to match the collector's
  // keys.
  std::vector<std::uint32_t> faceIds;
  faceIds.reserve(faces.size());
  for (const ACISTopo_Face* face : faces) faceIds.push_back(static_cast<std::uint32_t>(face->Id()));
  if (const std::string why = myCollector->WhyNotShown(id, faceIds); !why.empty()) {
    // Counted with the losses, so that every body of the part is either
    // converted or accounted for.
    Base_LeftOut::Count(Base_LeftOut::Bodies, 1);
    Base_Logger& logger = Base_Logger::GlobalInstance();
    // Only the message depends on the log level; the body has been counted already.
    if (logger.CanAccept(Base_Logger::Warning)) {
      logger.ForcedLog(Base_Logger::Warning,
                       Base_UTF16String("Inventor: body " + std::to_string(id) + " of part \"" + PartName +
                                        "\" left out: " + why),
                       {"INV/src/INVModelG/INVModelG_SubshapePreprocessor", "ProcessSubshapes", __LINE__});
    }
    return false;
  }

  // In the model's unit: a scaled copy, whose faces are found through the
  // copy's record of what it made of each.
  std::optional<BRepBuilderAPI_Transform> scaled;
  TopoDS_Shape placed = shape;
  if (Scale != 1.0) {
    gp_Trsf scale;
    scale.SetScale(gp_Pnt(0, 0, 0), Scale);
    // The last argument asks for copied geometry, so the generator's shapes keep the data's size.
    // With Scale 10, a 4 × 3 × 2 box becomes 40 × 30 × 20, measured from the origin.
    scaled.emplace(shape, scale, true);
    placed = scaled->Shape();
  }
  // Finds the scaled counterpart of a shape, because an appearance set on the unscaled face would
  // not reach the copy that was added. Without scaling the shape is returned as it is.
  const auto inModel = [&scaled](const TopoDS_Shape& original) -> TopoDS_Shape {
    if (!scaled || original.IsNull()) return original;
    try {
      // A compound here only holds the pieces of a face and is not itself part of the transformed
      // body, so each piece is looked up separately and put into a new compound.
      if (original.ShapeType() != TopAbs_COMPOUND) return scaled->ModifiedShape(original);
      TopoDS_Compound pieces;
      BRep_Builder().MakeCompound(pieces);
      for (TopoDS_Iterator it(original); it.More(); it.Next()) BRep_Builder().Add(pieces, scaled->ModifiedShape(it.Value()));
      return pieces;
    } catch (const Standard_Failure&) {
      // ModifiedShape throws for a shape the transformed body does not contain. The null result
      // makes the loop below skip the colour of that face alone, and the body stays.
      return TopoDS_Shape();
    }
  };
  Representation->Add(placed);
  if (const INVSchema_GRxMaterial* material = myCollector->GetMaterial(id)) SetMaterial(placed, *material, split);

  for (const ACISTopo_Face* face : faces) {
    const INVSchema_GRxMaterial* material = myCollector->GetMaterial(static_cast<std::uint32_t>(face->Id()));
    // A face without a material of its own gets no appearance entry.
    if (material == nullptr) continue;
    const TopoDS_Shape faceShape =
        inModel(Base_GeneratorHelper::ResultingShape(Base_TransientEntity(face), *generator, reshape, split));
    if (!faceShape.IsNull()) SetMaterial(faceShape, *material, split);
  }
  return true;
}

void INVModelG_SubshapePreprocessor::SetMaterial(const TopoDS_Shape& shape, const INVSchema_GRxMaterial& material,
                                                 bool split) {
  if (!Representation) return;
  // Created once and kept for later calls, so equal materials of different bodies meet in the same
  // repository.
  if (!Appearances) Appearances = std::make_shared<ModelData_AppearanceRepository>();
  const ModelData_Appearance appearance = Appearances->Insert(INVModelG_MaterialConverter::Convert(material));
  if (!split) {
    Representation->SetAppearance(shape, appearance);
    return;
  }
  // The pieces are coloured instead of the compound around them: a face split in two gives two
  // entries and none for the compound.
  for (TopoDS_Iterator it(shape); it.More(); it.Next()) Representation->SetAppearance(it.Value(), appearance);
}

}  // namespace ferrox::internal
