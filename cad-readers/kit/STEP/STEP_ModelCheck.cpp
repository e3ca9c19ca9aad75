#include "kit/STEP/STEP_ModelCheck.h"

#include "kit/Exchange/STEP_FileScan.h"
#include "kit/STEP/STEP_PresentationDrop.h"
#include "kit/Exchange/STEP_ReferenceGraph.h"

#include <IFSelect_Signature.hxx>
#include <Interface_Check.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Protocol.hxx>
#include <Interface_GeneralLib.hxx>
#include <Interface_GeneralModule.hxx>
#include <Interface_Graph.hxx>
#include <Interface_ReaderLib.hxx>
#include <Interface_ReportEntity.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepBasic_NamedUnit.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionRelationship.hxx>
#include <StepData_ReadWriteModule.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_BSplineCurveWithKnots.hxx>
#include <StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve.hxx>
#include <StepGeom_BSplineSurfaceWithKnots.hxx>
#include <StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Ellipse.hxx>
#include <StepGeom_HArray1OfCartesianPoint.hxx>
#include <StepGeom_HArray2OfCartesianPoint.hxx>
#include <StepGeom_RationalBSplineCurve.hxx>
#include <StepGeom_RationalBSplineSurface.hxx>
#include <StepGeom_ToroidalSurface.hxx>
#include <StepShape_BrepWithVoids.hxx>
#include <StepShape_EdgeCurve.hxx>
#include <StepShape_FaceBound.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HArray2OfReal.hxx>
#include <StepGeom_Curve.hxx>
#include <StepGeom_HArray1OfPcurveOrSurface.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepGeom_Placement.hxx>
#include <StepGeom_Point.hxx>
#include <StepGeom_Surface.hxx>
#include <StepGeom_SurfaceCurve.hxx>
#include <StepGeom_Vector.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepShape_ConnectedFaceSet.hxx>
#include <StepShape_EdgeLoop.hxx>
#include <StepShape_HArray1OfFace.hxx>
#include <StepShape_HArray1OfOrientedEdge.hxx>
#include <StepShape_TopologicalRepresentationItem.hxx>
#include <StepShape_VertexPoint.hxx>
#include <StepVisual_StyledItem.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_HAsciiString.hxx>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ferrox {

namespace {

// What the common geometric and topological entities take at a parameter
// (counted from 1, the name first), for messages that say what belongs
// there.
const std::map<std::pair<std::string, int>, const char*>& ExpectedTypes() {
  static const std::map<std::pair<std::string, int>, const char*> table = {
      {{"AXIS2_PLACEMENT_3D", 2}, "CARTESIAN_POINT"}, {{"AXIS2_PLACEMENT_3D", 3}, "DIRECTION"},
      {{"AXIS2_PLACEMENT_3D", 4}, "DIRECTION"},       {{"AXIS2_PLACEMENT_2D", 2}, "CARTESIAN_POINT"},
      {{"AXIS2_PLACEMENT_2D", 3}, "DIRECTION"},       {{"AXIS1_PLACEMENT", 2}, "CARTESIAN_POINT"},
      {{"AXIS1_PLACEMENT", 3}, "DIRECTION"},          {{"VECTOR", 2}, "DIRECTION"},
      {{"LINE", 2}, "CARTESIAN_POINT"},               {{"LINE", 3}, "VECTOR"},
      {{"VERTEX_POINT", 2}, "POINT"},                 {{"EDGE_CURVE", 2}, "VERTEX"},
      {{"EDGE_CURVE", 3}, "VERTEX"},                  {{"EDGE_CURVE", 4}, "CURVE"},
      {{"ORIENTED_EDGE", 4}, "EDGE"},                 {{"FACE_BOUND", 2}, "LOOP"},
      {{"FACE_OUTER_BOUND", 2}, "LOOP"},              {{"ADVANCED_FACE", 3}, "SURFACE"},
      {{"PLANE", 2}, "AXIS2_PLACEMENT_3D"},           {{"CYLINDRICAL_SURFACE", 2}, "AXIS2_PLACEMENT_3D"},
      {{"CONICAL_SURFACE", 2}, "AXIS2_PLACEMENT_3D"}, {{"SPHERICAL_SURFACE", 2}, "AXIS2_PLACEMENT_3D"},
      {{"TOROIDAL_SURFACE", 2}, "AXIS2_PLACEMENT_3D"}, {{"MANIFOLD_SOLID_BREP", 2}, "CLOSED_SHELL"},
      {{"SURFACE_STYLE_USAGE", 2}, "SURFACE_SIDE_STYLE"}, {{"PCURVE", 2}, "SURFACE"},
      {{"PCURVE", 3}, "DEFINITIONAL_REPRESENTATION"},  {{"SURFACE_CURVE", 2}, "CURVE"},
  };
  return table;
}

// The statement's type name and its parameters at the top level, each as
// written ("#35", "$", "(#1,#2)", "'name'").
struct Statement {
  std::string type;
  std::vector<std::string> parameters;
};

// The parts of text between its outer parentheses split at the commas of
// the first level, outside strings.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  const std::size_t open = text.find('(');
  if (open == std::string::npos) {
    return parts;
  }
  int depth = 0;
  bool inString = false;
  std::string part;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      part.push_back(c);
      if (c == '\'') inString = false;
      continue;
    }
    if (c == '\'') inString = true;
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) break;
    if (c == ',' && depth == 1) {
      parts.push_back(part);
      part.clear();
      continue;
    }
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') part.push_back(c);
  }
  parts.push_back(part);
  return parts;
}

Statement Parse(const std::string& text) {
  Statement statement;
  std::size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) {
    statement.type.push_back(text[i++]);
  }
  statement.parameters = Split(text);
  return statement;
}

// The entity number a reference "#12" names, or -1.
long long Reference(const std::string& parameter) {
  if (parameter.size() < 2 || parameter[0] != '#') {
    return -1;
  }
  char* end = nullptr;
  const long long id = std::strtoll(parameter.c_str() + 1, &end, 10);
  return *end == '\0' ? id : -1;
}

