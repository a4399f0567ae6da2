#pragma once

#include "commands/kinds.h"

#include <QString>
#include <QStringList>

// The headless command language: the lines that ask for commands, read and
// written, and the usage of each command.
namespace pmsbench {

// A line that asks for nothing: blank, or a comment starting with "#".
struct NoCommand
{
    bool operator==(const NoCommand &) const = default;
};

// Why a line is no command, as the operator reads it.
struct CommandError
{
    QString message;
    bool operator==(const CommandError &) const = default;
};

using ParsedLine = std::variant<NoCommand, Command, CommandError>;

// The longest command line, in bytes of UTF-8, on standard input as in a
// script: no command needs more, and holding longer ones would let the input
// fill the memory.
inline constexpr qsizetype MaxCommandLine = 64 * 1024;

// Reads one line of the headless command language. Words are separated by
// blanks; a word holding blanks is written in double quotes, "" is the empty
// word.
ParsedLine parseCommand(const QString &line);

// The line that asks for the command: parseCommand reads it back as the
// same command.
QString commandLine(const Command &command);

// A word of a command line as parseCommand reads it back: in double quotes
// where it holds blanks or control characters, or is empty.
QString commandWord(const QString &word);

// The command's name as the operator types it: the first word of its line.
QString commandName(const Command &command);

// The usage of every command, one line each, in the order of the table.
QStringList commandUsages();

// The field a word of the guest's data goes out in ("vip": "GV"), or empty
// for a word that is none.
QString guestDataField(const QString &word);

// The language code sent for a language text: its first two characters.
QString languageCode(const QString &languageText);

} // namespace pmsbench
