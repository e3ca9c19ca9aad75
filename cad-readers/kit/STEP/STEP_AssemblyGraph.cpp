/*
 * Turns the assembly usages of a STEP model into a directed graph, counts the occurrences it
 * unfolds to, and finds cycles in it and in the graph of representation relationships. The walks
 * keep their own stack or queue instead of recursing, so deep nesting does not use up the call
 * stack. SkipCycles and SkipMismatchedPlacements change the model in place, after collecting what
 * they take out, and return messages about it; the other methods only read. A usage taken out by
 * SkipCycles is no longer seen as one, so a later Count works on a graph without cycles.
 */
#include "kit/STEP/STEP_AssemblyGraph.h"

#include "kit/STEP/STEP_KindTest.h"

#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepBasic_ProductDefinitionRelationship.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepRepr_ShapeRepresentationRelationship.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepRepr_CharacterizedDefinition.hxx>
#include <StepRepr_RepresentedDefinition.hxx>
#include <TCollection_HAsciiString.hxx>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ferrox {

namespace {

// Product definitions, numbered in the order first met, and the usages
// between them (the entity number of each usage with the definition it
// places).
struct Graph {
  // The three vectors grow together, so one index serves them all.
  std::vector<Handle(StepBasic_ProductDefinition)> definitions;
  std::vector<std::vector<std::pair<Standard_Integer, std::size_t>>> placed;
  // The number of usages that place each definition, repeated ones included; 0 marks a top
  // product.
  std::vector<std::size_t> parents;

  explicit Graph(const Handle(StepData_StepModel)& model) {
    if (model.IsNull()) return;
    std::unordered_map<const Standard_Transient*, std::size_t> index;
    auto node = [&](const Handle(StepBasic_ProductDefinition)& definition) {
      // Entities are told apart by address, so two definitions with equal names stay two nodes.
      // When the definition is known already, emplace keeps its old number and the size passed in
      // is ignored.
      const auto [at, fresh] = index.emplace(definition.get(), definitions.size());
      if (fresh) {
        definitions.push_back(definition);
        placed.emplace_back();
        parents.push_back(0);
      }
      return at->second;
    };
    STEP_KindTest<StepRepr_NextAssemblyUsageOccurrence> isUsage;
    for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
      if (!isUsage(model->Value(i))) continue;
      const Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
          Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(i));
      if (usage.IsNull()) continue;
      const Handle(StepBasic_ProductDefinition) assembly = usage->RelatingProductDefinition();
      const Handle(StepBasic_ProductDefinition) product = usage->RelatedProductDefinition();
      if (assembly.IsNull() || product.IsNull()) continue;
      const std::size_t from = node(assembly);
      const std::size_t to = node(product);
      // Two usages of the same product in one assembly stay two entries, as each is an instance of
      // its own.
      placed[from].emplace_back(i, to);
      ++parents[to];
    }
  }
};

// The entity's "#n" in the file.
std::string Label(const Handle(StepData_StepModel)& model, const Handle(Standard_Transient)& entity) {
  // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
  #pragma GCC diagnostic push
  #if !defined(__clang__)
  #pragma GCC diagnostic ignored "-Wrestrict"
  #endif
  // The label is the number written in the file, which can differ from the entity's rank in the
  // model. The loops, Value and ReplaceEntity work with ranks, so the two must not be mixed.
  return "#" + std::to_string(model->IdentLabel(entity));
  #pragma GCC diagnostic pop
}

std::string ProductName(const Handle(StepData_StepModel)& model, const Handle(StepBasic_ProductDefinition)& definition) {
  // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
  #pragma GCC diagnostic push
  #if !defined(__clang__)
  #pragma GCC diagnostic ignored "-Wrestrict"
  #endif
  std::string text = "#" + std::to_string(model->IdentLabel(definition));
  #pragma GCC diagnostic pop
  const Handle(StepBasic_ProductDefinitionFormation) formation = definition->Formation();
  const Handle(StepBasic_Product) product = formation.IsNull() ? nullptr : formation->OfProduct();
  // Gives "#12 ('Bolt')", or just "#12" when the formation, the product or its name is absent. The
  // definition itself must not be null.
  if (!product.IsNull() && !product->Name().IsNull()) text += " ('" + std::string(product->Name()->ToCString()) + "')";
  return text;
}