// Loose geometry and topology: entities the transfer reaches only through
// others that use them.
bool Loose(const Handle(Standard_Transient)& entity) {
  return entity->IsKind(STANDARD_TYPE(StepGeom_Point)) || entity->IsKind(STANDARD_TYPE(StepGeom_Direction)) ||
         entity->IsKind(STANDARD_TYPE(StepGeom_Vector)) || entity->IsKind(STANDARD_TYPE(StepGeom_Placement)) ||
         entity->IsKind(STANDARD_TYPE(StepGeom_Curve)) || entity->IsKind(STANDARD_TYPE(StepGeom_Surface)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_TopologicalRepresentationItem));
}

// Whether the check of an entity's lists and references (Messages::Semantic
// and EmptyList) can find anything in it.
bool Examined(const Handle(Standard_Transient)& entity) {
  return entity->IsKind(STANDARD_TYPE(StepGeom_BSplineCurve)) || entity->IsKind(STANDARD_TYPE(StepGeom_BSplineSurface)) ||
         entity->IsKind(STANDARD_TYPE(StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve)) ||
         entity->IsKind(STANDARD_TYPE(StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface)) ||
         entity->IsKind(STANDARD_TYPE(StepGeom_Direction)) || entity->IsKind(STANDARD_TYPE(StepShape_EdgeLoop)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_ConnectedFaceSet)) || entity->IsKind(STANDARD_TYPE(StepGeom_SurfaceCurve)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_VertexPoint)) || entity->IsKind(STANDARD_TYPE(StepGeom_Pcurve));
}

// What the check asks of an entity's type, found once per type: each of
// OpenCASCADE's type tests walks the type's ancestors.
class Kinds {
public:
  enum : unsigned char { kLoose = 1, kExamined = 2, kSurfaceCurve = 4, kPresentation = 8 };

  unsigned char Of(const Handle(Standard_Transient)& entity) {
    const auto [at, added] = myKinds.try_emplace(entity->DynamicType().get(), 0);
    if (added) {
      at->second = static_cast<unsigned char>((Loose(entity) ? kLoose : 0) | (Examined(entity) ? kExamined : 0) |
                                              (entity->IsKind(STANDARD_TYPE(StepGeom_SurfaceCurve)) ? kSurfaceCurve : 0) |
                                              (std::strncmp(entity->DynamicType()->Name(), "StepVisual_", 11) == 0 ? kPresentation : 0));
    }
    return at->second;
  }
  bool IsLoose(const Handle(Standard_Transient)& entity) { return (Of(entity) & kLoose) != 0; }
  bool IsExamined(const Handle(Standard_Transient)& entity) { return (Of(entity) & kExamined) != 0; }
  bool IsSurfaceCurve(const Handle(Standard_Transient)& entity) { return (Of(entity) & kSurfaceCurve) != 0; }
  // Presentation: styles, colours, layers.
  bool IsPresentation(const Handle(Standard_Transient)& entity) { return (Of(entity) & kPresentation) != 0; }

private:
  std::unordered_map<const Standard_Type*, unsigned char> myKinds;
};

// What takes the place of an instance taken out of the model: a
// relationship that refers to nothing, which neither OpenCASCADE's checks
// nor its transfer follow.
Handle(Standard_Transient) Inert() {
  const Handle(StepBasic_ProductDefinitionRelationship) nothing = new StepBasic_ProductDefinitionRelationship();
  nothing->Init(new TCollection_HAsciiString("left out"), new TCollection_HAsciiString(""), Standard_False, nullptr,
                Handle(StepBasic_ProductDefinition)(), Handle(StepBasic_ProductDefinition)());
  return Handle(Standard_Transient)(nothing);
}

// Whether a failed load check leaves what the transfer reads whole: every
// failure of it a name left out ("$" where the schema asks for a string,
// which CAD systems write for names they do not keep), or, in presentation
// (styles, colours, layers) and units, one that is not about a reference
// (a rendering method left out, a unit's complex form the loading does not
// know). OpenCASCADE's own reading of such files gives the whole shape; a
// reference its loading could not make is a null handle that its transfer
// follows, and does harm wherever it is.
enum class Harmless { No, Name, Presentation };

Harmless HarmlessFailure(const Handle(Standard_Transient)& entity, const Handle(Interface_Check)& check) {
  const std::string typeName = entity->DynamicType()->Name();
  const bool presentation = typeName.rfind("StepVisual_", 0) == 0 || entity->IsKind(STANDARD_TYPE(StepBasic_NamedUnit)) ||
                            entity->IsKind(STANDARD_TYPE(StepBasic_MeasureWithUnit));
  Harmless kind = Harmless::Name;
  for (Standard_Integer k = 1; k <= check->NbFails(); ++k) {
    const std::string fail = check->CFail(k);
    const bool name = (fail.find("(name)") != std::string::npos || fail.find(".name)") != std::string::npos) &&
                      fail.find("not a quoted String") != std::string::npos;
    if (name) continue;
    const bool reference = fail.find("ntity") != std::string::npos || fail.find("illegal type") != std::string::npos;
    if (!presentation || reference) return Harmless::No;
    kind = Harmless::Presentation;
  }
  return kind;
}

// Whether the schema break the text scan found in the instance is one of
// kind (a value of a kind the attribute does not take, a reference to a
// type it does not take), not of length or count.
bool WrongKind(const std::unordered_map<long long, STEP_SchemaBreak>& reasons, long long label) {
  const auto found = reasons.find(label);
  return found != reasons.end() && (found->second == STEP_SchemaBreak::Kind || found->second == STEP_SchemaBreak::Target);
}

// Gives an entity whose name its loading left out an empty one, as
// OpenCASCADE's loading itself does for points: its transfer reads the
// names of representations, their items and the products.
void MendName(const Handle(Standard_Transient)& entity) {
  const Handle(TCollection_HAsciiString) empty = new TCollection_HAsciiString("");
  if (const auto item = Handle(StepRepr_RepresentationItem)::DownCast(entity); !item.IsNull()) {
    if (item->Name().IsNull()) item->SetName(empty);
  } else if (const auto representation = Handle(StepRepr_Representation)::DownCast(entity); !representation.IsNull()) {
    if (representation->Name().IsNull()) representation->SetName(empty);
  } else if (const auto relationship = Handle(StepRepr_RepresentationRelationship)::DownCast(entity);
             !relationship.IsNull()) {
    if (relationship->Name().IsNull()) relationship->SetName(empty);
  } else if (const auto property = Handle(StepRepr_PropertyDefinition)::DownCast(entity); !property.IsNull()) {
    if (property->Name().IsNull()) property->SetName(empty);
  } else if (const auto product = Handle(StepBasic_Product)::DownCast(entity); !product.IsNull()) {
    if (product->Name().IsNull()) product->SetName(empty);
  } else if (const auto usage = Handle(StepBasic_ProductDefinitionRelationship)::DownCast(entity); !usage.IsNull()) {
    if (usage->Name().IsNull()) usage->SetName(empty);
  }
}

