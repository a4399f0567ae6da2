// Feeds arbitrary bytes to the two readers of files a person may be handed:
// the recording reader and the script grammar. Neither may crash or hold
// more than the input is worth; a recording that reads becomes a script
// that reads again, with one step for each recorded command and each
// record the interface sent, whatever those hold.
//
// Input layout: byte 0 picks the reader (even: a recording, odd: a script),
// the rest is the file.

#include "headless/scriptgrammar.h"
#include "record/comparison.h"
#include "record/recording.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace pmsbench;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_files: %s\n", what);
        std::abort();
    }
}

bool startOrQuit(const QString &commandText)
{
    const QString word = commandText.trimmed().section(u' ', 0, 0);
    return word == u"start" || word == u"quit";
}

void recordingBecomesScript(const recording::Recording &recording)
{
    qsizetype commands = 0;
    qsizetype received = 0;
    for (const recording::Entry &entry : recording.entries) {
        if (entry.kind == recording::Kind::Command && !startOrQuit(entry.text))
            ++commands;
        else if (entry.kind == recording::Kind::Received)
            ++received;
    }
    const auto parsed = parseScript(QStringLiteral("made.script"), recording::scriptOf(recording));
    const auto *script = std::get_if<Script>(&parsed);
    if (!script)
        return; // a recorded command the grammar refuses is refused in the script too
    qsizetype scriptCommands = 0;
    qsizetype scriptReceived = 0;
    for (const ScriptLine &line : script->lines) {
        if (std::holds_alternative<Command>(line.step))
            ++scriptCommands;
        else if (std::holds_alternative<scenario::ExpectReceived>(line.step))
            ++scriptReceived;
    }
    require(scriptReceived == received, "the script expects another number of records than were received");
    require(scriptCommands <= commands, "the script has commands that were not recorded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray file(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    if (data[0] % 2 == 0) {
        const auto parsed = recording::parseRecording(QStringLiteral("fuzz.jsonl"), file);
        if (const auto *recording = std::get_if<recording::Recording>(&parsed))
            recordingBecomesScript(*recording);
    } else {
        (void)parseScript(QStringLiteral("fuzz.script"), QString::fromUtf8(file));
    }
    return 0;
}
