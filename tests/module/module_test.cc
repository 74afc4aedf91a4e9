// The plug-in as the host sees it: a module loaded at run time, reached only through the
// descriptor it exports.
#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "frame_test_support.h"
#include "plugin/abi/host_api.h"

namespace {

using fake::FakeHost;
using ::testing::ElementsAre;

class LoadedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW binds every function at load, so a missing symbol fails at the assertion below, not
    // in the middle of a later test.
    handle_ = dlopen(RIGMINT_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    descriptor_ = static_cast<const HostModuleDescriptor*>(dlsym(handle_, HOST_MODULE_SYMBOL));
    ASSERT_NE(descriptor_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when handle_ may still be null.
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Points into the loaded module, so it is valid only between SetUp and dlclose.
  HostActivateFunc activation() const { return descriptor_->servers[0].activate; }

  void* handle_ = nullptr;
  const HostModuleDescriptor* descriptor_ = nullptr;
};

TEST_F(LoadedModule, DescriptorAndServerTable) {
  EXPECT_EQ(descriptor_->magic, 0x04121994u);
  EXPECT_EQ(descriptor_->version, 2u);
  EXPECT_EQ(descriptor_->machine, 0x300u);
  EXPECT_TRUE(hostModuleIsCompatible(descriptor_));
  ASSERT_NE(descriptor_->startup, nullptr);
  ASSERT_NE(descriptor_->shutdown, nullptr);
  ASSERT_NE(descriptor_->servers, nullptr);

  const HostServerRecord& server = descriptor_->servers[0];
  EXPECT_STREQ(server.className, "CommandSequence");
  EXPECT_STREQ(server.name, "TQ_RIGMINT");
  EXPECT_NE(server.activate, nullptr);
  // A record of three nulls must follow the one server and mark the table's end.
  const HostServerRecord& end = descriptor_->servers[1];
  EXPECT_EQ(end.className, nullptr);
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.activate, nullptr);
}

TEST_F(LoadedModule, StartupGivesFourAndShutdownTakesIt) {
  void* data = descriptor_->startup();
  // The data is the number 4 held in a pointer, not an address: hand it back, never dereference
  // it.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data), 4u);
  descriptor_->shutdown(data);
}

TEST_F(LoadedModule, OneActivationWritesTheScene) {
  frame_test::ScratchDir dir("module");
  void* data = descriptor_->startup();
  {
    // The inner block destroys the host before shutdown is called.
    FakeHost host;
    frame_test::scriptTwoChains(host, dir.path() / "rig.lws");
    EXPECT_EQ(activation()(1, host.global(), host.context(), nullptr), 0);
    EXPECT_EQ(host.openEdits, 0);
    EXPECT_EQ(host.livePanels, 0);
    EXPECT_THAT(host.violations, ElementsAre());
  }
  descriptor_->shutdown(data);
  EXPECT_EQ(frame_test::readFile(dir.path() / "rig.lws"), frame_test::golden("two_chains.lws"));
}

TEST_F(LoadedModule, AWrongVersionIsRefusedBeforeAnyServiceIsLookedUp) {
  FakeHost host;
  // The first argument is the version: 1 is accepted in the test above, 2 returns 1 here with no
  // host call recorded.
  EXPECT_EQ(activation()(2, host.global(), host.context(), nullptr), 1);
  EXPECT_THAT(host.calls, ElementsAre());
}

}  // namespace
