// LCD status output. Not built yet.
#include "tessad/steps.h"

namespace tessad {

void lcd_status_output(State&) {}

}  // namespace tessad