// Replaces the model's entities of the given numbers by relationships that
// refer to nothing, which the transfer does not follow.
void TakeOut(const Handle(StepData_StepModel)& model, const std::vector<Standard_Integer>& numbers) {
  for (const Standard_Integer number : numbers) {
    // Each number gets an object of its own, because the model also looks up numbers by entity and
    // one object cannot stand at several. The ranks of all other entities stay as they are, and a
    // number listed twice is merely replaced again. The plain relationship is not a
    // NEXT_ASSEMBLY_USAGE_OCCURRENCE, so Graph passes over it.
    const Handle(StepBasic_ProductDefinitionRelationship) nothing = new StepBasic_ProductDefinitionRelationship();
    nothing->Init(new TCollection_HAsciiString("skipped"), new TCollection_HAsciiString(""), Standard_False, nullptr,
                  Handle(StepBasic_ProductDefinition)(), Handle(StepBasic_ProductDefinition)());
    model->ReplaceEntity(number, nothing);
  }
}

}  // namespace

ModelG_StructureCounts STEP_AssemblyGraph::Count(const Handle(StepData_StepModel)& model) {
  // Definitions that no usage mentions are not in the graph, so a model without usages, such as a
  // single part, gives the initial counts.
  const Graph graph(model);
  ModelG_StructureCounts counts;
  // Parents before children (Kahn's order), from the definitions nothing
  // places, each reached by one path.
  std::vector<std::size_t> parents = graph.parents;
  // The number of ways down from a top product to each definition, which is how often it occurs in
  // the unfolded structure. If A places B twice and B places C three times, the paths are 1, 2 and
  // 6: 3 assemblies, 6 parts and 2 + 6 = 8 instances.
  std::vector<std::uint64_t> paths(graph.placed.size(), 0);
  std::deque<std::size_t> ready;
  for (std::size_t n = 0; n < graph.placed.size(); ++n) {
    if (parents[n] == 0) {
      paths[n] = 1;
      ready.push_back(n);
    }
  }
  while (!ready.empty()) {
    const std::size_t n = ready.front();
    ready.pop_front();
    if (graph.placed[n].empty()) {
      counts.parts = ModelG_StructureCounts::SaturatingAdd(counts.parts, paths[n]);
    } else {
      counts.assemblies = ModelG_StructureCounts::SaturatingAdd(counts.assemblies, paths[n]);
    }
    for (const auto& [usage, child] : graph.placed[n]) {
      counts.instances = ModelG_StructureCounts::SaturatingAdd(counts.instances, paths[n]);
      // Path counts multiply from level to level: 64 levels that each place the next one twice
      // would already exceed 64 bits, where a plain addition wraps round to a small number.
      paths[child] = ModelG_StructureCounts::SaturatingAdd(paths[child], paths[n]);
      // A definition becomes ready only after its last incoming usage, when its path count is
      // final. Definitions on a cycle or below one never get there, so neither they nor the usages
      // leading from them are counted.
      if (--parents[child] == 0) ready.push_back(child);
    }
  }
  return counts;
}

