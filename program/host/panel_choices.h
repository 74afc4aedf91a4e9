// What the command line chose for the options panel. An option left empty leaves the control
// as the plug-in filled it.
#ifndef RIGMINT_PROGRAM_HOST_PANEL_CHOICES_H
#define RIGMINT_PROGRAM_HOST_PANEL_CHOICES_H

#include <optional>
#include <string>

namespace rigmint {

struct BoneChoices {
  std::optional<int> color;  // colour index 0 to 6
  std::optional<bool> active;
  std::optional<bool> visible;
  std::optional<double> length;  // rest length of control bones, length rate of transform bones
};

struct PanelChoices {
  BoneChoices control;
  BoneChoices transform;
  std::string sceneFile;  // typed into the file field as given
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_PANEL_CHOICES_H
