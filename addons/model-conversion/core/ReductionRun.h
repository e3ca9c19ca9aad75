#pragma once
// One run of tsnx as a child process: started from an argument array, without
// a shell, its standard output on a pipe that is read for the console bar
// (the child is asked to draw it there with TSNX_PROGRESS_BAR=1).

#include <functional>
#include <string>
#include <vector>

namespace orv {

// Starts arguments[0] with the arguments (standard input, environment, with
// TSNX_PROGRESS_BAR=1 added, and working directory inherited; its standard
// error is read on a second pipe and written through to ours), hands every
// new highest bar percentage to onPercent and returns the child's exit code
// (128 + the signal number for a child ended by a signal).
//
// Before every read of the pipe the run asks whether the child has ended;
// output after that, or after an empty piece, is read and discarded to its
// end, so that the child never blocks on a full pipe. Throws
// std::runtime_error with "pipe() failed: ", "posix_spawn failed: ",
// "running error: " or "wait error: " and the system's reason, or "invalid
// stoi argument" for a bar piece without a number; a child still running
// then is sent SIGTERM, SIGKILL after 5 s, and reaped.
// With textureCoordinatesDropped, it is set to whether the output or the
// standard error, all of it, held tsnx's warning that a decimation dropped
// the texture coordinates of textured meshes.
int runReduction(const std::vector<std::string>& arguments, const std::function<void(int)>& onPercent,
                 bool* textureCoordinatesDropped = nullptr);

// The start of that warning line.
inline constexpr const char* kTextureCoordinatesDropped =
    "WARNING: Decimation dropped the texture coordinates of the textured mesh";

} // namespace orv