// The entities each entity of the model refers to, by their numbers in it:
// those of n are [first[n], first[n + 1]) of targets, in the order its
// parameters name them (an entity that refers to itself included). Users
// holds the same edges the other way round: who refers to each entity.
struct Edges {
  std::vector<std::size_t> first;
  std::vector<Standard_Integer> targets;
  std::vector<std::size_t> firstUser;
  std::vector<Standard_Integer> users;

  // The users from the references.
  void Invert(Standard_Integer count) {
    firstUser.assign(static_cast<std::size_t>(count) + 2, 0);
    for (const Standard_Integer target : targets) ++firstUser[static_cast<std::size_t>(target) + 1];
    for (std::size_t n = 1; n < firstUser.size(); ++n) firstUser[n] += firstUser[n - 1];
    users.resize(targets.size());
    std::vector<std::size_t> at(firstUser.begin(), firstUser.end() - 1);
    for (Standard_Integer n = 1; n <= count; ++n) {
      for (std::size_t k = first[static_cast<std::size_t>(n)]; k < first[static_cast<std::size_t>(n) + 1]; ++k) {
        users[at[static_cast<std::size_t>(targets[k])]++] = n;
      }
    }
  }
};

// Appends what OpenCASCADE's graph of the model takes for the references of
// entity n: what its library shares of the loaded entity, or of what its
// loading kept of an erroneous one.
void AppendShared(const Handle(StepData_StepModel)& model, const Interface_GeneralLib& library, Standard_Integer n,
                  std::vector<Standard_Integer>& targets) {
  Handle(Standard_Transient) entity = model->Value(n);
  if (model->IsRedefinedContent(n)) entity = model->ReportEntity(n)->Content();
  Handle(Interface_GeneralModule) module;
  Standard_Integer caseNumber = 0;
  if (entity.IsNull() || !library.Select(entity, module, caseNumber)) {
    return;
  }
  Interface_EntityIterator shared;
  module->FillShared(model, caseNumber, entity, shared);
  for (shared.Start(); shared.More(); shared.Next()) {
    const Standard_Integer number = model->Number(shared.Value());
    if (number >= 1 && number <= model->NbEntities()) targets.push_back(number);
  }
}

// The edges from the references of the text, where each entity of the
// model is one of its instances (as a file read whole gives); false
// otherwise. A complex instance, presentation, and an instance whose
// loading failed or was reported take their references from the loaded
// entity instead: the loading keeps a complex instance's parts in an order
// of its own and leaves out what it does not read (a unit's dimensions in
// NAMED_UNIT(#12), a reference it could not make, a STYLED_ITEM's item
// that is a representation) or makes one of its own (an entity in place of
// an id the file does not define), and the walk follows what the transfer
// follows.
bool EdgesOfText(const Handle(StepData_StepModel)& model, const STEP_ReferenceGraph& text,
                 const Interface_GeneralLib& library, Kinds& kinds, Edges& edges) {
  // The text may hold instances the loading was not given (left out of
  // it as unused): none of them is referred to.
  const Standard_Integer count = model->NbEntities();
  if (text.Size() < static_cast<std::size_t>(count)) {
    return false;
  }
  std::vector<Standard_Integer> numberOf(text.Size(), 0);
  std::vector<std::size_t> instanceOf(static_cast<std::size_t>(count) + 1, 0);
  for (Standard_Integer n = 1; n <= count; ++n) {
    const long long instance = text.IndexOf(model->IdentLabel(model->Value(n)));
    if (instance < 0 || numberOf[static_cast<std::size_t>(instance)] != 0) {
      return false;
    }
    numberOf[static_cast<std::size_t>(instance)] = n;
    instanceOf[static_cast<std::size_t>(n)] = static_cast<std::size_t>(instance);
  }
  edges.first.assign(static_cast<std::size_t>(count) + 2, 0);
  edges.targets.clear();
  for (Standard_Integer n = 1; n <= count; ++n) {
    const std::size_t instance = instanceOf[static_cast<std::size_t>(n)];
    edges.first[static_cast<std::size_t>(n)] = edges.targets.size();
    const Handle(Interface_Check)& check = model->Check(n, Standard_True);
    if (text.IsComplex(instance) || text.HasMissingTarget(instance) || model->IsReportEntity(n) ||
        (!check.IsNull() && check->HasFailed()) || kinds.IsPresentation(model->Value(n))) {
      AppendShared(model, library, n, edges.targets);
      continue;
    }
    for (std::size_t at = text.First(instance); at < text.First(instance + 1); ++at) {
      if (numberOf[text.Target(at)] == 0) return false;
      edges.targets.push_back(numberOf[text.Target(at)]);
    }
  }
  edges.first[static_cast<std::size_t>(count) + 1] = edges.targets.size();
  edges.Invert(count);
  return true;
}

// The edges from OpenCASCADE's graph of the loaded model: its own lists of
// each entity's references, not its sharing table, which leaves out an
// entity that refers to itself.
Edges EdgesOfModel(const Handle(StepData_StepModel)& model, const Handle(Interface_Protocol)& protocol) {
  const Interface_Graph graph(model, protocol);
  const Standard_Integer count = model->NbEntities();
  Edges edges;
  edges.first.assign(static_cast<std::size_t>(count) + 2, 0);
  for (Standard_Integer n = 1; n <= count; ++n) {
    edges.first[static_cast<std::size_t>(n)] = edges.targets.size();
    for (Interface_EntityIterator shared = graph.Shareds(model->Value(n)); shared.More(); shared.Next()) {
      const Standard_Integer number = model->Number(shared.Value());
      if (number >= 1 && number <= count) edges.targets.push_back(number);
    }
  }
  edges.first[static_cast<std::size_t>(count) + 1] = edges.targets.size();
  edges.Invert(count);
  return edges;
}

