/*
 * Runs the program shell against scripted keys and checks the text screen, the global program
 * state and the exit codes. The fixture builds a catalog first; a test then either runs start-up
 * and the main loop until the keys run out, which leaves the last screen standing for inspection,
 * or runs the whole program to its exit code. ProgramState, the text mode and the key script are
 * shared state, so the fixture resets the first two and tests that loop install a new script for
 * each pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/catalog_files.h"
#include "app/shell.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

using harness::Attr;
using harness::Row;

class ShellTest : public harness::CatalogTest {
 protected:
  // Runs in a temporary drive C: that already holds a catalog, so that start-up goes
  // straight to the main menu.
  void SetUp() override {
    CatalogTest::SetUp();
    MakeCatalog();
    // Colour is the starting mode here; a test that needs another mode sets it afterwards, before
    // start-up reads it.
    platform::SetTextMode(platform::kModeColor80);
  }
  void TearDown() override {
    CatalogTest::TearDown();
    platform::SetTextMode(platform::kModeColor80);
    // The state is global, so a mode switched on by one test, such as the alternate catalog, would
    // otherwise reach the next.
    app::ProgramState = app::ProgramStateRec{};
  }

  // Starts up and runs the main loop until the scripted keys run out.
  int StartAndRun() {
    return harness::RunUntilHalt([] {
      app::StartUp(0, nullptr);
      app::MainLoop();
    });
  }
};

TEST_F(ShellTest, MainMenuInColourAtFirstDisplay) {
  ASSERT_EQ(StartAndRun(), platform::kHaltScriptEnd);
  EXPECT_TRUE(harness::MatchesGolden("app/golden/main_menu_colour.txt"));

  for (int c = 12; c <= 67; ++c) {
    EXPECT_EQ(Attr(3, c), harness::ColourAttr(ui::kStylePrompt)) << c;
    EXPECT_EQ(Attr(19, c), harness::ColourAttr(ui::kStylePrompt)) << c;
  }
  EXPECT_EQ(Row(6, 25, 30), "STAMP INVENTORY/CATALOG SYSTEM");
  EXPECT_EQ(Attr(6, 25), harness::ColourAttr(ui::kStyleBright));
  const char* items[] = {"View   a Stamp Catalog Listing",
                         "Add    a Stamp Catalog Listing",
                         "Update a Stamp Catalog Listing",
                         "Delete a Stamp Catalog Listing",
                         "Print or Display a Report",
                         "Perform  Utilities",
                         "Switch   Catalog",
                         "Display  Statistics",
                         "Exit Program"};
  // Item i stands on row 8 + i with key keys[i], so X, at index 8, is on row 16.
  const char* keys = "12345678X";
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Row(8 + i, 18, 1), std::string(1, keys[i]));
    EXPECT_EQ(Attr(8 + i, 18), harness::ColourAttr(ui::kStyleBright));
    EXPECT_EQ(Row(8 + i, 20, 2), "- ");
    EXPECT_EQ(Row(8 + i, 22, std::strlen(items[i])), items[i]);
    // "E" matches no key, so "Exit Program" is highlighted first.
    EXPECT_EQ(Attr(8 + i, 22), i == 8 ? harness::ColourAttr(ui::kStyleHighlight)
                                      : harness::ColourAttr(ui::kStyleNormal))
        << items[i];
  }
  EXPECT_EQ(Row(21, 13, 47), "Enter Choice or use arrow key and press <ENTER>");
  EXPECT_EQ(Attr(21, 13), harness::ColourAttr(ui::kStylePrompt));
  EXPECT_EQ(Attr(1, 1), harness::ColourAttr(ui::kStyleNormal));  // the background is blue
  EXPECT_EQ(platform::Border(), 8);
  EXPECT_EQ(app::ProgramState.ColorScreen, 3);
}

TEST_F(ShellTest, MainMenuInMonochrome) {
  platform::SetTextMode(platform::kModeMono);
  ASSERT_EQ(StartAndRun(), platform::kHaltScriptEnd);
  EXPECT_EQ(app::ProgramState.ColorScreen, 0);
  EXPECT_TRUE(harness::MatchesGolden("app/golden/main_menu_mono.txt"));
  EXPECT_EQ(Attr(16, 22), harness::MonoAttr(ui::kStyleHighlight));
  EXPECT_EQ(Attr(3, 13), 0x07u);
}

TEST_F(ShellTest, TextModeAtStartAndAtExit) {
  struct Case {
    int start, running, colorScreen;
  } cases[] = {
      {0, platform::kModeBW80, 0},  // 40 columns become 80
      {1, platform::kModeColor80, 3},
      {platform::kModeBW80, platform::kModeBW80, 0},
      {platform::kModeColor80, platform::kModeColor80, 3},
      {platform::kModeMono, platform::kModeMono, 0},
  };
  for (const auto& c : cases) {
    harness::InstallScript();
    // The mode must be set before StartUp, which records it in StartVideoMode and may switch to an
    // 80-column one. ShutDown puts the recorded mode back: a start in mode 0 runs in kModeBW80 and
    // ends in 0.
    platform::SetTextMode(c.start);
    app::StartUp(0, nullptr);
    EXPECT_EQ(platform::GetTextMode(), c.running) << "start mode " << c.start;
    EXPECT_EQ(app::ProgramState.ColorScreen, c.colorScreen) << "start mode " << c.start;
    EXPECT_EQ(app::ProgramState.StartVideoMode, c.start);
    app::ShutDown();
    EXPECT_EQ(platform::GetTextMode(), c.start) << "start mode " << c.start;
  }
}

TEST_F(ShellTest, ExitWithXOrLowerCaseX) {
  for (const char* key : {"X", "x"}) {
    harness::InstallScript();
    harness::Keys({key});
    EXPECT_EQ(app::RunProgram(0, nullptr), 0) << key;
    // No key left over shows that the letter was read and ended the program without an Enter after
    // it.
    EXPECT_EQ(harness::KeysLeft(), 0u);
  }
}

TEST_F(ShellTest, IgnoredKeysThenAnActionThenExit) {
  // 9, 0, Esc and letters other than X do nothing; "7" (Switch Catalog) runs and the menu
  // comes back, as it does after Up, Down and Enter on the same item.
  harness::Keys({"9", "0", harness::kEsc, "q", "7", harness::kUp, harness::kDown, "\r", "X"});
  EXPECT_EQ(app::RunProgram(0, nullptr), 0);
  EXPECT_EQ(harness::KeysLeft(), 0u);
  // The first 7 turns the mode on; Up then Down comes back to the same item, and Enter turns it
  // off again.
  EXPECT_FALSE(app::ProgramState.AlternateMode);  // switched twice
}

TEST_F(ShellTest, TheLastChoiceIsHighlightedWhenTheMenuComesBack) {
  harness::Keys({"7"});
  // With one key scripted, the run ends where the redrawn menu waits for the next, so the checks
  // see the menu after the switch.
  ASSERT_EQ(StartAndRun(), platform::kHaltScriptEnd);
  EXPECT_EQ(app::MainChoice, '7');
  EXPECT_EQ(Row(14, 22, 16), "Switch   Catalog");
  EXPECT_EQ(Attr(14, 22), harness::ColourAttr(ui::kStyleHighlight));
  EXPECT_EQ(Attr(16, 22), harness::ColourAttr(ui::kStyleNormal));
  EXPECT_EQ(Row(1, 28, 25), "ALTERNATE CATALOG LISTING");
}

TEST_F(ShellTest, AlternateModeShowsTheBannerAboveTheFrame) {
  ASSERT_EQ(harness::RunUntilHalt([] {
              app::StartUp(0, nullptr);
              // Set between start-up and the main loop, so that the first menu drawn already has
              // the banner.
              app::ProgramState.AlternateMode = true;
              app::MainLoop();
            }),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Row(1, 28, 25), "ALTERNATE CATALOG LISTING");
}

TEST_F(ShellTest, TerminationRequestEndsTheRunWithItsCode) {
  harness::Keys({"1"});
  platform::RequestTermination();
  EXPECT_EQ(app::RunProgram(0, nullptr), platform::kHaltTerminated);
  EXPECT_FALSE(platform::TerminationRequested());
  // The request is acted on before the key is read, so the 1 stays in the script.
  EXPECT_EQ(harness::KeysLeft(), 1u);
}

}  // namespace
