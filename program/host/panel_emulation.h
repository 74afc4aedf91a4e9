// "LWPanelServices" without a screen: panels and controls exist as records with a simple
// deterministic layout, and opening a panel plays the user, who finds the controls the command
// line chose by their type and label (contract/contract.h), sets them and confirms.
#ifndef RIGMINT_PROGRAM_HOST_PANEL_EMULATION_H
#define RIGMINT_PROGRAM_HOST_PANEL_EMULATION_H

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "plugin/abi/host_api.h"
#include "program/host/panel_choices.h"

// The host's own panel record; the plug-in sees it only as an opaque handle.
struct HostPanel;

namespace rigmint {

// Control kinds, each known by the type name the plug-in adds it with.
enum class ControlKind { kText, kPopup, kBoolButton, kFloat, kFile };

// Layout of new controls: one row each, from the top left corner.
inline constexpr int kPanelMargin = 8;
inline constexpr int kRowHeight = 24;
inline constexpr int kControlHeight = 20;
inline constexpr int kCharWidth = 8;

class PanelHost {
 public:
  explicit PanelHost(PanelChoices choices);
  PanelHost(const PanelHost&) = delete;
  PanelHost& operator=(const PanelHost&) = delete;
  ~PanelHost();

  HostPanelServices* services() { return &services_.record; }

  // Number of panels opened and confirmed.
  int confirmed() const { return confirmed_; }
  // Why the last open was not confirmed: the panel lacks a control the command line sets.
  const std::string& problem() const { return problem_; }
  // What a callback threw (memory ran out), kept from the plug-in; null when nothing did.
  const std::exception_ptr& failure() const { return failure_; }

  // The panels that exist, oldest first.
  std::vector<HostPanel*> panels() const;

 private:
  friend struct PanelCallbacks;

  struct Services {
    HostPanelServices record;  // first, so the record the plug-in holds leads back here
    PanelHost* owner;
  };

  int open(HostPanel& panel);

  PanelChoices choices_;
  Services services_{};
  std::vector<std::unique_ptr<HostPanel>> panels_;
  int confirmed_ = 0;
  std::string problem_;
  std::exception_ptr failure_;
};

// What a control holds, for tests and for playing the user.
struct ControlState {
  ControlKind kind;
  std::string label;
  int x, y, width, height;
  int intValue;
  double floatValue;
  std::string text;
  std::vector<std::string> items;  // a popup's items
};

// The panel's title and height, and its controls in add order.
const std::string& panelTitle(const HostPanel& panel);
int panelHeight(const HostPanel& panel);
std::vector<HostControl*> panelControls(const HostPanel& panel);
const ControlState& controlState(const HostControl& control);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_PANEL_EMULATION_H
