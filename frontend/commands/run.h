#pragma once

#include "commands/kinds.h"
#include "log/logline.h"

#include <QString>

namespace vantrel {
class VANTREL2;
}

// Carrying out the operator's commands on a link control.
namespace pmsbench {

// Carries out a command: calls the link control and writes the operator's
// log lines. A command that names a link other than linkName writes why
// and does nothing. Start throws vantrel::LinkError when the control cannot listen,
// and then writes nothing; a start without a port uses DefaultPort. ClearLog
// and Quit belong to the host and do nothing here.
void run(vantrel::VANTREL2 &link, const Command &command, const LineWriter &writeLine,
         const QString &linkName = QLatin1String(DefaultLinkName));

// What the operator learns when start fails: init closes the link before it
// tries the port, so whatever listened or was connected is gone. Of several
// links, the reason names those that failed; the others listen.
QString startFailedText(const QString &reason, bool severalLinks = false);

} // namespace pmsbench
