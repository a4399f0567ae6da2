#pragma once

#include "app/options.h"
#include "log/logfile.h"
#include "record/recorder.h"

namespace pmsbench {

// Shows the bench's window as the options say until it is closed, and gives
// the program's status. The recorder and the log file, when given, are open
// already.
int runWindow(const Options &options, Recorder *recorder, LogFile *logFile);

} // namespace pmsbench
