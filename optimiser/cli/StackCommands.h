#pragma once
// Commands that work on the asset stack or on the whole top asset without
// geometry processing: duplicate pushes an independent copy of the top
// asset, pop removes it, flatten merges its meshes and transformations by a
// mode, scale multiplies its root scale, and set_view_matrix fixes the camera
// of later renders.

#include <string>

#include "cli/Command.h"
#include "settings/ViewMatrix.h"

namespace tsnx {

class DuplicateCommand : public KELDCommand {
public:
  std::string name() const override { return "duplicate"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

class PopCommand : public KELDCommand {
public:
  std::string name() const override { return "pop"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

class FlattenCommand : public KELDCommand {
public:
  // The mode word is lower-cased here, with the current locale.
  explicit FlattenCommand(std::string mode);
  std::string name() const override { return "flatten"; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string mode_;
};

class ScaleCommand : public KELDCommand {
public:
  explicit ScaleCommand(std::string scale) : scale_(std::move(scale)) {}
  std::string name() const override { return "scale"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string scale_;
};

class SetViewMatrixCommand : public KELDCommand {
public:
  // matrix: column-major, translation in elements 12-14.
  explicit SetViewMatrixCommand(const Matrix4& matrix) : matrix_(matrix) {}
  std::string name() const override { return "setViewMatrix"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
  const Matrix4& matrix() const { return matrix_; }

private:
  Matrix4 matrix_;
};

} // namespace tsnx
