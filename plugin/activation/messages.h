// The host's message service, as the module keeps it between a run's lookup and its use.
// It is the module's only state: every activation stores what the host gave (or NULL).
#ifndef RIGMINT_PLUGIN_ACTIVATION_MESSAGES_H
#define RIGMINT_PLUGIN_ACTIVATION_MESSAGES_H

#include "plugin/abi/host_api.h"

void setMessageService(const HostMessageService* service);
const HostMessageService* messageService();

// The error shown when memory runs out during a run, wherever that happens.
inline constexpr const char* kNotEnoughMemory = "not enough memory";

// Shows an error through the service's error operation; does nothing without a service.
void showError(const char* text, const char* text2);

#endif  // RIGMINT_PLUGIN_ACTIVATION_MESSAGES_H
