// The program shell: start-up, the main menu loop and its dispatch to the actions, exit.
// RunProgram is the whole run; the steps are public so that tests can drive them in-process.
#pragma once

#include "ui/menus.h"

namespace app {

// The main menu, filled in once by StartUp; written only by this module.
extern ui::VerticalMenu MainMenu;
// The key of the item chosen last ("E" at start-up, which matches no item, so the first
// display highlights "Exit Program"); written only by the main loop.
extern char MainChoice;

// Start-up: the text mode and style table (colour or monochrome from the console's mode),
// the close-files hooks, the main menu, the border and the background. Needs the console
// (and, for a real run, the terminal) to be set up; argv[1], when present, is the path of
// the catalog's data file.
void StartUp(int argc, char** argv);

// Draws the main menu, lets the user choose and runs the chosen action, until "X".
void MainLoop();

// Runs the action of a main menu key ("1" to "8"); any other key does nothing.
void RunMenuAction(char choice);

// Closes the catalog files when they are open; safe at any time.
void CloseCatalogFilesIfAny();

// Exit: closes the catalog files, restores the start-up text mode and leaves the terminal.
void ShutDown();

// The whole run: StartUp, MainLoop and ShutDown. A Halt anywhere ends the run with its
// code; the terminal is restored on every way out. Returns the exit code (0 after "X").
int RunProgram(int argc, char** argv);

}  // namespace app
