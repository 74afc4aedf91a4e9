// Forcing a written file onto the storage device: the plug-in's only code that differs between
// operating systems. A rename over an old file is atomic, but without these flushes a power cut
// soon after it can leave the new name on an empty or partly written file on some file systems.
#ifndef RIGMINT_PLUGIN_SCENE_DURABLE_H
#define RIGMINT_PLUGIN_SCENE_DURABLE_H

#include <cstdio>
#include <filesystem>

namespace durable {

// Writes the file's bytes through to the device (C library buffers must be flushed first).
// False when the system reports they may not have arrived; a file system that can not flush
// at all is taken at its word.
bool flushFile(std::FILE* file);

// Writes a folder's entries through to the device, so that a rename in it survives a power
// cut. Only where the system can flush a folder (POSIX); elsewhere the file system journals
// renames itself and this does nothing. Best effort: some file systems refuse it. `folder` is
// a name that can be opened as it stands ("." rather than empty).
void flushFolder(const std::filesystem::path& folder) noexcept;

}  // namespace durable

#endif  // RIGMINT_PLUGIN_SCENE_DURABLE_H