// Builds the messages for the entities found at fault.
class Messages {
public:
  Messages(const Handle(XSControl_WorkSession)& session, const Handle(StepData_StepModel)& model,
           const STEP_ModelCheck::StatementSource& statement)
      : mySession(session), myModel(model), myStatement(statement) {}

  std::string Label(const Handle(Standard_Transient)& entity) const {
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    return "#" + std::to_string(myModel->IdentLabel(entity));
    #pragma GCC diagnostic pop
  }

  std::string TypeName(const Handle(Standard_Transient)& entity) const {
    const Handle(IFSelect_Signature) signature = mySession->SignType();
    const char* name = signature.IsNull() ? nullptr : signature->Value(entity, myModel);
    return name != nullptr && *name != '\0' ? std::string(name) : std::string(entity->DynamicType()->Name());
  }

  // The entity the file names #id, or null.
  Handle(Standard_Transient) Find(long long id) {
    if (myLabels.empty()) {
      for (Standard_Integer n = 1; n <= myModel->NbEntities(); ++n) {
        myLabels.emplace(myModel->IdentLabel(myModel->Value(n)), n);
      }
    }
    const auto found = myLabels.find(id);
    return found == myLabels.end() ? Handle(Standard_Transient)() : myModel->Value(found->second);
  }

  // Reads the statements of the entities whose messages are to be built,
  // in one pass over the text.
  void Prefetch(const std::unordered_set<long long>& ids) {
    std::unordered_set<long long> wanted;
    for (const long long id : ids) {
      if (myTexts.count(id) == 0) wanted.insert(id);
    }
    for (auto& [id, text] : myStatement(wanted)) myTexts[id] = std::move(text);
    for (const long long id : wanted) myTexts.try_emplace(id);
  }

  // The text of the statement #id (empty where the file holds none).
  const std::string& Text(long long id) {
    Prefetch({id});
    return myTexts[id];
  }

  // The message for one failed load check of entity (its first fail): a
  // reference of the text that names no entity of the file, or the
  // reference at the place the check names.
  std::string Failed(const Handle(Standard_Transient)& entity, const std::string& fail) {
    const std::string label = Label(entity);
    const Statement statement = Parse(Text(myModel->IdentLabel(entity)));
    const std::string type = statement.type.empty() ? TypeName(entity) : statement.type;
    // "Parameter n0.2 (location) : Entity has illegal type": the parameter's
    // name.
    std::string field;
    int place = 0;
    if (const std::size_t at = fail.find("Parameter n"); at != std::string::npos) {
      const std::size_t dot = fail.find('.', at);
      if (dot != std::string::npos) place = std::atoi(fail.c_str() + dot + 1);
      const std::size_t open = fail.find('(', at);
      const std::size_t close = open == std::string::npos ? open : fail.find(')', open);
      if (close != std::string::npos) field = fail.substr(open + 1, close - open - 1);
    }
    const std::string what = field.empty() ? "parameter" : field;
    // The reference at fault: the parameter the failed check names, where
    // it is a reference, or else the value at that place of one of the
    // entity's lists (a list's check counts within the list). The loaded
    // entity itself is not asked: its fields may be lists its loading left
    // unmade.
    struct Written {
      std::size_t place;  // of the parameter, from 1
      bool inList;
      std::size_t index;  // within its list, from 1
      std::string text;
      Handle(Standard_Transient) entity;
    };
    std::vector<Written> references;
    for (std::size_t p = 0; p < statement.parameters.size(); ++p) {
      const std::string& parameter = statement.parameters[p];
      const bool list = !parameter.empty() && parameter[0] == '(';
      const std::vector<std::string> values = list ? Split(parameter) : std::vector<std::string>{parameter};
      for (std::size_t v = 0; v < values.size(); ++v) {
        const long long id = Reference(values[v]);
        if (id < 0) continue;
        const Handle(Standard_Transient) referred = Find(id);
        if (referred.IsNull()) {
          return label + ": " + type + " refers to " + values[v] + ", which the file does not hold";
        }
        references.push_back({p + 1, list, v + 1, values[v], referred});
      }
    }
    const Written* culprit = nullptr;
    for (const Written& reference : references) {
      if (!reference.inList && static_cast<int>(reference.place) == place) {
        culprit = &reference;
        break;
      }
    }
    for (const Written& reference : references) {
      if (culprit == nullptr && reference.inList && static_cast<int>(reference.index) == place) {
        culprit = &reference;
      }
    }
    if (culprit != nullptr) {
      const std::string other = TypeName(culprit->entity);
      const auto expected = ExpectedTypes().find({type, static_cast<int>(culprit->place)});
      if (!culprit->inList && expected != ExpectedTypes().end()) {
        return label + ": " + type + " expects " + Article(expected->second) + expected->second + ", " +
               culprit->text + " is " + Article(other) + other;
      }
      return label + ": " + type + " cannot take " + culprit->text + ", " + Article(other) + other + ", " +
             (culprit->inList ? "in its " : "as its ") + what;
    }
    if (place >= 1 && static_cast<std::size_t>(place) <= statement.parameters.size() &&
        statement.parameters[static_cast<std::size_t>(place) - 1] == "$") {
      return label + ": " + type + " lacks its " + what;
    }
    return label + ": " + type + " cannot be read (" + fail + ")";
  }