namespace {

// The usages that close a cycle of usages, found in one depth-first walk
// from the top products first (then from what no top product reaches):
// every usage that leads back to a definition still open closes one, and
// without those usages the rest has none (what remains are the walk's tree,
// forward and cross usages). The text names the first one; the walk stops
// there unless all are asked for.
std::pair<std::vector<Standard_Integer>, std::string> ClosingUsages(const Handle(StepData_StepModel)& model, bool all) {
  std::pair<std::vector<Standard_Integer>, std::string> found;
  const Graph graph(model);
  enum State : unsigned char { Unseen, Open, Done };
  std::vector<State> state(graph.placed.size(), Unseen);
  std::vector<std::size_t> starts;
  for (std::size_t n = 0; n < graph.placed.size(); ++n) {
    // Starting at the top products decides which usage of a cycle is cut. With T placing A, A
    // placing B and B placing A, the walk from T cuts "B places A" and keeps T, A, B; a walk begun
    // at B would cut "A places B" and take B out from under T.
    if (graph.parents[n] == 0) starts.push_back(n);
  }
  for (std::size_t n = 0; n < graph.placed.size(); ++n) {
    if (graph.parents[n] != 0) starts.push_back(n);
  }
  for (const std::size_t start : starts) {
    if (state[start] != Unseen) continue;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};  // definition, next usage
    state[start] = Open;
    while (!stack.empty()) {
      // These are references into the stack, so next++ below stores the progress in the entry
      // itself. The emplace_back at the end may move the stack's memory, after which neither may
      // be used.
      auto& [n, next] = stack.back();
      if (next == graph.placed[n].size()) {
        state[n] = Done;
        stack.pop_back();
        continue;
      }
      const auto [usage, child] = graph.placed[n][next++];
      // Open definitions are those on the stack, so the child leads down to n and this usage
      // closes the loop; an assembly that places itself is caught here too. A child that is Done
      // is merely shared by several assemblies and is no cycle.
      if (state[child] == Open) {
        if (found.first.empty()) {
          // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
          #pragma GCC diagnostic push
          #if !defined(__clang__)
          #pragma GCC diagnostic ignored "-Wrestrict"
          #endif
          found.second = Label(model, model->Value(usage)) +
                         " (NEXT_ASSEMBLY_USAGE_OCCURRENCE) places " + ProductName(model, graph.definitions[child]) +
                         " inside " + ProductName(model, graph.definitions[n]) + ", which " +
                         ProductName(model, graph.definitions[child]) + " itself holds: a cycle of assembly usages";
          #pragma GCC diagnostic pop
        }
        found.first.push_back(usage);
        if (!all) return found;
      } else if (state[child] == Unseen) {
        state[child] = Open;
        stack.emplace_back(child, 0);
      }
    }
  }
  return found;
}

}  // namespace

std::string STEP_AssemblyGraph::Cycle(const Handle(StepData_StepModel)& model, Standard_Integer* closing) {
  const auto [usages, text] = ClosingUsages(model, false);
  // Without a cycle the caller's number is left untouched and the text is empty.
  if (closing != nullptr && !usages.empty()) *closing = usages.front();
  return text;
}

std::vector<std::string> STEP_AssemblyGraph::SkipCycles(const Handle(StepData_StepModel)& model) {
  std::vector<std::string> skipped;
  if (model.IsNull()) return skipped;
  // All are taken out at once: thousands of cycles cost one walk.
  const auto [closing, text] = ClosingUsages(model, true);
  if (closing.empty()) return skipped;
  skipped.push_back(text);
  if (closing.size() > 1) {
    // One message covers all of them: three closing usages give the first one's text and "and 2
    // more".
    skipped.back() += " (and " + std::to_string(closing.size() - 1) + " more usages that close a cycle)";
  }
  // Each usage, its PRODUCT_DEFINITION_SHAPE, and the placement that ties
  // the two shape representations (CONTEXT_DEPENDENT_SHAPE_REPRESENTATION
  // and its relationship) become relationships that refer to nothing,
  // which the transfer does not follow.
  std::unordered_set<const Standard_Transient*> usages;
  // The addresses are collected while the model still holds the entities; after TakeOut the same
  // numbers would give the replacements.
  for (const Standard_Integer usage : closing) usages.insert(model->Value(usage).get());
  std::unordered_set<const Standard_Transient*> shapes;
  std::vector<Standard_Integer> taken = closing;
  STEP_KindTest<StepRepr_ProductDefinitionShape> isShape;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    if (!isShape(model->Value(i))) continue;
    const Handle(StepRepr_ProductDefinitionShape) shape =
        Handle(StepRepr_ProductDefinitionShape)::DownCast(model->Value(i));
    // A shape that defines something other than a relationship gives a null pointer here, which is
    // never in the set, so it is left alone.
    if (shape.IsNull() || !usages.count(shape->Definition().ProductDefinitionRelationship().get())) continue;
    taken.push_back(i);
    shapes.insert(shape.get());
  }
  STEP_KindTest<StepShape_ContextDependentShapeRepresentation> isPlacement;
  for (Standard_Integer j = 1; j <= model->NbEntities(); ++j) {
    if (!isPlacement(model->Value(j))) continue;
    const Handle(StepShape_ContextDependentShapeRepresentation) placement =
        Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(model->Value(j));
    if (placement.IsNull() || !shapes.count(placement->RepresentedProductRelation().get())) continue;
    taken.push_back(j);
    // Number gives 0 for an entity the model does not hold, while entity numbers start at 1.
    if (const Standard_Integer relation = model->Number(placement->RepresentationRelation()); relation > 0) {
      taken.push_back(relation);
    }
  }
  // Only after both scans, since the second still relies on the shapes found by the first.
  TakeOut(model, taken);
  return skipped;
}

