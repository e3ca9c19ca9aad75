/*
 * Turns the tokens of one record into an entity object, chosen by the record's class name. Parse
 * looks the name up in a table of makers; a maker creates the entity and fills its fields by
 * reading the cursor from front to back. The fields carry no names in the data, so the order of
 * the statements in each filler is the format itself, and swapping two reads either throws or
 * silently exchanges two values. Pointers are stored as record numbers and are not followed here.
 * Apart from pcurves, a field of the wrong kind ends the parse with the cursor's exception.
 */
#include "ACISRM_RecordParser.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "ACISRM_Error.h"
#include "entities/ACISGeom_ConeSurface.h"
#include "entities/ACISGeom_EllipseCurve.h"
#include "entities/ACISGeom_IntCurve.h"
#include "entities/ACISGeom_PCurve.h"
#include "entities/ACISGeom_PlaneSurface.h"
#include "entities/ACISGeom_Point.h"
#include "entities/ACISGeom_SphereSurface.h"
#include "entities/ACISGeom_SplineSurface.h"
#include "entities/ACISGeom_StraightCurve.h"
#include "entities/ACISGeom_TorusSurface.h"
#include "entities/ACISGeom_Transform.h"
#include "entities/ACISTopo_Body.h"
#include "entities/ACISTopo_Coedge.h"
#include "entities/ACISTopo_Edge.h"
#include "entities/ACISTopo_Face.h"
#include "entities/ACISTopo_Loop.h"
#include "entities/ACISTopo_Lump.h"
#include "entities/ACISTopo_Shell.h"
#include "entities/ACISTopo_Vertex.h"