  // Why an entity whose references all have their types would still crash
  // the transfer, or empty: a PCURVE's curve is the first item of its
  // DEFINITIONAL_REPRESENTATION, which the transfer takes as a curve
  // unchecked; the lists the transfer takes members of unchecked (a
  // DIRECTION's ratios, an EDGE_LOOP's edges, a shell's faces, a
  // SURFACE_CURVE's associated geometry) are empty; a vertex's point is not
  // one of three coordinates (its transfer gives no point, and the vertex is
  // then made from nothing). Each crashed the transfer in the box fixture.
  // The kinds looked at are apart (no vertex or p-curve holds a list
  // EmptyList looks at): each entity is taken for the first it is of.
  std::string Semantic(const Handle(Standard_Transient)& entity) {
    if (const Handle(StepShape_VertexPoint) vertex = Handle(StepShape_VertexPoint)::DownCast(entity); !vertex.IsNull()) {
      const Handle(StepGeom_CartesianPoint) point = Handle(StepGeom_CartesianPoint)::DownCast(vertex->VertexGeometry());
      if (!point.IsNull() && point->NbCoordinates() != 3) {
        return Label(entity) + ": VERTEX_POINT has the point " + Label(point) + " of " +
               std::to_string(point->NbCoordinates()) + " coordinates, where a vertex has 3";
      }
      return {};
    }
    const Handle(StepGeom_Pcurve) pcurve = Handle(StepGeom_Pcurve)::DownCast(entity);
    if (pcurve.IsNull()) {
      return EmptyList(entity);
    }
    if (pcurve->ReferenceToCurve().IsNull()) {
      return {};
    }
    const Handle(StepRepr_DefinitionalRepresentation) definition = pcurve->ReferenceToCurve();
    const Handle(StepRepr_RepresentationItem) item =
        definition->NbItems() > 0 ? definition->ItemsValue(1) : Handle(StepRepr_RepresentationItem)();
    if (item.IsNull()) {
      return Label(definition) + ": DEFINITIONAL_REPRESENTATION of the PCURVE " + Label(entity) + " holds no curve";
    }
    if (!item->IsKind(STANDARD_TYPE(StepGeom_Curve))) {
      const std::string other = TypeName(item);
      return Label(definition) + ": DEFINITIONAL_REPRESENTATION of the PCURVE " + Label(entity) + " holds " +
             Label(item) + ", " + Article(other) + other + ", where its curve belongs";
    }
    return {};
  }

  std::string EmptyList(const Handle(Standard_Transient)& entity) const {
    // Directions, loops, shells and surface curves are none of the others
    // (nor B-splines): each is asked for its own list alone.
    const auto none = [&](const char* what) { return Label(entity) + ": " + TypeName(entity) + " holds no " + what; };
    if (const Handle(StepGeom_Direction) direction = Handle(StepGeom_Direction)::DownCast(entity); !direction.IsNull()) {
      const Handle(TColStd_HArray1OfReal) ratios = direction->DirectionRatios();
      return ratios.IsNull() || ratios->Length() == 0 ? none("direction ratios") : std::string();
    }
    if (const Handle(StepShape_EdgeLoop) loop = Handle(StepShape_EdgeLoop)::DownCast(entity); !loop.IsNull()) {
      const Handle(StepShape_HArray1OfOrientedEdge) edges = loop->EdgeList();
      return edges.IsNull() || edges->Length() == 0 ? none("edges") : std::string();
    }
    if (const Handle(StepShape_ConnectedFaceSet) shell = Handle(StepShape_ConnectedFaceSet)::DownCast(entity);
        !shell.IsNull()) {
      const Handle(StepShape_HArray1OfFace) faces = shell->CfsFaces();
      return faces.IsNull() || faces->Length() == 0 ? none("faces") : std::string();
    }
    if (const Handle(StepGeom_SurfaceCurve) curve = Handle(StepGeom_SurfaceCurve)::DownCast(entity); !curve.IsNull()) {
      const Handle(StepGeom_HArray1OfPcurveOrSurface) geometry = curve->AssociatedGeometry();
      return geometry.IsNull() || geometry->Length() == 0 ? none("associated geometry") : std::string();
    }
    return EmptySplineList(entity, none);
  }

  // The lists of a B-spline curve or surface (control points, knots and
  // their multiplicities, weights) that are empty or missing, or the part of
  // its complex form that is missing: OpenCASCADE's check of each loaded
  // instance and its transfer take their first members unchecked.
  template <class None>
  static std::string EmptySplineList(const Handle(Standard_Transient)& entity, const None& none) {
    const auto empty = [](const auto& list) { return list.IsNull() || list->Length() == 0; };
    if (const auto curve = Handle(StepGeom_BSplineCurve)::DownCast(entity); !curve.IsNull()) {
      if (empty(curve->ControlPointsList())) return none("control points");
    }
    if (const auto surface = Handle(StepGeom_BSplineSurface)::DownCast(entity); !surface.IsNull()) {
      if (empty(surface->ControlPointsList())) return none("control points");
    }
    Handle(StepGeom_BSplineCurveWithKnots) curveKnots = Handle(StepGeom_BSplineCurveWithKnots)::DownCast(entity);
    Handle(StepGeom_RationalBSplineCurve) curveWeights = Handle(StepGeom_RationalBSplineCurve)::DownCast(entity);
    if (const auto complex = Handle(StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve)::DownCast(entity);
        !complex.IsNull()) {
      curveKnots = complex->BSplineCurveWithKnots();
      curveWeights = complex->RationalBSplineCurve();
      if (curveKnots.IsNull()) return none("B_SPLINE_CURVE_WITH_KNOTS part");
      if (curveWeights.IsNull()) return none("RATIONAL_B_SPLINE_CURVE part");
    }
    if (!curveKnots.IsNull() && (empty(curveKnots->Knots()) || empty(curveKnots->KnotMultiplicities()))) {
      return none("knots");
    }
    if (!curveWeights.IsNull() && empty(curveWeights->WeightsData())) return none("weights");
    Handle(StepGeom_BSplineSurfaceWithKnots) surfaceKnots = Handle(StepGeom_BSplineSurfaceWithKnots)::DownCast(entity);
    Handle(StepGeom_RationalBSplineSurface) surfaceWeights = Handle(StepGeom_RationalBSplineSurface)::DownCast(entity);
    if (const auto complex = Handle(StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface)::DownCast(entity);
        !complex.IsNull()) {
      surfaceKnots = complex->BSplineSurfaceWithKnots();
      surfaceWeights = complex->RationalBSplineSurface();
      if (surfaceKnots.IsNull()) return none("B_SPLINE_SURFACE_WITH_KNOTS part");
      if (surfaceWeights.IsNull()) return none("RATIONAL_B_SPLINE_SURFACE part");
    }
    if (!surfaceKnots.IsNull() && (empty(surfaceKnots->UKnots()) || empty(surfaceKnots->VKnots()) ||
                                   empty(surfaceKnots->UMultiplicities()) || empty(surfaceKnots->VMultiplicities()))) {
      return none("knots");
    }
    if (!surfaceWeights.IsNull() && empty(surfaceWeights->WeightsData())) return none("weights");
    return {};
  }

