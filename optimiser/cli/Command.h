#pragma once
// The command interface of tsnx. Every verb of the command line is a
// KELDCommand; commands work on the process-wide asset stack, whose top is its
// last element. The run loop (RunLoop.h) sets `metrics` before it runs a command.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Metrics.h"
#include "base/Status.h"

namespace tsnx {

class Asset;

class KELDCommand {
public:
  virtual ~KELDCommand() = default;

  // The command's name: the name of its metrics node, used in messages.
  virtual std::string name() const = 0;
  // Whether the command can run on the asset on top of the stack; on false
  // the reason says why. Asked only while the stack is not empty.
  virtual bool isCompatible(const Asset& topAsset, std::string& reason) const;
  // Does the work; the node receives the command's own metrics.
  virtual tsn::Status execute(tsn::Metrics& metrics) = 0;
  // The bytes the command needs per triangle of the model it works on, at
  // its peak; 0 for a command that needs no more than holding the model.
  // The run's memory bound takes the largest of its commands.
  virtual std::uint64_t bytesPerTriangle() const { return 0; }

  tsn::MetricsList* metrics = nullptr;
};

using CommandPipeline = std::vector<std::shared_ptr<KELDCommand>>;

// The process-wide stack of assets; the top is the last element.
extern std::vector<std::shared_ptr<Asset>> assetStack;

} // namespace tsnx
