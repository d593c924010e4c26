// The keyboard queue in front of the key source, and termination.
#include <gtest/gtest.h>

#include <string>

#include "platform/halt.h"
#include "platform/keyboard.h"
#include "tests/support/harness.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::InstallScript(); }
  void TearDown() override { platform::SetTerminationHook(nullptr); }
};

TEST_F(KeyboardTest, ExtendedKeysArriveAsZeroThenScanCode) {
  harness::Keys({"a", harness::kDown, "\r"});
  EXPECT_EQ(platform::ReadChar(), 'a');
  EXPECT_EQ(platform::ReadChar(), 0);
  EXPECT_TRUE(platform::KeyPressed());  // the scan code is already waiting
  EXPECT_EQ(platform::ReadChar(), platform::kScanDown);
  EXPECT_EQ(platform::ReadChar(), 13);
  EXPECT_EQ(harness::RunUntilHalt([] { platform::ReadChar(); }), platform::kHaltScriptEnd);
}

TEST_F(KeyboardTest, KeyPressedPollsWithoutWaiting) {
  harness::Keys({"x"});
  EXPECT_FALSE(platform::KeyPressed());  // not typed yet: only a blocking read gets it
  EXPECT_EQ(platform::ReadChar(), 'x');
  harness::Typeahead("yz");
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadChar(), 'y');
  platform::FlushKeyboard();
  EXPECT_TRUE(platform::KeyPressed());  // "z" was still with the source
  platform::FlushKeyboard();
  EXPECT_FALSE(platform::KeyPressed());
}

TEST_F(KeyboardTest, TerminationCallsTheHookOnceThenHalts) {
  int calls = 0;
  platform::SetTerminationHook([&calls] { ++calls; });
  harness::Keys({"a", "b"});
  EXPECT_EQ(platform::ReadChar(), 'a');
  platform::RequestTermination();
  EXPECT_TRUE(platform::TerminationRequested());
  EXPECT_EQ(harness::RunUntilHalt([] { platform::ReadChar(); }), platform::kHaltTerminated);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(platform::TerminationRequested());
  // A second request halts again but the hook has already run.
  platform::RequestTermination();
  EXPECT_EQ(harness::RunUntilHalt([] { platform::KeyPressed(); }), platform::kHaltTerminated);
  EXPECT_EQ(calls, 1);
}

TEST_F(KeyboardTest, QuitClosesThroughTheHookAndHaltsWithExitCodeZero) {
  int calls = 0;
  platform::SetTerminationHook([&calls] { ++calls; });
  platform::RequestQuit();
  EXPECT_TRUE(platform::TerminationRequested());
  EXPECT_EQ(harness::RunUntilHalt([] { platform::ReadChar(); }), platform::kHaltQuit);
  EXPECT_EQ(platform::kHaltQuit, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(platform::TerminationRequested());
}

}  // namespace