  static std::string Article(const std::string& name) {
    return !name.empty() && std::strchr("AEIOU", name[0]) != nullptr ? "an " : "a ";
  }

private:
  Handle(XSControl_WorkSession) mySession;
  Handle(StepData_StepModel) myModel;
  const STEP_ModelCheck::StatementSource& myStatement;
  std::unordered_map<long long, Standard_Integer> myLabels;
  std::unordered_map<long long, std::string> myTexts;
};

// The warnings for the presentation taken out: per type of the broken
// instances, in the order they were found, the first one's message, how
// many more, and the styled items taken out on their account.
template <class Failed>
void DropWarnings(const Handle(StepData_StepModel)& model, Messages& messages, const std::vector<Standard_Integer>& broken,
                  const STEP_PresentationDrop& drop, const Failed& failed, std::vector<std::string>& warnings) {
  struct Kind {
    Standard_Integer first;
    std::size_t more;
    std::vector<Standard_Integer> styled;
  };
  std::vector<Kind> kinds;
  std::map<std::string, std::size_t> kindOfType;
  std::unordered_map<Standard_Integer, std::size_t> kindOf;
  for (const Standard_Integer n : broken) {
    const auto [at, added] = kindOfType.try_emplace(messages.TypeName(model->Value(n)), kinds.size());
    if (added) {
      kinds.push_back({n, 0, {}});
    } else {
      ++kinds[at->second].more;
    }
    kindOf[n] = at->second;
  }
  // The styled items over the broken ones (a broken styled item is "it").
  for (const Standard_Integer n : drop.Dropped()) {
    if (drop.Cause(n) != n && model->Value(n)->IsKind(STANDARD_TYPE(StepVisual_StyledItem))) {
      kinds[kindOf[drop.Cause(n)]].styled.push_back(n);
    }
  }
  // The styled items named by their ids, the lowest first.
  const auto lower = [&](Standard_Integer a, Standard_Integer b) {
    return model->IdentLabel(model->Value(a)) < model->IdentLabel(model->Value(b));
  };
  for (Kind& kind : kinds) std::sort(kind.styled.begin(), kind.styled.end(), lower);
  std::unordered_set<long long> texts;
  for (const Kind& kind : kinds) texts.insert(model->IdentLabel(model->Value(kind.first)));
  messages.Prefetch(texts);
  for (const Kind& kind : kinds) {
    std::string text = failed(kind.first);
    if (kind.more > 0) text += " (and " + std::to_string(kind.more) + " more of its type)";
    if (kind.styled.empty()) {
      text += "; it is left out";
    } else if (kind.styled.size() == 1) {
      text += "; the styled item " + messages.Label(model->Value(kind.styled[0])) + " that uses it is left out";
    } else {
      text += "; the " + std::to_string(kind.styled.size()) + " styled items that use it (" +
              messages.Label(model->Value(kind.styled[0])) + " and " + std::to_string(kind.styled.size() - 1) +
              " more) are left out";
    }
    warnings.push_back(text + ", and the rest is read");
  }
}

}  // namespace