// Compares two statements of the same fact: the products a usage joins, and the products whose
// representations its placement relates. A first pass records which products each representation
// belongs to, a second checks each placement against that.
std::vector<std::string> STEP_AssemblyGraph::SkipMismatchedPlacements(const Handle(StepData_StepModel)& model) {
  std::vector<std::string> skipped;
  if (model.IsNull()) return skipped;
  // The product definitions each representation is the shape of.
  std::unordered_map<const Standard_Transient*, std::unordered_set<const Standard_Transient*>> productsOf;
  STEP_KindTest<StepShape_ShapeDefinitionRepresentation> isShapeDefinition;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    if (!isShapeDefinition(model->Value(i))) continue;
    const Handle(StepShape_ShapeDefinitionRepresentation) shape =
        Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(model->Value(i));
    if (shape.IsNull() || shape->UsedRepresentation().IsNull()) continue;
    const Handle(StepRepr_PropertyDefinition) property = shape->Definition().PropertyDefinition();
    if (property.IsNull()) continue;
    const Handle(StepBasic_ProductDefinition) product = property->Definition().ProductDefinition();
    if (product.IsNull()) continue;
    // A set, since several products may share one representation; a match with any of them is
    // enough below.
    productsOf[shape->UsedRepresentation().get()].insert(product.get());
  }
  std::vector<Standard_Integer> taken;
  STEP_KindTest<StepShape_ContextDependentShapeRepresentation> isPlacement;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    if (!isPlacement(model->Value(i))) continue;
    const Handle(StepShape_ContextDependentShapeRepresentation) placement =
        Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(model->Value(i));
    if (placement.IsNull() || placement->RepresentedProductRelation().IsNull() ||
        placement->RepresentationRelation().IsNull()) {
      continue;
    }
    const Handle(StepBasic_ProductDefinitionRelationship) usage =
        placement->RepresentedProductRelation()->Definition().ProductDefinitionRelationship();
    if (usage.IsNull() || usage->RelatingProductDefinition().IsNull() || usage->RelatedProductDefinition().IsNull()) {
      continue;
    }
    const Handle(StepRepr_RepresentationRelationship) relation = placement->RepresentationRelation();
    const auto one = productsOf.find(relation->Rep1().get());
    const auto two = productsOf.find(relation->Rep2().get());
    // A representation with no recorded product gives nothing to compare with, so its placement is
    // kept. The same holds for the incomplete placements passed over above.
    if (relation->Rep1().IsNull() || relation->Rep2().IsNull() || one == productsOf.end() || two == productsOf.end()) {
      continue;
    }
    const Standard_Transient* const assembly = usage->RelatingProductDefinition().get();
    const Standard_Transient* const product = usage->RelatedProductDefinition().get();
    // Either order: writers differ in which representation comes first.
    if ((one->second.count(assembly) && two->second.count(product)) ||
        (one->second.count(product) && two->second.count(assembly))) {
      continue;
    }
    // Searches in model order instead of taking the set's first element, whose order depends on
    // addresses, so the message is the same on each run. The scan of the whole model is paid only
    // for a mismatch.
    const auto name = [&](const std::unordered_set<const Standard_Transient*>& products) {
      STEP_KindTest<StepBasic_ProductDefinition> isDefinition;
      for (Standard_Integer j = 1; j <= model->NbEntities(); ++j) {
        if (!isDefinition(model->Value(j))) continue;
        const Handle(StepBasic_ProductDefinition) definition =
            Handle(StepBasic_ProductDefinition)::DownCast(model->Value(j));
        if (!definition.IsNull() && products.count(definition.get())) return ProductName(model, definition);
      }
      return std::string("?");
    };
    // If the usage places P inside A but the relation joins the representations of A and Q,
    // neither order matches and the placement is reported.
    skipped.push_back(Label(model, placement) + " (CONTEXT_DEPENDENT_SHAPE_REPRESENTATION) places " +
                      ProductName(model, usage->RelatedProductDefinition()) + " inside " +
                      ProductName(model, usage->RelatingProductDefinition()) + " by " + Label(model, relation) +
                      ", which relates the representations of " + name(one->second) + " and " + name(two->second));
    // Unlike in SkipCycles, the usage and its PRODUCT_DEFINITION_SHAPE stay, so Count still
    // includes the instance.
    taken.push_back(i);
    if (const Standard_Integer number = model->Number(relation); number > 0) taken.push_back(number);
  }
  TakeOut(model, taken);
  return skipped;
}

