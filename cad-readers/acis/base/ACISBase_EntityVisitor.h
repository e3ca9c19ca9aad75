#pragma once

namespace ferrox::internal {

class ACISTopo_Body;
class ACISTopo_Lump;
class ACISTopo_Shell;
class ACISTopo_Face;
class ACISTopo_Loop;
class ACISTopo_Coedge;
class ACISTopo_Edge;
class ACISTopo_Vertex;

// Visits the topology of a body: body → lumps → shells → faces → loops →
// coedges → edges → vertices. Each entity calls VisitEnter with itself,
// visits its parts only when that returned true, then calls VisitLeave.
class ACISBase_EntityVisitor {
public:
  virtual ~ACISBase_EntityVisitor() = default;

  virtual bool VisitEnter(const ACISTopo_Body&) = 0;
  virtual void VisitLeave(const ACISTopo_Body&) = 0;
  virtual bool VisitEnter(const ACISTopo_Lump&) = 0;
  virtual void VisitLeave(const ACISTopo_Lump&) = 0;
  virtual bool VisitEnter(const ACISTopo_Shell&) = 0;
  virtual void VisitLeave(const ACISTopo_Shell&) = 0;
  virtual bool VisitEnter(const ACISTopo_Face&) = 0;
  virtual void VisitLeave(const ACISTopo_Face&) = 0;
  virtual bool VisitEnter(const ACISTopo_Loop&) = 0;
  virtual void VisitLeave(const ACISTopo_Loop&) = 0;
  virtual bool VisitEnter(const ACISTopo_Coedge&) = 0;
  virtual void VisitLeave(const ACISTopo_Coedge&) = 0;
  virtual bool VisitEnter(const ACISTopo_Edge&) = 0;
  virtual void VisitLeave(const ACISTopo_Edge&) = 0;
  virtual bool VisitEnter(const ACISTopo_Vertex&) = 0;
  virtual void VisitLeave(const ACISTopo_Vertex&) = 0;
};

// A visitor that descends everywhere and does nothing, for visitors that
// care about a few classes only.
class ACISBase_VoidEntityVisitor : public ACISBase_EntityVisitor {
public:
  bool VisitEnter(const ACISTopo_Body&) override { return true; }
  void VisitLeave(const ACISTopo_Body&) override {}
  bool VisitEnter(const ACISTopo_Lump&) override { return true; }
  void VisitLeave(const ACISTopo_Lump&) override {}
  bool VisitEnter(const ACISTopo_Shell&) override { return true; }
  void VisitLeave(const ACISTopo_Shell&) override {}
  bool VisitEnter(const ACISTopo_Face&) override { return true; }
  void VisitLeave(const ACISTopo_Face&) override {}
  bool VisitEnter(const ACISTopo_Loop&) override { return true; }
  void VisitLeave(const ACISTopo_Loop&) override {}
  bool VisitEnter(const ACISTopo_Coedge&) override { return true; }
  void VisitLeave(const ACISTopo_Coedge&) override {}
  bool VisitEnter(const ACISTopo_Edge&) override { return true; }
  void VisitLeave(const ACISTopo_Edge&) override {}
  bool VisitEnter(const ACISTopo_Vertex&) override { return true; }
  void VisitLeave(const ACISTopo_Vertex&) override {}
};

}  // namespace ferrox::internal
