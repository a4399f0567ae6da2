#include "commandtext.h"

#include <QStringList>
#include <QTest>

namespace pmsbench {

QString commandText(const Command &command)
{
    return commandLine(command);
}

char *toString(const Command &command)
{
    return QTest::toString(commandText(command));
}

char *toString(const std::optional<Command> &command)
{
    return command ? toString(*command) : qstrdup("no command");
}

} // namespace pmsbench
