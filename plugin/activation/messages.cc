/*
 * Holds the host's message record without owning it, so errors may be shown only while the
 * activation that stored it runs.
 */
#include "plugin/activation/messages.h"

namespace {
const HostMessageService* gMessageService = nullptr;
}  // namespace

void setMessageService(const HostMessageService* service) {
  gMessageService = service;
}

const HostMessageService* messageService() {
  return gMessageService;
}

void showError(const char* text, const char* text2) {
  if (gMessageService != nullptr && gMessageService->error != nullptr) {
    gMessageService->error(text, text2);
  }
}