// Describes the first problem met, a cycle or too long a chain, and gives an empty text when there
// is none. Edges run from Rep1 to Rep2. Nothing is cut here, so the walk may start from the
// representations in any order.
std::string STEP_AssemblyGraph::RepresentationCycle(const Handle(StepData_StepModel)& model) {
  if (model.IsNull()) return {};
  // Representations numbered in the order first met, and per representation
  // the relationships leading from it (entity number, representation).
  std::unordered_map<const Standard_Transient*, std::size_t> index;
  std::vector<Handle(StepRepr_Representation)> representations;
  std::vector<std::vector<std::pair<Standard_Integer, std::size_t>>> leads;
  const auto node = [&](const Handle(StepRepr_Representation)& representation) {
    const auto [at, fresh] = index.emplace(representation.get(), representations.size());
    if (fresh) {
      representations.push_back(representation);
      leads.emplace_back();
    }
    return at->second;
  };
  STEP_KindTest<StepRepr_RepresentationRelationship> isRelationship;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    if (!isRelationship(model->Value(i))) continue;
    const Handle(StepRepr_RepresentationRelationship) relationship =
        Handle(StepRepr_RepresentationRelationship)::DownCast(model->Value(i));
    if (relationship.IsNull() || relationship->Rep1().IsNull() || relationship->Rep2().IsNull()) continue;
    const std::size_t from = node(relationship->Rep1());
    const std::size_t to = node(relationship->Rep2());
    leads[from].emplace_back(i, to);
  }
  enum State : unsigned char { Unseen, Open, Done };
  std::vector<State> state(representations.size(), Unseen);
  // Per representation once done: the most relationships on a path from it.
  std::vector<std::size_t> chain(representations.size(), 0);
  for (std::size_t start = 0; start < representations.size(); ++start) {
    if (state[start] != Unseen) continue;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};  // representation, next relationship
    state[start] = Open;
    while (!stack.empty()) {
      auto& [n, next] = stack.back();
      if (next == leads[n].size()) {
        // Whatever n leads to is Done by now, because an Open one would have ended the walk, so
        // those chain values are final. For a leading to b and b to c, c gets 0, b gets 1 and a
        // gets 2.
        for (const auto& [relationship, to] : leads[n]) chain[n] = std::max(chain[n], chain[to] + 1);
        // Checked as each representation is finished, so the one named is the first to pass the
        // limit, by exactly one relationship.
        if (chain[n] > kMaxRepresentationChain) {
          return Label(model, representations[n]) + " starts a chain of more than " +
                 std::to_string(kMaxRepresentationChain) + " representation relationships";
        }
        state[n] = Done;
        stack.pop_back();
        continue;
      }
      const auto [relationship, to] = leads[n][next++];
      if (state[to] == Open) {
        const std::string text = Label(model, model->Value(relationship)) + " relates the representation " +
                                 Label(model, representations[n]);
        // A relationship from a representation to itself also finds it Open, but no other
        // relationships are involved, so it gets a text of its own.
        if (to == n) return text + " to itself";
        return text + " to " + Label(model, representations[to]) + ", which leads back to " +
               Label(model, representations[n]) +
               " through other representation relationships: a cycle of representation relationships";
      }
      // One that is Done is not walked again; its chain still counts when n is finished.
      if (state[to] == Unseen) {
        state[to] = Open;
        stack.emplace_back(to, 0);
      }
    }
  }
  return {};
}

}  // namespace ferrox
