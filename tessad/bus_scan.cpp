// The bus scan. Not built yet: the report stays empty apart from the
// cycle's closing line.
#include "tessad/steps.h"

namespace tessad {

void run_bus_scan(State&, std::FILE*) {}

}  // namespace tessad
