#pragma once

// Loads plug-in libraries ("libKQ<name>.so", optionally "libKQ<name>D.so" for
// the debug variant) that add device types to the SDK. A plug-in exports
//   extern "C" std::string getVersionHash();   // must equal the SDK's build hash
//   extern "C" void registerAllTypes();        // registers its types
// A library is accepted only when its hash equals this SDK build's hash byte
// for byte; accepted libraries stay mapped until the process ends, because the
// type factory keeps creators that live in their code. Not thread-safe: the
// command worker loads plug-ins.

#include <map>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT PluginManager {
 public:
  class KW_EXPORT Exception : public InternalError {
   public:
    explicit Exception(const std::string& message);
    ~Exception() override;
  };

  PluginManager();
  /// Closes every open library, in name order.
  ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  /// Loads folder/libKQ<name>.so. A name holding a path separator or ".." is refused.
  void loadPluginByName(const std::string& name, const std::string& folder);
  /// Loads one plug-in file; a plug-in of the same name that is open already is skipped.
  void loadPlugin(const std::string& path);
  /// Loads every plug-in file of a folder (in name order); a failing file is
  /// logged and skipped.
  void loadAllPluginsInFolder(const std::string& folder);
  bool isLoaded(const std::string& name) const;

  static const std::string& prefix();
  static const std::string& suffix();
  /// The 40-character hash of this SDK build.
  static const std::string& buildHash();

 private:
  std::map<std::string, void*> plugins;
};

/// The folder of the library (or program) that holds the SDK code. Throws
/// std::runtime_error "getDLLPath() is not implemented for this platform."
/// when the loader cannot tell.
KW_EXPORT std::string getDLLPath();

}  // namespace KRV
