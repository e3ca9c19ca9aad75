#pragma once
// The commands that move assets between files and the asset stack: import
// (a file or standard input) pushes a new asset, export writes the top asset
// in the format of the file's extension, web export writes it as a viewer
// folder. Export and web export leave the stack as it was.
#include "cli/Command.h"

namespace tsnx {

class LoadFileCommand : public KELDCommand {
public:
  // path: a file, or "-" / "-:<mime type>" for standard input.
  explicit LoadFileCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "import"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

class SaveFileCommand : public KELDCommand {
public:
  explicit SaveFileCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "export"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

class ExportWebCMD : public KELDCommand {
public:
  explicit ExportWebCMD(std::string directory) : directory_(std::move(directory)) {}
  std::string name() const override { return "exportWeb"; }
  // Like export to glTF, polygon meshes are triangulated for the call.
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string directory_;
};

} // namespace tsnx
