// The descriptor as the host of a 32-bit module reads it: six consecutive 32-bit words in the
// loaded module, taken from the exported symbol's bytes rather than through our own struct.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "plugin/abi/host_api.h"

namespace {

TEST(DescriptorWords, AreSixThirtyTwoBitWordsInHostOrder) {
  if (sizeof(void*) != 4) {
    GTEST_SKIP() << "the six-word layout belongs to 32-bit modules; this build has "
                 << 8 * sizeof(void*) << "-bit pointers";
  }
  void* handle = dlopen(RIGMINT_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const void* symbol = dlsym(handle, HOST_MODULE_SYMBOL);
  ASSERT_NE(symbol, nullptr) << dlerror();

  std::uint32_t words[6];
  std::memcpy(words, symbol, sizeof words);
  EXPECT_EQ(words[0], 0x04121994u);
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[2], 0x300u);

  // Words 3 to 5 are the addresses of startup, shutdown and the server table.
  const auto* d = static_cast<const HostModuleDescriptor*>(symbol);
  const auto address = [](auto pointer) {
    std::uint32_t word = 0;
    std::memcpy(&word, &pointer, sizeof word);
    return word;
  };
  EXPECT_EQ(words[3], address(d->startup));
  EXPECT_EQ(words[4], address(d->shutdown));
  EXPECT_EQ(words[5], address(d->servers));
  const auto* servers = reinterpret_cast<const HostServerRecord*>(std::uintptr_t{words[5]});
  EXPECT_STREQ(servers[0].name, "TQ_RIGMINT");
  dlclose(handle);
}

}  // namespace
