/*
 * Builds one-line messages that start with the program name; usage errors also point to the
 * command's help.
 */
#include "program/host/invocation.h"

namespace rigmint {

std::string usageMessage(const std::string& what, const char* command) {
  return "rigmint: " + what + " (try 'rigmint " + (command != nullptr ? command : "") +
         (command != nullptr ? " " : "") + "--help')";
}

std::string inputMessage(const std::string& what) {
  return "rigmint: " + what;
}

}  // namespace rigmint
