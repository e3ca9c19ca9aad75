#include "ACISBase_Pointer.h"

namespace ferrox::internal {

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string end(suffix);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool ACISBase_Accepts(ACISBase_PointerKind kind, const std::string& name) {
  switch (kind) {
    case ACISBase_PointerKind::Any: return true;
    case ACISBase_PointerKind::Attribute: return EndsWith(name, "attrib");
    case ACISBase_PointerKind::Body: return name == "body";
    case ACISBase_PointerKind::Lump: return name == "lump";
    case ACISBase_PointerKind::Shell: return name == "shell";
    case ACISBase_PointerKind::Subshell: return name == "subshell";
    case ACISBase_PointerKind::Wire: return name == "wire";
    case ACISBase_PointerKind::Face: return name == "face";
    case ACISBase_PointerKind::Loop: return name == "loop";
    case ACISBase_PointerKind::LoopOrWire: return name == "loop" || name == "wire";
    case ACISBase_PointerKind::Coedge: return name == "coedge";
    case ACISBase_PointerKind::Edge: return name == "edge";
    case ACISBase_PointerKind::Vertex: return name == "vertex";
    case ACISBase_PointerKind::Point: return name == "point";
    case ACISBase_PointerKind::Transform: return name == "transform";
    case ACISBase_PointerKind::Surface: return EndsWith(name, "-surface");
    case ACISBase_PointerKind::Curve: return EndsWith(name, "-curve");
    case ACISBase_PointerKind::PCurve: return name == "pcurve";
  }
  return false;
}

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
