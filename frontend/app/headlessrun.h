#pragma once

#include "app/options.h"
#include "log/logfile.h"
#include "record/recorder.h"

namespace pmsbench {

// Runs the bench without a window as the options say: commands from standard
// input, a scenario script or a replay; gives the program's status. The
// recorder and the log file, when given, are open already.
int runHeadless(const Options &options, Recorder *recorder, LogFile *logFile);

} // namespace pmsbench
