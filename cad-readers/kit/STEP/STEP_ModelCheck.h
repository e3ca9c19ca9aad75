#pragma once

#include <Interface_InterfaceModel.hxx>
#include <XSControl_WorkSession.hxx>

#include "kit/Exchange/STEP_SchemaBreak.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ferrox {

class STEP_ReferenceGraph;

// The check of a STEP model OpenCASCADE has loaded, before its transfer.
// OpenCASCADE's transfer follows every reference without looking: a
// reference its loading found missing or of the wrong type is a null handle
// there, and the transfer crashes on it. Its loading records these as failed
// checks of the entity that holds the reference; this check walks the
// entities the transfer reaches (everything but loose points, curves,
// surfaces, placements and topology no other entity uses) and refuses the
// first such entity, one holding a number that is not finite, or one that
// refers to itself through others; such presentation (styles, colours,
// layers) is taken out with the styled items over it instead.
class STEP_ModelCheck {
public:
  // The texts of the statements "#id = ...;" after their "=", by their id,
  // for the messages: all that one message pass needs are asked for at once.
  using StatementSource = std::function<std::unordered_map<long long, std::string>(const std::unordered_set<long long>& ids)>;

  // Why the model cannot be transferred, naming the entity ("#33:
  // AXIS2_PLACEMENT_3D expects a CARTESIAN_POINT, #35 is a DIRECTION"), or
  // empty when it can. Instances nothing reaches that OpenCASCADE's checks
  // of the loaded model would still crash on are taken out of the model;
  // names left out are mended, and presentation and units that cannot be
  // read whole are read as far as they can. Each kind of these is named once
  // in warnings. A list the schemas do not allow (schemaBreaks, by the
  // instance's number) refuses the file in reached geometry and topology,
  // takes an unreached instance out, and is read as it stands elsewhere
  // (schemaBreakReasons tells what each is about). Presentation that its
  // loading leaves a null or wrong-typed handle in, which the colours'
  // transfer would follow (a value where a reference belongs, a reference
  // to the wrong type or to nothing), is taken out with the styled items
  // over it (STEP_PresentationDrop), and the rest is read; where something
  // other than presentation uses it, the file is refused.
  // The references between the instances are taken from the text's
  // (references, when given and it holds the model's entities), else from
  // OpenCASCADE's graph of the model.
  // The model is the one the session's library loaded, before the session
  // takes it: the session's own checks of a new model crash on some of the
  // faults this finds. The session gives the protocol and the type names.
  static std::string Fault(const Handle(XSControl_WorkSession)& session, const Handle(Interface_InterfaceModel)& model,
                           const std::unordered_set<long long>& nonFiniteEntities,
                           const std::unordered_set<long long>& farPoints,
                           const std::unordered_map<long long, std::string>& schemaBreaks,
                           const std::unordered_map<long long, STEP_SchemaBreak>& schemaBreakReasons,
                           const StatementSource& statement,
                           const STEP_ReferenceGraph* references = nullptr,
                           std::vector<std::string>* warnings = nullptr,
                           const std::vector<std::pair<long long, std::string>>* leftOutOfText = nullptr);

  // Whether the session's library makes the entities of a simple
  // instance's type (its name as the file writes it) loose geometry or
  // topology, which the transfer reaches only through entities that use
  // them: such an instance that breaks the schema, and that no instance
  // refers to, is left out as unused; it may be left out of the text the
  // loading reads (leftOutOfText above, by id and type, their messages in
  // schemaBreaks), so that its failed load checks cost nothing.
  class LooseTypes {
  public:
    explicit LooseTypes(const Handle(XSControl_WorkSession)& session) : mySession(session) {}
    bool operator()(const std::string& type);

  private:
    Handle(XSControl_WorkSession) mySession;
    std::unordered_map<std::string, bool> myKnown;
  };
};

}  // namespace ferrox
