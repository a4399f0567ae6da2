#pragma once

#include "commands/grammar.h"
#include "commands/kinds.h"
#include "commands/run.h"
#include "log/logline.h"

// What a host needs of the operator's commands: their values (kinds.h), the
// command language that reads and writes them (grammar.h) and run(), which
// carries one out on a link (run.h). Where a command goes among several
// links is route.h's.
