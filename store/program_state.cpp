/*
 * Gives the shared settings and the three catalog handles their storage.
 */
#include "store/program_state.h"

namespace app {

ProgramStateRec ProgramState;
store::DataFile DataFile;
store::IndexFile PrimaryIndex;
store::IndexFile AlternateIndex;

}  // namespace app
