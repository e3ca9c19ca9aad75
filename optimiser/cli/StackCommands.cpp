/*
 * Runs the commands that act on the shared asset stack, whose back is the top asset. Duplicate,
 * pop, flatten and scale first check for an empty stack and return an error status, since back()
 * and pop_back() need an element. Duplicate and pop change the stack's depth, while flatten and
 * scale edit the top asset in place. The view matrix command needs no asset and only hands its
 * matrix on.
 */
#include "cli/StackCommands.h"

#include <locale>
#include <memory>

#include <Eigen/Core>

#include "asset/Asset.h"
#include "settings/Logging.h"

namespace tsnx {

tsn::Status DuplicateCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Duplicating the asset on the top of the stack." << std::endl;
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "There is no asset to duplicate.");
  }
  // The copy is filled before it is pushed; pushed first, the empty copy would itself be the back
  // that is read.
  auto copy = std::make_shared<Asset>();
  copyAsset(*assetStack.back(), *copy);
  assetStack.push_back(std::move(copy));
  return tsn::Status();
}

tsn::Status PopCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "Empty stack, no asset to pop.");
  }
  logInfo(3) << "Popping asset from top of the stack." << std::endl;
  assetStack.pop_back();
  return tsn::Status();
}

FlattenCommand::FlattenCommand(std::string mode) : mode_(std::move(mode)) {
  const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
  for (char& c : mode_) {
    c = facet.tolower(c);
  }
}

tsn::Status FlattenCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "There is no asset to flatten.");
  }
  logInfo(3) << "Flattening asset at the top of the stack." << std::endl;
  return flattenAsset(*assetStack.back(), mode_, FlattenOptions{});
}

tsn::Status ScaleCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "Unable to scale geometry: no asset available!");
  }
  // Filled by scaleAsset from the scale text, and logged only once that has succeeded.
  double factor = 0.0;
  const tsn::Status status = scaleAsset(*assetStack.back(), scale_, factor);
  if (!status.ok()) {
    return status;
  }
  logInfo(3) << "Scaled asset by " << factor << "." << std::endl;
  return tsn::Status();
}

// The map reads the values column by column, so elements 12 to 14 print down the last column.
tsn::Status SetViewMatrixCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Setting up view matrix: " << std::endl;
  // Eigen's default layout: one row per line, columns right-aligned to the
  // widest value.
  logInfo(3) << Eigen::Map<const Eigen::Matrix4d>(matrix_.data()) << std::endl;
  setViewMatrix(matrix_);
  return tsn::Status();
}

} // namespace tsnx
