#include "app/program_state.h"

namespace app {

ProgramStateRec ProgramState;

}  // namespace app
