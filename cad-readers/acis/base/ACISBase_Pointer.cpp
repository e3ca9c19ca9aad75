/*
 * Decides from a record's class name whether a pointer field of a given kind may name it, and
 * supplies the wording for each kind. Matching looks only at the end of the name, where the base
 * class stands.
 */
#include "ACISBase_Pointer.h"

namespace ferrox::internal {

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string end(suffix);
  // The length is compared first, since the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Class names are chains from the derived class to its base ("tedge-edge"
// is a tolerant edge): a record is of the class its chain ends in.
bool Is(const std::string& name, const char* base) {
  // The hyphen makes the match cover a whole link of the chain: "tedge-edge" is an edge, but
  // "coedge" is not, and "subshell" is not a shell.
  const std::string end(base);
  return name == end || EndsWith(name, ("-" + end).c_str());
}

}  // namespace

bool ACISBase_Accepts(ACISBase_PointerKind kind, const std::string& name) {
  switch (kind) {
    case ACISBase_PointerKind::Any: return true;
    // No hyphen is asked for, so a bare "attrib" passes as well as a longer chain.
    case ACISBase_PointerKind::Attribute: return EndsWith(name, "attrib");
    case ACISBase_PointerKind::Body: return Is(name, "body");
    case ACISBase_PointerKind::Lump: return Is(name, "lump");
    case ACISBase_PointerKind::Shell: return Is(name, "shell");
    case ACISBase_PointerKind::Subshell: return Is(name, "subshell");
    case ACISBase_PointerKind::Wire: return Is(name, "wire");
    case ACISBase_PointerKind::Face: return Is(name, "face");
    case ACISBase_PointerKind::Loop: return Is(name, "loop");
    case ACISBase_PointerKind::LoopOrWire: return Is(name, "loop") || Is(name, "wire");
    case ACISBase_PointerKind::Coedge: return Is(name, "coedge");
    case ACISBase_PointerKind::Edge: return Is(name, "edge");
    case ACISBase_PointerKind::Vertex: return Is(name, "vertex");
    case ACISBase_PointerKind::Point: return Is(name, "point");
    case ACISBase_PointerKind::Transform: return Is(name, "transform");
    // Here the hyphen is part of the suffix: "plane-surface" passes, a bare "surface" does not. In
    // the same way "pcurve" is not taken for a curve.
    case ACISBase_PointerKind::Surface: return EndsWith(name, "-surface");
    case ACISBase_PointerKind::Curve: return EndsWith(name, "-curve");
    case ACISBase_PointerKind::PCurve: return Is(name, "pcurve");
  }
  // Reached only by a value outside the enumerators; a new kind needs a case here and in
  // ACISBase_KindName.
  return false;
}

// The texts carry their article so that they fit into a sentence, and as literals they stay valid
// for the whole run.
const char* ACISBase_KindName(ACISBase_PointerKind kind) {
  switch (kind) {
    case ACISBase_PointerKind::Any: return "any record";
    case ACISBase_PointerKind::Attribute: return "an attribute";
    case ACISBase_PointerKind::Body: return "a body";
    case ACISBase_PointerKind::Lump: return "a lump";
    case ACISBase_PointerKind::Shell: return "a shell";
    case ACISBase_PointerKind::Subshell: return "a subshell";
    case ACISBase_PointerKind::Wire: return "a wire";
    case ACISBase_PointerKind::Face: return "a face";
    case ACISBase_PointerKind::Loop: return "a loop";
    case ACISBase_PointerKind::LoopOrWire: return "a loop or a wire";
    case ACISBase_PointerKind::Coedge: return "a coedge";
    case ACISBase_PointerKind::Edge: return "an edge";
    case ACISBase_PointerKind::Vertex: return "a vertex";
    case ACISBase_PointerKind::Point: return "a point";
    case ACISBase_PointerKind::Transform: return "a transform";
    case ACISBase_PointerKind::Surface: return "a surface";
    case ACISBase_PointerKind::Curve: return "a curve";
    case ACISBase_PointerKind::PCurve: return "a pcurve";
  }
  return "?";
}

}  // namespace ferrox::internal