namespace ferrox::internal {

namespace {

using Cursor = ACISRM_RecordCursor;
using Subtypes = ACISRM_SubtypeReader;

// The head of every topology and geometry record but the transform: the
// attribute pointer, the persistent identifier (−1 where there is none) and
// one more pointer.
void Head(Cursor& c, ACISBase_Entity& e) {
  e.Attribute = c.Pointer();
  e.SetId(c.Integer());
  e.Extra = c.Pointer();
}

// Reads the two parameter ranges that close each surface record. They take four tokens when all
// the bounds are unset and eight when all are set, so nothing after them could be found at a fixed
// index.
void Surface(Cursor& c, ACISGeom_Surface& s) {
  s.U = c.Interval();
  s.V = c.Interval();
}

// The tolerance a tolerant edge or vertex writes after its base fields:
// the largest of the numbers there (−1 stands for one not computed).
double Tolerance(Cursor& c) {
  // Starting from 0 makes −1 drop out of the maximum: −1, 0.002, 0.001 gives 0.002, while a lone
  // −1, or no number at all, gives 0.
  double tolerance = 0.0;
  // Stops at the first token that is not a number, so a record without tolerances is accepted.
  while (!c.AtEnd() && (c.Peek().Tag == ACISRM_Tag::Double || c.Peek().Tag == ACISRM_Tag::Float)) {
    tolerance = std::max(tolerance, c.Double());
  }
  return tolerance;
}

// Serves both the plain and the tolerant coedge. For the tolerant one the cursor stops after
// PCurve, and its further fields are left unread here.
void Coedge(Cursor& c, ACISTopo_Coedge& e) {
  Head(c, e);
  e.Next = c.Pointer();
  e.Previous = c.Pointer();
  e.Partner = c.Pointer();
  e.Edge = c.Pointer();
  e.Reversed = c.Logical();
  e.Owner = c.Pointer();
  e.Value = c.Integer();
  e.PCurve = c.Pointer();
}

// A pcurve after its head: its kind, then its reversal and its own block
// (kind 0) or the intcurve it takes its curve from, then the offset. A
// pcurve whose fields do not read so gives no curve: its blocks are then
// read among the record's other tokens, and nothing else is refused.
void PCurve(Cursor& c, Subtypes& subtypes, ACISGeom_PCurve& e) {
  // Remembered before the first read, so that a failure at any later field can put the cursor back
  // to just after the head.
  const std::size_t start = c.Index();
  try {
    e.Kind = c.Integer();
    if (e.Kind == 0) {
      e.Reversed = c.Logical();
      // A block that does not read is turned into the same exception the cursor throws, so both
      // kinds of failure end in the one handler below. The text is never seen outside this
      // function.
      if (!subtypes.TryReadBlock(c, e.Subtype)) throw ACISRM_Error("a pcurve block that does not read");
    } else {
      e.Curve = c.Pointer();
    }
    // The offsets are required for both kinds. If one is missing, the curve read before it is
    // given up as well.
    e.UOffset = c.Double();
    e.VOffset = c.Double();
  } catch (const ACISRM_Error&) {
    // The failure may come after some fields were already set, so each of them is put back to a
    // neutral value along with the cursor. Otherwise the entity could keep a block or a curve
    // pointer without its offsets. Attribute, identifier and extra pointer, read by Head
    // beforehand, are kept.
    c.Seek(start);
    e.Kind = 0;
    e.Reversed = false;
    e.Subtype = ACISGeom_Subtype();
    e.Curve = ACISBase_Pointer();
    e.UOffset = e.VOffset = 0.0;
  }
}

void Edge(Cursor& c, ACISTopo_Edge& e) {
  Head(c, e);
  // Each vertex pointer is followed directly by its parameter, so the two ends are read as pairs
  // and not as two pointers and then two numbers.
  e.Start = c.Pointer();
  e.StartParameter = c.Double();
  e.End = c.Pointer();
  e.EndParameter = c.Double();
  e.Coedge = c.Pointer();
  e.Curve = c.Pointer();
  e.Reversed = c.Logical();
  e.Convexity = c.String();
}

void Vertex(Cursor& c, ACISTopo_Vertex& e) {
  Head(c, e);
  e.Edge = c.Pointer();
  e.Value = c.Integer();
  e.Point = c.Pointer();
}

// Creates the entity, lets fill read its fields and returns it as a handle to the base class. The
// handle owns the entity from the start, so it is released if fill throws halfway.
template <typename T, typename Fill>
opencascade::handle<ACISBase_Entity> Make(Cursor& c, Fill fill) {
  opencascade::handle<T> entity = new T();
  fill(c, *entity);
  return entity;
}

using Maker = std::function<opencascade::handle<ACISBase_Entity>(Cursor&, Subtypes&)>;

// The table is built on the first call and shared afterwards. C++ makes the initialization of a
// function's static variable thread-safe, and the map is const, so lookups need no lock. A new
// class needs an entry under its full name, such as "plane-surface", because the lookup is by
// exact match.
const std::unordered_map<std::string, Maker>& Makers() {
  static const std::unordered_map<std::string, Maker> makers{
      {"body", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Body>(c, [](Cursor& c, ACISTopo_Body& e) {
           Head(c, e);
           e.Lump = c.Pointer();
           e.Wire = c.Pointer();
           e.Transform = c.Pointer();
         });
       }},
      {"lump", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Lump>(c, [](Cursor& c, ACISTopo_Lump& e) {
           Head(c, e);
           e.Next = c.Pointer();
           e.Shell = c.Pointer();
           e.Body = c.Pointer();
         });
       }},
      {"shell", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Shell>(c, [](Cursor& c, ACISTopo_Shell& e) {
           Head(c, e);
           e.Next = c.Pointer();
           e.Subshell = c.Pointer();
           e.Face = c.Pointer();
           e.Wire = c.Pointer();
           e.Lump = c.Pointer();
         });
       }},
      {"face", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Face>(c, [](Cursor& c, ACISTopo_Face& e) {
           Head(c, e);
           e.Next = c.Pointer();
           e.Loop = c.Pointer();
           e.Shell = c.Pointer();
           e.Subshell = c.Pointer();
           e.Surface = c.Pointer();
           e.Reversed = c.Logical();
           e.DoubleSided = c.Logical();
           // Containment is written only for double-sided faces. Reading it regardless would fail
           // on a single-sided face that ends here, or take a field that is not its own.
           if (e.DoubleSided) e.Containment = c.Logical();
         });
       }},
      {"loop", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Loop>(c, [](Cursor& c, ACISTopo_Loop& e) {
           Head(c, e);
           e.Next = c.Pointer();
           e.Coedge = c.Pointer();
           e.Face = c.Pointer();
         });
       }},
      {"coedge", [](Cursor& c, Subtypes&) { return Make<ACISTopo_Coedge>(c, Coedge); }},
      {"edge", [](Cursor& c, Subtypes&) { return Make<ACISTopo_Edge>(c, Edge); }},
      {"vertex", [](Cursor& c, Subtypes&) { return Make<ACISTopo_Vertex>(c, Vertex); }},
      // The tolerant kinds: a coedge with a parameter range and a curve of
      // its own after its base fields (read with the record's blocks), an
      // edge and a vertex with their tolerances.
      {"tcoedge-coedge", [](Cursor& c, Subtypes&) { return Make<ACISTopo_Coedge>(c, Coedge); }},
      {"tedge-edge", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Edge>(c, [](Cursor& c, ACISTopo_Edge& e) {
           // The base fields come first because they end with the convexity string; the numbers
           // directly after it are the tolerances. Calling Tolerance earlier would find a pointer
           // and return 0.
           Edge(c, e);
           e.Tolerance = Tolerance(c);
         });
       }},
      {"tvertex-vertex", [](Cursor& c, Subtypes&) {
         return Make<ACISTopo_Vertex>(c, [](Cursor& c, ACISTopo_Vertex& e) {
           Vertex(c, e);
           e.Tolerance = Tolerance(c);
         });
       }},
      {"point", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_Point>(c, [](Cursor& c, ACISGeom_Point& e) {
           Head(c, e);
           e.Position = c.Position();
         });
       }},
      {"transform", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_Transform>(c, [](Cursor& c, ACISGeom_Transform& e) {
           // Head cannot be used here: it would ask for a second pointer and fail on the X axis
           // vector.
           e.Attribute = c.Pointer();
           e.SetId(c.Integer());
           e.XAxis = c.Vector();
           e.YAxis = c.Vector();
           e.ZAxis = c.Vector();
           e.Translation = c.Vector();
           e.Scale = c.Double();
           e.Rotation = c.Logical();
           e.Reflection = c.Logical();
           e.Shear = c.Logical();
         });
       }},
      {"plane-surface", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_PlaneSurface>(c, [](Cursor& c, ACISGeom_PlaneSurface& e) {
           Head(c, e);
           e.Root = c.Position();
           e.Normal = c.Vector();
           e.UDirection = c.Vector();
           e.ReverseV = c.Logical();
           // The ranges come after the surface's own fields, here and in the other surface makers,
           // so a field added to a surface must be read before this call.
           Surface(c, e);
         });
       }},
      {"cone-surface", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_ConeSurface>(c, [](Cursor& c, ACISGeom_ConeSurface& e) {
           Head(c, e);
           e.Centre = c.Position();
           e.Axis = c.Vector();
           e.MajorAxis = c.Vector();
           e.Ratio = c.Double();
           e.FirstFlag = c.Logical();
           e.SecondFlag = c.Logical();
           e.Sine = c.Double();
           e.Cosine = c.Double();
           e.UScale = c.Double();
           e.ReverseU = c.Logical();
           Surface(c, e);
         });
       }},
      {"sphere-surface", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_SphereSurface>(c, [](Cursor& c, ACISGeom_SphereSurface& e) {
           Head(c, e);
           e.Centre = c.Position();
           e.Radius = c.Double();
           e.UDirection = c.Vector();
           e.Pole = c.Vector();
           e.ReverseV = c.Logical();
           Surface(c, e);
         });
       }},
      {"torus-surface", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_TorusSurface>(c, [](Cursor& c, ACISGeom_TorusSurface& e) {
           Head(c, e);
           e.Centre = c.Position();
           e.Axis = c.Vector();
           e.Major = c.Double();
           e.Minor = c.Double();
           e.UDirection = c.Vector();
           e.ReverseV = c.Logical();
           Surface(c, e);
         });
       }},
      {"spline-surface", [](Cursor& c, Subtypes& subtypes) {
         // Written out without Make, whose fill receives the cursor alone, while this class also
         // needs the subtype reader for its block.
         opencascade::handle<ACISGeom_SplineSurface> e = new ACISGeom_SplineSurface();
         Head(c, *e);
         e->ReverseV = c.Logical();
         // The ranges are read from wherever the block reader leaves the cursor, so the block has
         // to be read before them. There is no fallback as for pcurves: an exception thrown here
         // leaves Parse.
         e->Subtype = subtypes.ReadBlock(c);
         Surface(c, *e);
         return opencascade::handle<ACISBase_Entity>(e);
       }},
      {"straight-curve", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_StraightCurve>(c, [](Cursor& c, ACISGeom_StraightCurve& e) {
           Head(c, e);
           e.Root = c.Position();
           e.Direction = c.Vector();
           e.Range = c.Interval();
         });
       }},
      {"ellipse-curve", [](Cursor& c, Subtypes&) {
         return Make<ACISGeom_EllipseCurve>(c, [](Cursor& c, ACISGeom_EllipseCurve& e) {
           Head(c, e);
           e.Centre = c.Position();
           e.Normal = c.Vector();
           e.MajorAxis = c.Vector();
           e.Ratio = c.Double();
           e.Range = c.Interval();
         });
       }},
      {"intcurve-curve", [](Cursor& c, Subtypes& subtypes) {
         opencascade::handle<ACISGeom_IntCurve> e = new ACISGeom_IntCurve();
         Head(c, *e);
         e->Reversed = c.Logical();
         e->Subtype = subtypes.ReadBlock(c);
         // Unlike a spline surface with its two ranges, a curve has a single one, again after the
         // block.
         e->Range = c.Interval();
         return opencascade::handle<ACISBase_Entity>(e);
       }},
      {"pcurve", [](Cursor& c, Subtypes& subtypes) {
         opencascade::handle<ACISGeom_PCurve> e = new ACISGeom_PCurve();
         Head(c, *e);
         // PCurve handles its own failures, but Head stands outside that handling, so a broken
         // head still refuses the record.
         PCurve(c, subtypes, *e);
         return opencascade::handle<ACISBase_Entity>(e);
       }},
  };
  return makers;
}

}  // namespace

opencascade::handle<ACISBase_Entity> ACISRM_RecordParser::Parse(const std::string& className, Cursor& cursor,
                                                                 Subtypes& subtypes) {
  const auto& makers = Makers();
  const auto found = makers.find(className);
  if (found == makers.end()) {
    // For an unknown class the cursor has not moved, so the caller can still go through the
    // record's tokens from the same place.
    return nullptr;
  }
  return found->second(cursor, subtypes);
}

}  // namespace ferrox::internal