std::string STEP_ModelCheck::Fault(const Handle(XSControl_WorkSession)& session,
                                   const Handle(Interface_InterfaceModel)& loaded,
                                   const std::unordered_set<long long>& nonFiniteEntities,
                                   const std::unordered_set<long long>& farPoints,
                                   const std::unordered_map<long long, std::string>& schemaBreaks,
                                   const std::unordered_map<long long, STEP_SchemaBreak>& schemaBreakReasons,
                                   const StatementSource& statement, const STEP_ReferenceGraph* references,
                                   std::vector<std::string>* warnings,
                                   const std::vector<std::pair<long long, std::string>>* leftOutOfText) {
  const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(loaded);
  // Per type of what is left out, in order: the type, its first instance
  // (0 for one left out of the text) and the reason (of a failed load
  // check, built once every first is known: its message reads the
  // statement's text); how many of each type.
  struct First {
    std::string type;
    Standard_Integer number;
    std::string reason;
  };
  std::vector<First> first;
  std::map<std::string, std::size_t> perType;
  if (leftOutOfText != nullptr) {
    for (const auto& [id, type] : *leftOutOfText) {
      if (perType[type]++ > 0) continue;
      const auto found = schemaBreaks.find(id);
      first.push_back({type, 0, found == schemaBreaks.end() ? "#" + std::to_string(id) + ": " + type : found->second});
    }
  }
  const auto leftOutWarnings = [&] {
    if (warnings == nullptr) return;
    for (const auto& [type, number, reason] : first) {
      const std::size_t more = perType[type] - 1;
      warnings->push_back(reason + (more > 0 ? " (and " + std::to_string(more) + " more of its type)" : std::string()) +
                          ", and nothing the transfer reads uses it; it is left out");
    }
  };
  // A model of no entities has no graph to walk (and nothing to transfer).
  if (model.IsNull() || model->NbEntities() == 0) {
    leftOutWarnings();
    return {};
  }
  const Standard_Integer count = model->NbEntities();
  // Per entity (by its number in the model): 0 sound, 1 a failed load check,
  // 2 a number that is not finite, 3 a point's coordinate beyond
  // kMaxCoordinate, 4 a break of the schema, 5 presentation that cannot be
  // read (a break of kind, or a failed load check that is not harmless).
  std::vector<char> fault(static_cast<std::size_t>(count) + 1, 0);
  // The failed load checks that do no harm: per type (all names as one
  // kind, the empty key), the first instance's text and how many more.
  std::map<std::string, std::pair<std::string, std::size_t>> mended;
  std::vector<std::string> mendedOrder;
  std::vector<std::string> fails(static_cast<std::size_t>(count) + 1);
  // The entities whose failed load check was mended or read as far as it
  // goes: the schema break the text scan found in them is the same fault,
  // already named in a warning.
  std::vector<char> mendedEntity(static_cast<std::size_t>(count) + 1, 0);
  Messages messages(session, model, statement);
  Kinds kinds;
  // OpenCASCADE's graph of the references itself takes the members of a
  // SURFACE_CURVE's associated geometry unchecked: one whose list is empty
  // is refused wherever it lies.
  for (Standard_Integer n = 1; n <= count; ++n) {
    if (!kinds.IsSurfaceCurve(model->Value(n))) continue;
    if (std::string message = messages.EmptyList(model->Value(n)); !message.empty()) {
      return message;
    }
  }
  // The entities' references, from the text where it holds the model's
  // entities, and the checks of their loading (OpenCASCADE's own semantic
  // checks, which follow the references as its transfer does, are not run:
  // they recurse along a cycle too).
  Edges edges;
  if (references == nullptr || !EdgesOfText(model, *references, Interface_GeneralLib(session->Protocol()), kinds, edges)) {
    edges = EdgesOfModel(model, session->Protocol());
  }
  for (Standard_Integer number = 1; number <= count; ++number) {
    const Handle(Interface_Check)& check = model->Check(number, Standard_True);
    if (!check.IsNull() && check->HasFailed()) {
      const Handle(Standard_Transient) entity = model->Value(number);
      // A failed load check in presentation is harmless only where the
      // value is of a kind the attribute takes: else the loading left a null
      // or wrong-typed handle, and the presentation is taken out (5).
      const bool presentation = kinds.IsPresentation(entity);
      const bool wrongKind = presentation && WrongKind(schemaBreakReasons, model->IdentLabel(entity));
      const Harmless harmless = wrongKind ? Harmless::No : HarmlessFailure(entity, check);
      if (harmless == Harmless::No) {
        fault[static_cast<std::size_t>(number)] = presentation ? 5 : 1;
        fails[static_cast<std::size_t>(number)] = check->CFail(1);
        continue;
      }
      if (harmless == Harmless::Name) MendName(entity);
      mendedEntity[static_cast<std::size_t>(number)] = 1;
      const std::string type = messages.TypeName(entity);
      const std::string key = harmless == Harmless::Name ? std::string() : type;
      auto& [first, more] = mended[key];
      if (first.empty()) {
        first = messages.Label(entity) + ": " + type +
                (harmless == Harmless::Name ? std::string(" has no name") : " cannot be read whole (" + std::string(check->CFail(1)) + ")");
        mendedOrder.push_back(key);
      } else {
        ++more;
      }
    }
  }
  if (warnings != nullptr) {
    for (const std::string& key : mendedOrder) {
      const auto& [first, more] = mended[key];
      const std::string others = more == 0 ? std::string() : " (and " + std::to_string(more) + " more" + (key.empty() ? "" : " of its type") + ")";
      warnings->push_back(first + others +
                          (key.empty() ? "; read with an empty name"
                                       : "; it holds presentation or units, and what of it can be read is read"));
    }
  }
  if (!nonFiniteEntities.empty() || !farPoints.empty()) {
    for (Standard_Integer n = 1; n <= count; ++n) {
      if (fault[static_cast<std::size_t>(n)] != 0) continue;
      const long long label = model->IdentLabel(model->Value(n));
      if (nonFiniteEntities.count(label) > 0) {
        fault[static_cast<std::size_t>(n)] = 2;
      } else if (farPoints.count(label) > 0) {
        fault[static_cast<std::size_t>(n)] = 3;
      }
    }
  }
  // 4: a break of the schema; 5 one of kind in presentation: a value of
  // the wrong kind where a reference belongs, or a reference to the wrong
  // type, is a null handle or one of the wrong type that the colours'
  // transfer follows unchecked.
  if (!schemaBreaks.empty()) {
    for (Standard_Integer n = 1; n <= count; ++n) {
      if (fault[static_cast<std::size_t>(n)] != 0 || mendedEntity[static_cast<std::size_t>(n)] != 0) continue;
      const long long label = model->IdentLabel(model->Value(n));
      const auto found = schemaBreaks.find(label);
      if (found == schemaBreaks.end()) continue;
      fault[static_cast<std::size_t>(n)] =
          kinds.IsPresentation(model->Value(n)) && WrongKind(schemaBreakReasons, label) ? 5 : 4;
      fails[static_cast<std::size_t>(n)] = found->second;
    }
  }
  // The message of a failed load check: the schema break the text scan
  // found in the entity, where there is one (the load check failed on it, as
  // a rule: a parameter count the type does not take), else what the check
  // names.
  const auto failed = [&](Standard_Integer number) {
    const Handle(Standard_Transient) entity = model->Value(number);
    const auto found = schemaBreaks.find(model->IdentLabel(entity));
    return found != schemaBreaks.end() ? found->second : messages.Failed(entity, fails[static_cast<std::size_t>(number)]);
  };
  // Schema breaks the transfer reaches outside geometry and topology, per
  // type: the first one's text and how many more.
  std::map<std::string, std::pair<std::string, std::size_t>> asItStands;
  std::vector<std::string> asItStandsOrder;
  // The presentation that cannot be read (5) the walk comes to, in its
  // order: taken out after the walk with what uses it.
  std::vector<Standard_Integer> broken;
  // Depth first from every entity the transfer can start at, with an
  // explicit stack: 1 while an entity's references are being walked, 2 once
  // they are done. A reference to an entity still being walked is a cycle.
  std::vector<char> state(static_cast<std::size_t>(count) + 1, 0);
  // Per entity being walked, the next of its references to follow.
  struct Frame {
    Standard_Integer number;
    std::size_t next;
  };
  std::vector<Frame> stack;
  for (Standard_Integer start = 1; start <= count; ++start) {
    if (state[static_cast<std::size_t>(start)] != 0 || kinds.IsLoose(model->Value(start))) {
      continue;
    }
    const auto enter = [&](Standard_Integer number) -> std::string {
      const Handle(Standard_Transient) entity = model->Value(number);
      if (fault[static_cast<std::size_t>(number)] == 1) {
        return failed(number);
      }
      // Not followed: what only it leads to is not read.
      if (fault[static_cast<std::size_t>(number)] == 5) {
        state[static_cast<std::size_t>(number)] = 2;
        broken.push_back(number);
        return {};
      }
      if (fault[static_cast<std::size_t>(number)] == 2) {
        return messages.Label(entity) + ": " + messages.TypeName(entity) + " holds a number " +
               STEP_FileScan::kMaxMagnitudeText;
      }
      if (fault[static_cast<std::size_t>(number)] == 3) {
        return messages.Label(entity) + ": " + messages.TypeName(entity) + " holds a coordinate " +
               STEP_FileScan::kMaxCoordinateText;
      }
      // A list the schemas do not allow refuses the file in the geometry
      // and topology the transfer builds from; elsewhere (representations
      // with no items, styles, products) it is read as OpenCASCADE reads it.
      if (fault[static_cast<std::size_t>(number)] == 4) {
        if (kinds.IsLoose(entity)) return fails[static_cast<std::size_t>(number)];
        auto& [first, more] = asItStands[messages.TypeName(entity)];
        if (first.empty()) {
          first = fails[static_cast<std::size_t>(number)];
          asItStandsOrder.push_back(messages.TypeName(entity));
        } else {
          ++more;
        }
      }
      if (kinds.IsExamined(entity)) {
        if (std::string message = messages.Semantic(entity); !message.empty()) {
          return message;
        }
      }
      state[static_cast<std::size_t>(number)] = 1;
      stack.push_back({number, edges.first[static_cast<std::size_t>(number)]});
      return {};
    };
    if (std::string message = enter(start); !message.empty()) {
      return message;
    }
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == edges.first[static_cast<std::size_t>(frame.number) + 1]) {
        state[static_cast<std::size_t>(frame.number)] = 2;
        stack.pop_back();
        continue;
      }
      const Standard_Integer number = edges.targets[frame.next++];
      if (state[static_cast<std::size_t>(number)] == 2) {
        continue;
      }
      if (state[static_cast<std::size_t>(number)] == 1) {
        const Handle(Standard_Transient) next = model->Value(number);
        const Handle(Standard_Transient) holder = model->Value(frame.number);
        return messages.Label(next) + ": " + messages.TypeName(next) + " refers to itself" +
               (number == frame.number ? std::string() : " through " + messages.Label(holder));
      }
      if (std::string message = enter(number); !message.empty()) {
        return message;
      }
    }
  }
  if (warnings != nullptr) {
    for (const std::string& type : asItStandsOrder) {
      const auto& [first, more] = asItStands[type];
      warnings->push_back(first + (more == 0 ? std::string() : " (and " + std::to_string(more) + " more of its type)") +
                          "; it is read as it stands");
    }
  }
  // Presentation that cannot be read is taken out with the presentation
  // that uses it, up to the styled items over it, and the rest is read: one
  // warning per type of what broke it.
  std::vector<Standard_Integer> dropped;
  if (!broken.empty()) {
    const Interface_GeneralLib library(session->Protocol());
    STEP_PresentationDrop drop(
        model, {edges.firstUser, edges.users,
                [&](Standard_Integer n, std::vector<Standard_Integer>& targets) { AppendShared(model, library, n, targets); },
                [&](Standard_Integer n) { return kinds.IsPresentation(model->Value(n)); }});
    if (const Standard_Integer refused = drop.Drop(broken); refused != 0) {
      return failed(refused);
    }
    dropped = drop.Dropped();
    if (warnings != nullptr) DropWarnings(model, messages, broken, drop, failed, *warnings);
  }
  // What the walk did not reach is never transferred, but OpenCASCADE's
  // check of each loaded instance still reads the lists and references of
  // curves, surfaces, directions, vectors, edges, loops and solids, and
  // crashed on an unused one with an empty list or a reference its loading
  // could not make. Such an instance, and every unreached one that refers to
  // it, is taken out of the model.
  std::vector<Standard_Integer> taken;
  for (Standard_Integer n = 1; n <= count; ++n) {
    if (state[static_cast<std::size_t>(n)] != 0) continue;
    const Handle(Standard_Transient) entity = model->Value(n);
    const char kind = fault[static_cast<std::size_t>(n)];
    std::string reason = kind == 1   ? std::string()
                         : kind == 4 ? fails[static_cast<std::size_t>(n)]
                         : kinds.IsExamined(entity) ? messages.EmptyList(entity)
                                                    : std::string();
    if (kind != 1 && reason.empty()) continue;
    state[static_cast<std::size_t>(n)] = 3;
    std::vector<Standard_Integer> work{n};
    while (!work.empty()) {
      const Standard_Integer at = work.back();
      work.pop_back();
      taken.push_back(at);
      for (std::size_t k = edges.firstUser[static_cast<std::size_t>(at)]; k < edges.firstUser[static_cast<std::size_t>(at) + 1]; ++k) {
        const Standard_Integer user = edges.users[k];
        if (state[static_cast<std::size_t>(user)] != 0) continue;
        state[static_cast<std::size_t>(user)] = 3;
        work.push_back(user);
      }
    }
    const std::string type = messages.TypeName(entity);
    if (perType[type]++ == 0) first.push_back({type, n, std::move(reason)});
  }
  if (warnings != nullptr) {
    std::unordered_set<long long> texts;
    for (const First& each : first) {
      if (each.reason.empty()) texts.insert(model->IdentLabel(model->Value(each.number)));
    }
    messages.Prefetch(texts);
    for (First& each : first) {
      if (each.reason.empty()) each.reason = failed(each.number);
    }
  }
  leftOutWarnings();
  for (const Standard_Integer n : taken) {
    model->ReplaceEntity(n, Inert());
  }
  for (const Standard_Integer n : dropped) {
    model->ReplaceEntity(n, Inert());
  }
  return {};
}

