#include "app/shell.h"

#include <iterator>

#include "app/catalog_files.h"
#include "app/startup_settings.h"
#include "catalog/listing_actions.h"
#include "catalog/listing_screens.h"
#include "catalog/stamp_rec.h"
#include "exchange/utilities.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "reports/report_select.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "ui/screen.h"

namespace app {

ui::VerticalMenu MainMenu;
char MainChoice = 'E';

namespace {

constexpr int kBorderColour = 8;  // dark grey

void ChooseTextMode() {
  ProgramState.StartVideoMode = static_cast<std::int16_t>(platform::GetTextMode());
  switch (ProgramState.StartVideoMode) {
    case 0:  // 40-column black and white: the screens need 80 columns
      platform::SetTextMode(platform::kModeBW80);
      ProgramState.ColorScreen = 0;
      break;
    case platform::kModeBW80:
    case platform::kModeMono:
      ProgramState.ColorScreen = 0;
      break;
    default:
      platform::SetTextMode(platform::kModeColor80);
      ProgramState.ColorScreen = platform::kModeColor80;
      break;
  }
}

// Opens the catalog anew when the utilities changed its settings or left none open.
void RunUtilities() {
  if (exchange::UtilitiesMenu()) OpenCatalogFiles();
}

// The main menu: each item's key, its text and the action it runs ("X" runs none: the loop
// ends).
struct MainMenuItem {
  char key;
  const char* text;
  void (*action)();
};
constexpr MainMenuItem kMainMenuItems[] = {
    {'1', "View   a Stamp Catalog Listing", catalog::ViewListing},
    {'2', "Add    a Stamp Catalog Listing", catalog::AddListing},
    {'3', "Update a Stamp Catalog Listing", catalog::UpdateListing},
    {'4', "Delete a Stamp Catalog Listing", catalog::DeleteListing},
    {'5', "Print or Display a Report", reports::PrintReports},
    {'6', "Perform  Utilities", RunUtilities},
    {'7', "Switch   Catalog", catalog::SwitchCatalog},
    {'8', "Display  Statistics", catalog::ShowStatistics},
    {'X', "Exit Program", nullptr},
};

void FillMainMenu() {
  MainMenu = ui::VerticalMenu{};
  MainMenu.Count = static_cast<std::int16_t>(std::size(kMainMenuItems));
  MainMenu.BoxWidth = 50;
  for (char& key : MainMenu.Keys) key = ' ';  // the slots behind the last item
  MainMenu.Keys[0] = '\0';
  for (int i = 1; i <= MainMenu.Count; ++i) {
    MainMenu.Keys[i] = kMainMenuItems[i - 1].key;
    MainMenu.Items[i] = kMainMenuItems[i - 1].text;
  }
  MainMenu.Title = "STAMP INVENTORY/CATALOG SYSTEM";
  MainMenu.Prompt = "Enter Choice or use arrow key and press <ENTER>";
}

}  // namespace

void CloseCatalogFilesIfAny() { CloseCatalogFiles(); }

void StartUp(int argc, char** argv) {
  // 1. The console (the terminal, when there is one, was started by main) and the storage
  //    layer.
  platform::ResetWindow();
  store::InitStore();
  // 2. Text mode and style table.
  ChooseTextMode();
  // 3. What closes the catalog files when the program is stopped by a fatal storage error
  //    or a signal.
  store::CloseFilesHook = CloseCatalogFilesIfAny;
  platform::SetTerminationHook(CloseCatalogFilesIfAny);
  // 4. The main menu.
  FillMainMenu();
  MainChoice = 'E';
  // 5. Border.
  ui::SetBorderColor(kBorderColour);
  // 6. Background of everything cleared from now on: style 0 is grey on blue in colour
  //    and grey on black in monochrome.
  ui::SetStyle(ui::kStyleNormal);
  // 7. Drive, directory and data file name from the file system and argv[1].
  LoadStartupSettings(argc, argv);
  // 8. The catalog files, or the offer to create them.
  OpenCatalogFiles();
  // 9. The shared listing buffer starts empty.
  catalog::ClearStampRec();
}

void RunMenuAction(char choice) {
  for (const MainMenuItem& item : kMainMenuItems) {
    if (item.key == choice && item.action != nullptr) item.action();
  }
}

void MainLoop() {
  do {
    ui::DrawVerticalMenu(MainMenu);
    catalog::ShowAlternateBanner();
    ui::ChooseFromMenu(MainMenu, MainChoice);
    RunMenuAction(MainChoice);
  } while (MainChoice != 'X');
}

void ShutDown() {
  CloseCatalogFilesIfAny();
  platform::SetTextMode(ProgramState.StartVideoMode);
  platform::StopTerminal();
}

int RunProgram(int argc, char** argv) {
  try {
    StartUp(argc, argv);
    MainLoop();
    ShutDown();
  } catch (const platform::HaltException& halt) {
    platform::StopTerminal();
    return halt.code;
  } catch (...) {
    platform::StopTerminal();  // leave the terminal usable for the error message
    throw;
  }
  return 0;
}

}  // namespace app
