// The screens every listing action is built from: asking for one catalog identification,
// the full-listing layout (labels and values), the edit form and the browse line.
// None of them touches the catalog files; they work on the screen and SharedStampRec.
#pragma once

#include <string_view>

#include "catalog/stamp_rec.h"
#include "platform/counted_string.h"

namespace catalog {

// The parts of a listing the edit form can cover; Quit is the fourth choice of the
// update bar and never reaches the form.
enum class UpdateRange { Listings = 1, Values = 2, Inventory = 3, Quit = 4 };

// In alternate mode writes "ALTERNATE CATALOG LISTING" centred on row 1 in style 2;
// otherwise writes nothing.
void ShowAlternateBanner();

// Asks for type, number and variety on rows 10 to 12 (fields from column 29), with the
// prompt "Enter ... to " + action on row 23. The three fields, normally one identification
// of SharedStampRec, are emptied first and hold what was typed afterwards: the type
// upper-cased (a one-letter type gets a blank appended), an empty variety as one blank.
// Shows the alternate banner first. Only the first 20 characters of action are used.
// Returns MakeCatalogKey of the three fields.
CatalogKey EnterCatalogKey(platform::CountedString<2>& type, platform::CountedString<10>& number,
                           platform::CountedString<1>& variety, std::string_view action);

// Writes the 21 labels of the full-listing layout (rows 7 to 17) in style 0.
void DrawListingLabels();

// Writes every field of SharedStampRec right of its label in style 2; texts fill their
// whole capacity so a longer value shown before is erased.
void ShowListingValues();

// Runs the edit form over the fields of `range` (Listings, Values or Inventory) of
// SharedStampRec, then asks for acceptance. accepted is true when the entry was accepted
// (Enter or Esc on the empty answer), false when the user chose "M" to modify it; the
// fields keep what was typed either way. Range Listings also sets RecStatus to 0.
// Only the first 20 characters of action are used.
void EditListing(std::string_view action, bool& accepted, UpdateRange range);

// Shows the line that ends a listing screen on rows 22 and 23 and waits for Enter, PgDn
// or, unless app::ProgramState.NewEntryMode is on, PgUp; other keys are ignored.
// Returns ui::kKeyEnter, ui::kKeyPgUp or ui::kKeyPgDn.
int ReadBrowseKey();

}  // namespace catalog