bool STEP_ModelCheck::LooseTypes::operator()(const std::string& type) {
  const auto [at, added] = myKnown.try_emplace(type, false);
  if (!added) return at->second;
  // The entity the loading makes of the type, as it makes it: the case the
  // first reading module that knows the name gives it, and the empty entity
  // of that case from the general module of the same protocol.
  const Handle(Interface_Protocol) protocol = mySession->Protocol();
  Interface_ReaderLib readers(protocol);
  for (readers.Start(); readers.More(); readers.Next()) {
    const Handle(StepData_ReadWriteModule) module = Handle(StepData_ReadWriteModule)::DownCast(readers.Module());
    if (module.IsNull()) continue;
    const Standard_Integer caseNumber = module->CaseStep(TCollection_AsciiString(type.c_str()));
    if (caseNumber <= 0) continue;
    const Handle(Standard_Type) protocolType = readers.Protocol()->DynamicType();
    Interface_GeneralLib general(protocol);
    for (general.Start(); general.More(); general.Next()) {
      if (general.Protocol().IsNull() || general.Protocol()->DynamicType() != protocolType) continue;
      Handle(Standard_Transient) entity;
      if (general.Module()->NewVoid(caseNumber, entity) && !entity.IsNull()) at->second = Loose(entity);
      break;
    }
    break;
  }
  return at->second;
}

}  // namespace ferrox
