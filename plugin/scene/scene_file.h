// The file a scene goes to. A regular file (or a name not taken yet) is written as a fresh
// temporary file beside it ("NAME.rigmint-tmp-" and eight hex digits), which replaces it only
// once every byte is written and closed; when it replaces a file, the scene is first forced to the
// device and the folder is flushed after the rename. Until then, and whenever anything fails, the
// old file stays as it was and the temporary is removed; only a run killed while writing leaves one
// behind. A name that exists but is no regular file (a device, a pipe) cannot be replaced and is
// written directly. A symbolic link stays a link: the file it points to is the one replaced. An
// empty file is written where it stands, and emptied again when the scene does not arrive: it holds
// nothing to keep.
#ifndef RIGMINT_PLUGIN_SCENE_SCENE_FILE_H
#define RIGMINT_PLUGIN_SCENE_SCENE_FILE_H

#include <cstdio>
#include <filesystem>

#include "plugin/scene/scene_output.h"

class SceneFile final : public SceneSink {
 public:
  SceneFile() = default;
  SceneFile(const SceneFile&) = delete;
  SceneFile& operator=(const SceneFile&) = delete;
  ~SceneFile() override;  // closes the file and removes a temporary that was not put in place

  // Prepares `name` for writing. False when it cannot be created: the folder is missing or not
  // writable, the name is a folder, or an existing file may not be written by this user (it is
  // then never replaced behind the user's back).
  bool open(const std::filesystem::path& name);

  bool write(const char* data, size_t size) override;

  // Flushes the file to the device, closes it and puts the temporary in place of the target,
  // keeping the old file's permission bits. `written` tells whether everything before went well;
  // false from here means the scene did not arrive, and the target is as it was (or, for a device,
  // as far as the device took it).
  bool commit(bool written);

 private:
  bool openTemporary();
  bool openInPlace();
  void discard();

  std::FILE* file_ = nullptr;
  std::filesystem::path target_;     // the name after following symbolic links
  std::filesystem::path temporary_;  // empty when writing to the target directly
  bool keepPermissions_ = false;  // the target holds bytes: the scene is flushed, then replaces it
  bool inPlace_ = false;          // the target was empty and is written where it stands
  std::filesystem::perms permissions_ = std::filesystem::perms::none;
};

#endif  // RIGMINT_PLUGIN_SCENE_SCENE_FILE_H
