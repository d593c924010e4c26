#include "app/shell.h"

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

void FillMainMenu() {
  static const char* const kItems[] = {"View   a Stamp Catalog Listing",
                                       "Add    a Stamp Catalog Listing",
                                       "Update a Stamp Catalog Listing",
                                       "Delete a Stamp Catalog Listing",
                                       "Print or Display a Report",
                                       "Perform  Utilities",
                                       "Switch   Catalog",
                                       "Display  Statistics",
                                       "Exit Program"};
  static const char kKeys[] = "12345678X     ";
  MainMenu = ui::VerticalMenu{};
  MainMenu.Count = 9;
  MainMenu.BoxWidth = 50;
  for (int i = 1; i <= 14; ++i) MainMenu.Keys[i] = kKeys[i - 1];
  for (int i = 1; i <= MainMenu.Count; ++i) MainMenu.Items[i] = kItems[i - 1];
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
  ui::SetStyle(0);
  // 7. Drive, directory and data file name from the file system and argv[1].
  LoadStartupSettings(argc, argv);
  // 8. The catalog files, or the offer to create them.
  OpenCatalogFiles();
  // 9. The shared listing buffer starts empty.
  catalog::ClearStampRec();
}

void RunMenuAction(char choice) {
  switch (choice) {
    case '1':
      catalog::ViewListing();
      break;
    case '2':
      catalog::AddListing();
      break;
    case '3':
      catalog::UpdateListing();
      break;
    case '4':
      catalog::DeleteListing();
      break;
    case '5':
      reports::PrintReports();
      break;
    case '6':
      // The settings the utilities changed take effect in the catalog opened anew.
      if (exchange::UtilitiesMenu()) OpenCatalogFiles();
      break;
    case '7':
      catalog::SwitchCatalog();
      break;
    case '8':
      catalog::ShowStatistics();
      break;
    default:
      break;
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
