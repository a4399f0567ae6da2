#pragma once

#include "commands/commands.h"

#include <QMetaType>

#include <optional>

// A command as the headless line that asks for it, so that a failed
// comparison shows which command came.
namespace pmsbench {

QString commandText(const Command &command);

char *toString(const Command &command);
char *toString(const std::optional<Command> &command);

} // namespace pmsbench

Q_DECLARE_METATYPE(pmsbench::Command)
