#pragma once

#include <StepData_StepModel.hxx>

#include <cstddef>
#include <functional>
#include <vector>

namespace ferrox {

// Takes presentation (styles, colours, layers) that its loading could not
// make whole out of a loaded STEP model before the transfer, so that the
// shape is read without it. OpenCASCADE's loading leaves a null handle, or
// one of the wrong type, where a file puts a number or the wrong entity in
// a style's or colour's reference, and its reading of colours follows it
// unchecked. Such an instance is taken out with every presentation instance
// that uses it, up to the styled items over it; a representation, layer
// assignment or invisibility that lists one of them keeps the rest of its
// list (one left with nothing goes too). Whatever else uses them keeps the
// file from being read so.
class STEP_PresentationDrop {
public:
  // The model's references, by the entities' numbers in it.
  struct Graph {
    // Who refers to each entity: the users of n are users[firstUser[n]] to
    // users[firstUser[n + 1] - 1].
    const std::vector<std::size_t>& firstUser;
    const std::vector<Standard_Integer>& users;
    // Appends what the entity n refers to as the transfer reads it.
    std::function<void(Standard_Integer n, std::vector<Standard_Integer>& targets)> shared;
    // Whether the entity n is presentation.
    std::function<bool(Standard_Integer n)> presentation;
  };

  STEP_PresentationDrop(const Handle(StepData_StepModel)& model, Graph graph);

  // Takes the broken presentation entities out, as above: the lists that
  // name what is taken out lose it here, and Dropped() is then to be
  // replaced in the model by what nothing reads. Answers 0, or the broken
  // entity that something other than presentation uses (the model is then
  // not to be transferred).
  Standard_Integer Drop(const std::vector<Standard_Integer>& broken);

  // The entities taken out, in the order they were found.
  const std::vector<Standard_Integer>& Dropped() const { return myDropped; }
  // The broken entity on whose account an entity taken out was taken.
  Standard_Integer Cause(Standard_Integer n) const { return myCause[static_cast<std::size_t>(n)]; }

private:
  // Takes the users of what is taken out along, as above; answers as Drop.
  Standard_Integer Follow();
  // Takes what is taken out off the lists of the holder n; false where it
  // would be left with none or still refers to one.
  bool Clean(Standard_Integer n);
  void Take(Standard_Integer n, Standard_Integer cause);

  Handle(StepData_StepModel) myModel;
  Graph myGraph;
  // Per entity: 1 taken out, 2 a holder of a list that names one.
  std::vector<char> myMark;
  std::vector<Standard_Integer> myCause;
  std::vector<Standard_Integer> myDropped;
  std::vector<Standard_Integer> myWork;
  std::vector<Standard_Integer> myHolders;
};

}  // namespace ferrox
