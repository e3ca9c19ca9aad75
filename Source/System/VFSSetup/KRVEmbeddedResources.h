#pragma once

// The files built into the SDK: pipeline templates, calibration-cube
// descriptions and the camera calibration database, served by two read-only
// memory schemes. The tables are generated at build time from resources/.

namespace VFS {
class Context;
}

namespace KRV {

/// Registers "tracking-pipelines" (tracker templates and cube descriptions).
void registerPipelineResources(VFS::Context& context);
/// Registers "tracking-devices" (device templates and "MainDevices.json").
void registerDeviceResources(VFS::Context& context);

}  // namespace KRV
