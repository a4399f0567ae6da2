#pragma once

#include "log/logline.h"

namespace vantrel {
class VANTREL2;
}

namespace pmsbench {

// Writes a line for each report of the peer that the log shows: link start,
// the six room and guest reports, and the standard link mode's notices. The
// end of communication is left to the host, since it changes the host's state
// too.
void logReports(vantrel::VANTREL2 &link, const LineWriter &writeLine);

} // namespace pmsbench
