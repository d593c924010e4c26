// The main menu's listing actions: view, add, update and delete a listing, and the
// database statistics. Each owns the screen while it runs and returns to the menu.
#pragma once

#include <string_view>

#include "ui/menus.h"

namespace catalog {

// The range bar of the update action: Listings, Values, Inventory, Quit (UpdateRange 1-4).
extern const ui::BarMenu UpdateMenu;

// Menu item 1. Asks for an identification of the active catalog, shows that listing and
// pages through the active index with PgUp and PgDn until Enter or either end. Changes
// no file. Returns at once when the catalog files are not open.
void ViewListing();

// Menu item 2. Enters new listings one after another; each accepted one whose keys are
// free is stored with both keys and committed to disk; a taken key shows ShowDuplicate
// and ends the action. Returns at once when the catalog files are not open.
void AddListing();

// The screen that refuses a listing because another one carries this identification
// (type cut to 2, number to 10, variety to 1 character); waits for a key.
void ShowDuplicate(std::string_view type, std::string_view number, std::string_view variety);

// Menu item 3. Looks a listing up in the active catalog, edits the chosen range, writes it
// back with both indexes kept true and committed, and pages on. A changed identification
// that another listing carries shows ShowDuplicate and nothing is written. Returns at once
// when the catalog files are not open.
void UpdateListing();

// Menu item 4. Looks a listing up in the active catalog, shows it, and after "D" removes
// its keys from both indexes and frees its record, committed to disk. Returns at once
// when the catalog files are not open.
void DeleteListing();

// Menu item 7. Inverts app::ProgramState.AlternateMode and shows nothing.
void SwitchCatalog();

// Menu item 8. Record counts (when the catalog is open), data file name, drive, directory
// and the version line; waits for a key.
void ShowStatistics();

}  // namespace catalog
