// The services the headless host gives the plug-in during one activation: the global lookup
// ("Info Messages", "File Request", "LWPanelServices"), the command context with the selection
// commands, and the mesh edit over one layer of a mesh read from a file.
#ifndef RIGMINT_PROGRAM_HOST_HOST_SERVICES_H
#define RIGMINT_PROGRAM_HOST_HOST_SERVICES_H

#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

#include "plugin/abi/host_api.h"
#include "program/host/panel_emulation.h"
#include "program/readers/mesh.h"

namespace rigmint {

// Command codes the host answers lookups with.
inline constexpr HostCommandCode kSelPointCommand = 1;
inline constexpr HostCommandCode kSelPolygonCommand = 2;

// Opaque identifiers of a layer's points and polygons: the index plus one, never null.
HostPointId pointIdOf(std::size_t index);
HostPolygonId polygonIdOf(std::size_t index);

class HeadlessHost {
 public:
  // Serves `layer` (which must outlive the host) with `selected[i]` telling whether polygon i
  // starts selected, and answers the panel with `choices`. Messages go to `messages`.
  HeadlessHost(const MeshLayer& layer, std::vector<bool> selected, PanelChoices choices,
               std::ostream& messages);
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;
  ~HeadlessHost();

  // Makes the host the one the global lookup, the message service and beginEdit answer for,
  // for the scope's lifetime. They take no data pointer, so there is one such host at a time.
  class Activation {
   public:
    explicit Activation(HeadlessHost& host);
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;
    ~Activation();
  };

  HostGlobalFunc global() const;
  HostCommandContext* context() { return &context_; }
  PanelHost& panels() { return panels_; }

  // Texts of every error the plug-in reported, in order.
  const std::vector<std::string>& errors() const { return errors_; }
  // The C library's error number (errno) as it stood when the plug-in reported its first error:
  // the reason of the failed call before it, when that was one; 0 when none was reported.
  int errorNumber() const { return errorNumber_; }
  bool polygonSelected(std::size_t index) const { return polygonSelected_.at(index); }
  bool editOpen() const { return editOpen_; }
  // For each polygon, whether the scan gave it to the plug-in as selected (and it went on).
  const std::vector<bool>& capturedPolygons() const { return capturedPolygons_; }
  // What one of the callbacks threw (memory ran out), kept from the plug-in and to be rethrown
  // once the activation has returned; null when nothing did.
  std::exception_ptr failure() const { return failure_ ? failure_ : panels_.failure(); }

 private:
  friend struct HostCallbacks;

  int execute(HostCommandCode code, int argCount, const HostCommandArg* args);
  void selectInBox(const double a[3], const double b[3]);
  bool insideBox(std::size_t point, const double low[3], const double high[3]) const;

  const MeshLayer& layer_;
  std::vector<bool> polygonSelected_;
  std::ostream& messages_;
  std::vector<std::string> errors_;
  int errorNumber_ = 0;
  PanelHost panels_;
  HostCommandContext context_{};
  HostMeshEdit edit_{};
  bool editOpen_ = false;
  HostPointInfo pointRecord_{};
  std::vector<HostPointId> polygonPoints_;  // the points of the polygon being scanned
  std::vector<bool> capturedPolygons_;
  std::exception_ptr failure_;
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_HOST_SERVICES_H
