/*
 * Tests scenario scripts at two levels: the parser is called directly and its steps are compared
 * as text, and the program is started with a script while a test peer plays the interface over
 * TCP. A test of the second kind writes the script to a temporary folder, starts the bench on a
 * chosen port, connects, exchanges records and waits for the process to end. It then judges the
 * exit status, the closing line, standard error, the records received and, where asked for, the
 * JUnit report. The order of sending matters: a record sent before the bench has reached the state
 * it answers to would change the outcome, so the tests wait for frames or lines in between.
 */
#include "headless/scenario.h"

#include "benchprocess.h"
#include "testpeer.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>

namespace {

using namespace pmsbench;

// A step, as the tables below write it.
QString describe(const Step &step)
{
    // Times come out in milliseconds, so --within 2.5 reads 2500 and a default limit shows as
    // well. The text goes in with the last arg(), where a % in it can no longer be taken for a
    // place marker. The link is added only when one is named.
    if (const auto *e = std::get_if<scenario::ExpectLine>(&step))
        return QStringLiteral("%1 %2 [%3]").arg(e->pattern ? "match" : "expect").arg(e->within.count()).arg(e->text)
            + (e->link.isEmpty() ? QString() : " of " + e->link);
    if (const auto *e = std::get_if<scenario::ExpectSent>(&step))
        return QStringLiteral("sent %1 [%2]").arg(e->within.count()).arg(e->prefix)
            + (e->link.isEmpty() ? QString() : " of " + e->link);
    if (const auto *e = std::get_if<scenario::ExpectReceived>(&step))
        return QStringLiteral("received %1 [%2]").arg(e->within.count()).arg(e->record)
            + (e->link.isEmpty() ? QString() : " of " + e->link);
    if (const auto *w = std::get_if<scenario::WaitLink>(&step))
        return QStringLiteral("link %1").arg(w->within.count());
    if (const auto *s = std::get_if<scenario::Sleep>(&step))
        return QStringLiteral("sleep %1").arg(s->duration.count());
    if (const auto *w = std::get_if<scenario::ExpectWarning>(&step))
        return QStringLiteral("warning %1 [%2]").arg(w->within.count()).arg(w->rule)
            + (w->link.isEmpty() ? QString() : " of " + w->link);
    // This step has no limit and no link to show. An empty rule, shown as [], stands for a bare
    // expect-no-warning.
    if (const auto *w = std::get_if<scenario::ExpectNoWarning>(&step))
        return QStringLiteral("no warning [%1]").arg(w->rule);
    // Commands are not told apart: the tables check that a line was taken as a command, not which
    // one.
    if (std::holds_alternative<Command>(step))
        return QStringLiteral("command");
    // A kind of step added later without a branch here fails the comparison with this text instead
    // of passing unnoticed.
    return QStringLiteral("a step the table does not know");
}

// The real program running a script from a folder of its own, and the
// interface it talks to.
class ScriptBench : public BenchProcess
{
public:
    // Standard output goes to `output` when given; the port is a free one
    // unless given.
    explicit ScriptBench(const QByteArray &script, const QStringList &extraArguments = {}, const QString &output = {},
                         quint16 portToUse = 0,
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        // The environment, folder and output have to be set before start(), as a process takes
        // them over when it is launched.
        process.setProcessEnvironment(environment);
        QFile file(dir.filePath("s.scenario"));
        // A constructor cannot use QVERIFY, which returns from the test function, so a script that
        // could not be written in full ends the whole run.
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            qFatal("cannot write the script");
        file.close();
        port = portToUse != 0 ? portToUse : freePort();
        // The script and report.xml are named relative to this folder. That keeps messages free of
        // the temporary path: they begin with "s.scenario:" in each run.
        process.setWorkingDirectory(dir.path());
        if (!output.isEmpty())
            process.setStandardOutputFile(output);
        // Without a script of its own, the arguments say what to run.
        const QStringList scriptArguments = script.isEmpty() ? QStringList{} : QStringList{"--script", "s.scenario"};
        // The extra arguments come last; a test that passes an empty script names its own --script
        // or --headless in them.
        start(scriptArguments + QStringList{"--port", QString::number(port)} + extraArguments);
    }

    // Connects as soon as the bench listens and opens the link. Unlike
    // TestPeer::openLink it keeps what arrived: the script's first records
    // may come together with the answer to the link start.
    bool openLink()
    {
        // The program needs a moment before it listens, so the connection is tried again until it
        // succeeds or 5 s have gone.
        if (!QTest::qWaitFor([&] { return peer.connectTo(port); }, 5000))
            return false;
        // For the default link mode, where the interface speaks first. In the standard mode the
        // bench sends its LS unasked, and those tests connect by themselves.
        peer.sendRecord("LS|");
        return peer.waitForFrames(1);
    }

    // Waits with qWaitFor, which keeps the event loop running, so the peer goes on receiving while
    // the bench works towards its end. False means that it was still running after the time given.
    bool finished(int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // A process killed by a signal or crashed gives -1, which no expected status equals, so such
    // an end cannot pass for an ordinary failure code.
    int status() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }

    // Holds the script and the reports. It is removed together with the bench object, so a report
    // has to be read while that is still in scope.
    QTemporaryDir dir;
    TestPeer peer;
    // The port the peer connects to. With several links it is the port of the link the test plays.
    quint16 port = 0;
};

// One testcase element of a report, reduced to what the tests compare. An empty failure means that
// the expectation passed.
struct TestCase
{
    QString name;
    QString failure; // the failure's message; "skipped" for one not reached
};

// The test cases of a JUnit report, and its suite's counts.
QList<TestCase> readJUnit(const QString &fileName, QMap<QString, QString> *suite)
{
    QFile file(fileName);
    // A report that is missing gives an empty list, which the callers notice by the number of
    // cases they expect.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<TestCase> cases;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Attributes of the suite go to the caller's map, each testcase opens a new entry, and a
        // failure or skipped element belongs to the entry opened last. That relies on these
        // elements being nested in their testcase, since last() needs a non-empty list.
        if (xml.name() == u"testsuite")
            for (const QXmlStreamAttribute &a : xml.attributes())
                suite->insert(a.name().toString(), a.value().toString());
        else if (xml.name() == u"testcase")
            cases.append({xml.attributes().value("name").toString(), {}});
        else if (xml.name() == u"failure")
            cases.last().failure = xml.attributes().value("message").toString();
        else if (xml.name() == u"skipped")
            cases.last().failure = QStringLiteral("skipped");
    }
    // Broken XML ends the loop, as atEnd() is true after an error. The warning gives the cause;
    // the cases read up to there are still returned.
    if (xml.hasError())
        qWarning() << "not XML:" << xml.errorString();
    return cases;
}

// The system's text for an error, as the program writes it (in the same locale).
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether the process has a handler of its own for the signal (SigCgt in
// its status).
bool catchesSignal(qint64 pid, int signal)
{
    // Reads the process's status from Linux's /proc. A file that cannot be opened, as when the
    // process has gone, counts as "no handler", so a caller that polls keeps trying until its own
    // time is up.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The value after the 7 characters of "SigCgt:" is a hexadecimal mask in which signal n has
    // bit n - 1. SIGINT, 2, is bit 1 (mask 0x2), and SIGTERM, 15, is bit 14 (mask 0x4000).
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace

// QTest runs each private slot as a test and calls the slot of the same name with _data first for
// its rows. Each test that needs the program starts a bench of its own, so no state passes from
// one to the next.
class TestScenario : public QObject
{
    Q_OBJECT

private slots:
    void scriptsAreRead_data()
    {
        // Each expected step is the number of its line, a colon and the text describe() makes of
        // it.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("expect") << "expect New Roomstatus at room 101 Status 2"
                                << QStringList{"1: expect 10000 [New Roomstatus at room 101 Status 2]"};
        // The carriage return of a Windows line end goes together with the trailing blanks, while
        // the two blanks between a and b stay.
        QTest::newRow("trailing blanks go, inner ones stay")
            << "expect   a  b  \r" << QStringList{"1: expect 10000 [a  b]"};
        // Only the outer pair of quotes is taken off: the quotes around x belong to the text, and
        // so do the blanks just inside the outer pair.
        QTest::newRow("quotes keep blanks")
            << "expect --within 2.5 \"  two \"x\" \"" << QStringList{"1: expect 2500 [  two \"x\" ]"};
        // The quotes are what makes an empty text possible; an expect with nothing after its
        // options is an error.
        QTest::newRow("quoted empty line") << "expect \"\"" << QStringList{"1: expect 10000 []"};
        QTest::newRow("match, options in any order")
            << "expect --match --within 1 ^New.*101$" << QStringList{"1: match 1000 [^New.*101$]"};
        QTest::newRow("expect-sent") << "expect-sent GI|RN101|" << QStringList{"1: sent 10000 [GI|RN101|]"};
        QTest::newRow("expect-received") << "expect-received --within 2 PS|TA1250|RN101|"
                                         << QStringList{"1: received 2000 [PS|TA1250|RN101|]"};
        QTest::newRow("wait-link") << "wait-link --within 0.25" << QStringList{"1: link 250"};
        QTest::newRow("sleep nothing") << "sleep 0" << QStringList{"1: sleep 0"};
        // 0.0006 s is 0.6 ms and rounds up to 1. The counterpart, 0.0004 s, rounds to nothing and
        // is among the lines refused.
        QTest::newRow("within rounds to a millisecond") << "wait-link --within 0.0006" << QStringList{"1: link 1"};
        // An hour is the largest value taken, 3600 s or 3600000 ms; 3600.001 is refused below.
        QTest::newRow("longest wait") << "sleep 3600" << QStringList{"1: sleep 3600000"};
        QTest::newRow("one link's lines and records")
            << "expect --link vm --within 2 x\nexpect --match --link vm ^x\nexpect-sent --link vm GI\n"
               "expect-received --link pbx --within 1 PS|RN101|"
            << QStringList{"1: expect 2000 [x] of vm", "2: match 10000 [^x] of vm", "3: sent 10000 [GI] of vm",
                           "4: received 1000 [PS|RN101|] of pbx"};
        // Where the rule is a single word, options may stand on either side of it. The last two
        // lines show expect-no-warning without a rule and with one.
        QTest::newRow("warnings, options before and after the rule")
            << "expect-warning clock-skew\nexpect-warning --link vm clock-skew --within 2\n"
               "expect-warning field-format --link pbx\nexpect-warning --within 3 field-format\n"
               "expect-no-warning\nexpect-no-warning clock-skew"
            << QStringList{"1: warning 10000 [clock-skew]",
                           "2: warning 2000 [clock-skew] of vm",
                           "3: warning 10000 [field-format] of pbx",
                           "4: warning 3000 [field-format]",
                           "5: no warning []",
                           "6: no warning [clock-skew]"};
        QTest::newRow("locale before the steps")
            << "# pinned\nlocale de_DE.UTF-8\nwait-link" << QStringList{"3: link 10000"};
        QTest::newRow("key and locator commands")
            << "key new 101 count 2 encoder 3\nkey read\nlocator 101 \"Pool bar\" until 1600"
            << QStringList{"1: command", "2: command", "3: command"};
        QTest::newRow("commands, comments and blanks")
            << "# a check-in\n\ncheckin 101 \"Anna Smith\" EA\n  # indented\nquit"
            << QStringList{"3: command", "5: command"};
    }

    void scriptsAreRead()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, steps);
        const auto parsed = parseScript("s.scenario", script);
        // Looked at first, because std::get<Script> would throw on an error; this way the parser's
        // own message is shown.
        if (const auto *error = std::get_if<ScriptError>(&parsed))
            QFAIL(qPrintable(error->message));
        QStringList described;
        // The numbers go into the comparison too, so a step that is right but assigned to the
        // wrong line fails.
        for (const ScriptLine &line : std::get<Script>(parsed).lines)
            described.append(QStringLiteral("%1: %2").arg(line.number).arg(describe(line.step)));
        QCOMPARE(described, steps);
    }

    void badLinesNameFileAndLine_data()
    {
        // A row may give the whole beginning of the message or just a telling part of it, since
        // the test looks for the text anywhere.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown command") << "wait-link\n\nexpct x"
                                         << "s.scenario:3: unknown command \"expct\"";
        // The words are counted without the command's name: 101 is one, where "101 Anna EA" would
        // be the three needed.
        QTest::newRow("command's words") << "checkin 101"
                                         << "s.scenario:1: checkin: takes at least 3 words, not 1";
        QTest::newRow("unknown option") << "expect --soon x"
                                        << "s.scenario:1: expect: unknown option \"--soon\"";
        QTest::newRow("link without a name") << "expect --link"
                                             << "s.scenario:1: expect: --link needs the name of a link";
        QTest::newRow("match on records") << "expect-sent --match GI"
                                          << "unknown option \"--match\"";
        // A limit of 0 is refused for an expectation, whereas "sleep 0" is a valid step.
        QTest::newRow("within nothing") << "expect --within 0 x"
                                        << "\"0\" is not a number of seconds above 0";
        QTest::newRow("within no number") << "wait-link --within soon"
                                          << "\"soon\" is not a number of seconds";
        QTest::newRow("within missing") << "wait-link --within"
                                        << "\"\" is not a number of seconds";
        QTest::newRow("within too long") << "expect --within 3600.001 x"
                                         << "at most 3600";
        // 0.4 ms would round to a limit of 0. It gets a message of its own, as the number written
        // is above 0.
        QTest::newRow("within that rounds to nothing") << "expect --within 0.0004 x"
                                                       << "s.scenario:1: expect: \"0.0004\" is less than a millisecond";
        QTest::newRow("sleep that rounds to nothing") << "sleep 0.0004"
                                                      << "\"0.0004\" is less than a millisecond";
        // A value that a double can hold but that is far beyond the longest wait has to be refused
        // before it is turned into milliseconds.
        QTest::newRow("within beyond any clock") << "wait-link --within 1e300"
                                                 << "\"1e300\" is not a number of seconds above 0";
        // Number parsers accept "inf" as a floating-point value, so it needs refusing by name or
        // by range.
        QTest::newRow("sleep forever") << "sleep inf"
                                       << "s.scenario:1: sleep: \"inf\" is not a number of seconds";
        QTest::newRow("sleep backwards") << "sleep -1"
                                         << "\"-1\" is not a number of seconds from 0";
        QTest::newRow("sleep two numbers") << "sleep 1 2"
                                           << "sleep: takes one number of seconds";
        QTest::newRow("no text") << "expect --within 1"
                                 << "the text of a log line is missing";
        QTest::newRow("no record") << "expect-sent"
                                   << "the start of a record is missing";
        QTest::newRow("no received record") << "expect-received --within 1"
                                            << "expect-received: the record is missing";
        // The bar at the start leaves the record's type empty, and without a type there is nothing
        // to compare the fields of.
        QTest::newRow("received record without a type") << "expect-received |RN101|"
                                                        << "the record is missing, or its type";
        QTest::newRow("match on received records") << "expect-received --match PS"
                                                   << "unknown option \"--match\"";
        QTest::newRow("open quote") << "expect \"x"
                                    << "a double quote is not closed";
        // The pattern is checked while the script is read, so a bad one is reported before the
        // first step runs and not when its line is reached.
        QTest::newRow("bad pattern") << "expect --match (x"
                                     << "is no regular expression";
        QTest::newRow("wait-link with text") << "wait-link now"
                                             << "wait-link: takes no text";
        // The locale decides how log lines are written, so it cannot change once a step has run.
        QTest::newRow("locale after a step") << "wait-link\nlocale C"
                                             << "s.scenario:2: locale: comes only once, before every command";
        QTest::newRow("locale twice") << "locale C\nlocale C"
                                      << "s.scenario:2: locale: comes only once";
        QTest::newRow("locale without a name") << "locale"
                                               << "locale: takes one name; usage: locale NAME";
        // A locale lookup can settle for a related locale when the name is unknown. The script
        // must refuse the name instead, or its lines would be compared in a locale nobody asked
        // for.
        QTest::newRow("locale taken for another") << "locale de_XX"
                                                  << "s.scenario:1: locale: no locale is named \"de_XX\"";
        // Rules are looked up while the script is read. A misspelt one would otherwise wait in
        // vain, or, in an expect-no-warning, pass without looking at anything.
        QTest::newRow("no such rule") << "expect-warning clock-drift"
                                      << "s.scenario:1: expect-warning: \"clock-drift\" is no rule";
        QTest::newRow("warning without a rule") << "expect-warning --within 2"
                                                << "expect-warning: takes one rule";
        QTest::newRow("no warning of no such rule") << "expect-no-warning clock"
                                                    << "expect-no-warning: \"clock\" is no rule";
        QTest::newRow("no warning of two rules") << "expect-no-warning clock-skew field-format"
                                                 << "expect-no-warning: takes at most one rule";
    }

    void badLinesNameFileAndLine()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        const auto parsed = parseScript("s.scenario", script);
        // Must come before std::get, which would throw where the script was wrongly accepted.
        QVERIFY(std::holds_alternative<ScriptError>(parsed));
        const QString message = std::get<ScriptError>(parsed).message;
        QVERIFY2(message.contains(error), qPrintable(message));
        // Several rows leave the file name out of their text, so the beginning is checked for all
        // of them here.
        QVERIFY2(message.startsWith("s.scenario:"), qPrintable(message));
    }

    // A check-in, the interface's room status and posting: every kind of
    // expectation passes; at the end the bench quits without another record.
    void scenarioPasses()
    {
        // The expectation of the GI gives just the start of the record; the whole one, with GLEA
        // and GSN, is compared at the end. The sleep is no expectation and does not count, which
        // leaves four.
        ScriptBench bench("wait-link --within 5\n"
                          "checkin 101 \"Anna Smith\" EA\n"
                          "expect-sent GI|RN101|GNAnna Smith|\n"
                          "expect New Roomstatus at room 101 Status 2\n"
                          "expect --match ^New Phone Charge on room 101 Charge :12\\.5 \n"
                          "sleep 0.1\n");
        QVERIFY(bench.openLink());
        // The answer to the link start and the GI: with both here, guest 101 is checked in before
        // the room status and the posting arrive.
        QVERIFY(bench.peer.waitForFrames(2));
        bench.peer.sendRecord("RE|RN101|CS2|");
        // TA1250 is written as a charge of 12.5, which the pattern looks for.
        bench.peer.sendRecord("PS|PTC|RN101|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|");
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), 0);
        QCOMPARE(bench.lines().last(), QString("4 passed, 0 failed"));
        QCOMPARE(bench.errors(), QString());
        // After the closing no further record can come, so the count of two shows that the bench
        // ended without sending anything more.
        QVERIFY(bench.peer.waitForClosed());
        QCOMPARE(bench.peer.records().size(), 2);
        QCOMPARE(bench.peer.records().at(1), QString("GI|RN101|GNAnna Smith|GLEA|GSN|"));
    }

    // A met expectation uses up the lines up to its own; a failed one uses up nothing.
    void expectationsTakeLinesInOrder()
    {
        ScriptBench bench("expect --within 0.2 no such line\n"
                          "expect Please start now Corvane\n"
                          "expect --within 0.2 Request of Emulator start, please wait for success message\n"
                          "bar 101\n"
                          "expect --match ^Phone barring\n"
                          "expect --within 0.2 --match ^Phone barring\n");
        QVERIFY(bench.finished());
        QCOMPARE(bench.lines().last(), QString("2 passed, 3 failed"));
        const QString errors = bench.errors();
        QVERIFY2(errors.contains("FAILED s.scenario:1:"), qPrintable(errors));
        QVERIFY2(errors.contains("FAILED s.scenario:3:"), qPrintable(errors));
        QVERIFY2(errors.contains("FAILED s.scenario:6:"), qPrintable(errors));
        // Makes sure that no other line failed beside the three named above.
        QCOMPARE(errors.count("FAILED"), 3);
    }

    // The options of the link go through to a script's bench: in the standard
    // link mode the bench opens the link and, ending, sends its link end.
    void scenarioInTheStandardLinkMode()
    {
        // A received record's control characters are expected as the log spells them.
        ScriptBench bench("wait-link\n"
                          "checkin 101 Anna EA\n"
                          "expect-sent GI|RN101|GNAnna|\n"
                          "expect-received LS|XXa<0x0a>b<0x1b>|\n",
                          {"--link-mode", "standard"});
        // No openLink() here: it would send an LS, while in this mode the bench's own LS has to
        // come first.
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().at(0).startsWith("LS|"));
        // The description comes before the LA. The LR of GI lets the held check-in leave once the
        // link is up.
        bench.peer.sendRecord("LD|IFPBX|V#2.1|");
        bench.peer.sendRecord("LR|RIGI|FLRNGN|");
        bench.peer.sendRecord("LA|");
        // The line feed and the escape character arrive as raw bytes; the script expects them
        // written <0x0a> and <0x1b>.
        bench.peer.sendRecord("LS|XXa\nb\x1b|");
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), 0);
        QCOMPARE(bench.lines().last(), QString("3 passed, 0 failed"));
        QVERIFY(bench.peer.waitForClosed());
        // The connection has closed, so the last record is final: here the bench takes leave with
        // an LE, unlike in the default mode.
        QVERIFY(bench.peer.records().last().startsWith("LE|"));
    }

    // A point-of-sale and a remote check-out, judged by a script: the
    // answers sent, the lines and a rule broken.
    void pointOfSaleInAScript()
    {
        // The wait, the two answers sent, the log line and the warning are the five expectations;
        // check-in and remote-checkout are commands.
        ScriptBench bench("wait-link\n"
                          "checkin 214 Anna EA\n"
                          "remote-checkout off\n"
                          "expect-sent PL|P#1|WSPOS8|RN214|G#1|GNAnna|\n"
                          "expect Posting request from POS8 for room 214, G# 1, ROOM 1: OK\n"
                          "expect-sent XC|RN214|G#1|ASNF|CTremote check-out not enabled|\n"
                          "expect-warning posting-without-inquiry\n",
                          {"--link-mode", "standard"});
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        // PR and XC are what the interface will send, PL and PA what it takes as answers. All are
        // declared before the LA, which brings the link up.
        for (const char *record : {"LD|IFPO|V#1.0|", "LR|RIPR|FLP#WSPMPIRNG#TABADATI|", "LR|RIPL|FLP#WSRNG#GN|",
                                   "LR|RIPA|FLASP#WSRNG#GNCT|", "LR|RIXC|FLRNG#BAASCT|", "LA|"})
            bench.peer.sendRecord(record);
        // The XC must find the remote check-out switched off, so nothing is sent until the script
        // has got past that command.
        QVERIFY(bench.waitForLine("Remote check-out off: XC is answered NF"));
        // The inquiry for room 214 returns G# 1, and the posting that follows rests on it.
        bench.peer.sendRecord("PR|WSPOS8|PMROOM|PI214|P#1|");
        bench.peer.sendRecord("PR|WSPOS8|PMROOM|RN214|G#1|TA100|DA240315|TI101700|P#2|");
        bench.peer.sendRecord("XC|RN214|G#1|BA100|");
        // No inquiry returned G# 9 in room 305, so this posting breaks the rule the last line of
        // the script waits for.
        bench.peer.sendRecord("PR|WSPOS8|PMROOM|RN305|G#9|TA100|DA240315|TI101700|P#3|");
        QVERIFY(bench.finished());
        QCOMPARE(bench.lines().last(), QString("5 passed, 0 failed"));
        QCOMPARE(bench.status(), 0);
    }

    // A key encoder judged by a script: the key asked for at check-in, its
    // answer's line, and a KA that answers nothing.
    void keyEncoderInAScript()
    {
        // "keys 1" at the check-in makes the bench ask for a key: the KR goes to station FD1,
        // encoder 1. The line and the warning that follow both come from what the peer answers.
        ScriptBench bench("wait-link\n"
                          "checkin 101 Anna EA keys 1\n"
                          "expect-sent KR|WSFD1|KC1|RN101|KTN|G#1|\n"
                          "expect Key answer from encoder 1, station FD1, to KR N for room 101, G# 1: OK (done) ok\n"
                          "expect-warning key-answer-unasked\n",
                          {"--link-mode", "standard"});
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        bench.peer.sendRecord("LD|IFDL|V#1|");
        bench.peer.sendRecord("LR|RIGI|FLRNGN|");
        // Both directions have to be declared, the request KR and its answer KA, with the fields
        // each of them carries.
        bench.peer.sendRecord("LR|RIKR|FLWSKCRNKTG#|");
        bench.peer.sendRecord("LR|RIKA|FLWSKCASCT|");
        bench.peer.sendRecord("LA|");
        // A KA sent before the KR had left would itself be one that answers nothing. The peer
        // looks for the KR by its type, as the records before it are of no interest.
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.records().filter("KR|").size() == 1; }, 5000));
        bench.peer.sendRecord("KA|WSFD1|KC1|ASOK|CTok|");
        // The first KA has answered the one request, so an identical one finds nothing open and
        // raises key-answer-unasked.
        bench.peer.sendRecord("KA|WSFD1|KC1|ASOK|CTagain|");
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), 0);
        QCOMPARE(bench.lines().last(), QString("4 passed, 0 failed"));
    }

    // A script for a telephone system that asks for the link configuration
    // and takes virtual numbers: the LC, a number at check-in, the PIN of
    // its VA, the number given back at check-out.
    void scenarioWithVirtualNumbersAndLinkConfiguration()
    {
        // The options show up in the records: version 6.40 in the field A1 and hotel H7 in PH of
        // the LC, and 4500 as the first number of the range in EN. The GO gives that same number
        // back with ES0. The PIN in the log line is the GP of the interface's VA.
        ScriptBench bench(
            "expect-sent LC|RPROOM,CASH|A16.40|PHH7|\n"
            "wait-link\n"
            "checkin 101 Anna EA\n"
            "expect-sent GI|RN101|GNAnna|GLEA|GSN|G#1|EN4500|ES1|EP1|\n"
            "expect Virtual number 4500 of room 101 answered: OK assigned, PIN 3861\n"
            "checkout 101\n"
            "expect-sent GO|RN101|GSN|G#1|EN4500|ES0|EP1|\n"
            "expect-no-warning\n",
            {"--link-mode", "standard", "--did-range", "4500-4599", "--hotel-id", "H7", "--pms-versions", "6.40"});
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        // The current time, because the script ends with expect-no-warning and a fixed stamp would
        // raise clock-skew. The quoted parts of the format are literal, so the result reads DA,
        // six digits, a bar, TI, six digits and a bar.
        const QString stamp = QDateTime::currentDateTime().toString("'DA'yyMMdd'|TI'HHmmss'|'");
        bench.peer.sendRecord("LD|IFPB|V#3.1|RT5|" + stamp);
        // The LR of GI and GO with EN also declare G#, GS, ES and EP, and the VA its full set; a
        // field missing here would raise a declaration warning and fail the last line.
        bench.peer.sendRecord("LR|RIGI|FLRNG#GNGLGSENESEP|");
        bench.peer.sendRecord("LR|RIGO|FLRNG#GSENESEP|");
        bench.peer.sendRecord("LR|RIVA|FLENASCTRNESEPG#GP|");
        bench.peer.sendRecord("LA|" + stamp);
        QVERIFY(bench.peer.waitForFrames(4)); // LS, LC, LA, GI
        // Sent after the GI has arrived, since it answers the number assigned there: same EN, room
        // and G#, with the PIN in GP.
        bench.peer.sendRecord("VA|EN4500|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP3861|");
        QVERIFY(bench.finished());
        QCOMPARE(bench.lines().last(), QString("6 passed, 0 failed"));
        QCOMPARE(bench.status(), 0);
    }

    // With several links, a record expectation of one link looks at that
    // link's records alone, and one of a link that is not there fails at once.
    void recordExpectationsOfOneLink()
    {
        // Fetched beforehand because it is needed twice, in the --link option and as the port the
        // peer connects to.
        const quint16 vmPort = freePort();
        // The wait for the link, the GI and the received PS pass. Nobody connects to pbx, so no GI
        // is sent there within 0.3 s, and no link is called ghost: three passed, two failed.
        ScriptBench bench(
            "expect --link vm Success of Emulator start, please use now desired functions\n"
            "checkin 101 Anna EA\n"
            "expect-sent --link vm GI|RN101|GNAnna|\n"
            "expect-sent --within 0.3 --link pbx GI|\n"
            "expect-received --link vm PS|TA250|RN101|\n"
            "expect-sent --link ghost GI|\n",
            {"--link", QString("vm=%1,standard").arg(vmPort), "--link", QString("pbx=%1,standard").arg(freePort())}, {},
            vmPort);
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(vmPort); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        bench.peer.sendRecord("LD|IFVM|V#1.0|");
        bench.peer.sendRecord("LR|RIGI|FLRNGN|");
        bench.peer.sendRecord("LR|RIPS|FLRNTA|");
        bench.peer.sendRecord("LA|");
        // The GI shows that the check-in has gone through before the posting for the room is sent.
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.records().join(u" ").contains("GI|RN101|"); }, 5000));
        // RN comes before TA here and after it in the script's expectation: a received record is
        // compared by its fields, not by their order.
        bench.peer.sendRecord("PS|RN101|TA250|");
        QVERIFY(bench.finished());
        QCOMPARE(bench.lines().last(), QString("3 passed, 2 failed"));
        const QString errors = bench.errors();
        QVERIFY2(errors.contains("FAILED s.scenario:4: expect-sent --within 0.3 --link pbx GI|: not seen within 0.3 s"),
                 qPrintable(errors));
        // This text names the unknown link instead of a time, as no waiting could have helped.
        QVERIFY2(errors.contains("FAILED s.scenario:6: expect-sent --link ghost GI|: no link is named \"ghost\""),
                 qPrintable(errors));
    }

    // A script drives the faults and is told of a silent interface; the
    // interface sees the garbled frame, the record held through the stall,
    // and the LE.
    void faultsAndSupervisionInAScript()
    {
        // Each fault is followed by the expectation that proves it. The stall of 1 s holds the GI
        // back until the line tells that it is over, and only then is the GI expected. The silence
        // limit of 2 s is passed because the peer sends nothing after its LA.
        ScriptBench bench("wait-link\n"
                          "garble\n"
                          "expect-sent ZZ|RN101|\n"
                          "stall pms 1\n"
                          "checkin 101 Anna EA\n"
                          "expect --within 5 The stall is over: 1 record leaves now\n"
                          "expect-sent GI|RN101|GNAnna|\n"
                          "expect-warning --within 10 interface-silent\n"
                          "end pms\n"
                          "expect Link pms: LE sent, connection closed\n",
                          {"--link-mode", "standard", "--silence-limit", "2"});
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        // The LA alone opens the link. The warning about the missing description does not disturb
        // the script, which asks for one rule alone.
        bench.peer.sendRecord("LA|");
        // Allows for the stall and the silence, which take real seconds before the script ends the
        // link.
        QVERIFY(bench.peer.waitForClosed(15000));
        QVERIFY(bench.finished());
        QCOMPARE(bench.lines().last(), QString("6 passed, 0 failed"));
        const QStringList records = bench.peer.records();
        QCOMPARE(records.size(), 5); // LS, LA, the garbled frame, GI, LE
        // The garbled frame lies between the LA and the GI: it was sent at once, while the
        // check-in was held through the stall.
        QCOMPARE(records.at(2), QString("ZZ|RN101|"));
        QVERIFY(records.at(3).startsWith("GI|RN101|GNAnna|"));
        QVERIFY(records.at(4).startsWith("LE|"));
    }

    // Each kind of expectation fails in time, says why and what it saw, and
    // the script goes on.
    void failuresAreToldAndTheScriptGoesOn_data()
    {
        // Columns: the expectation that fails, whether a link is opened and waited for before it,
        // and a piece of what the failure must show.
        QTest::addColumn<QByteArray>("expectation");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("seen");
        QTest::newRow("expect") << QByteArray("expect --within 0.3 New Roomstatus at room 101 Status 3") << true
                                << "the last lines seen:\n    Request of Emulator start";
        // An expect compares the whole line, so the beginning of one is not enough; the line that
        // came close is in the report for the reader to see.
        QTest::newRow("expect a near miss")
            << QByteArray("expect --within 0.3 Please start now") << true << "    Please start now Corvane\n";
        QTest::newRow("expect --match") << QByteArray("expect --within 0.3 --match ^Phone") << true
                                        << "    Success of Emulator start, please use now desired functions\n";
        QTest::newRow("expect-sent") << QByteArray("expect-sent --within 0.3 GO|") << true
                                     << "the last records sent:\n    LA|DA";
        // Without a connection there are no records to list, and the report says so in place of an
        // empty list.
        QTest::newRow("expect-sent, nothing sent")
            << QByteArray("expect-sent --within 0.3 LA|") << false << "no record was sent";
        QTest::newRow("wait-link") << QByteArray("wait-link --within 0.3") << false << "the last lines seen:";
        // The peer's LS has no date, so an expected field that the record lacks keeps it from
        // matching.
        QTest::newRow("expect-received, a near miss") << QByteArray("expect-received --within 0.3 LS|DA000000|") << true
                                                      << "the last records received:\n    LS|\n";
        QTest::newRow("expect-received, nothing received")
            << QByteArray("expect-received --within 0.3 LS|") << false << "no record was received";
    }

    void failuresAreToldAndTheScriptGoesOn()
    {
        QFETCH(QByteArray, expectation);
        QFETCH(bool, link);
        QFETCH(QString, seen);
        ScriptBench bench((link ? "wait-link\n" : "") + expectation + "\nbar 101\nexpect Phone barring on room 101\n");
        if (link)
            QVERIFY(bench.openLink());
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), 1);
        // The final expectation passes in each row; wait-link adds a second pass where a link is
        // opened.
        QCOMPARE(bench.lines().last(), link ? QString("2 passed, 1 failed") : QString("1 passed, 1 failed"));
        const QString errors = bench.errors();
        const QString failed = QStringLiteral("FAILED s.scenario:%1: %2: not seen within 0.3 s")
                                   .arg(link ? 2 : 1)
                                   .arg(QString::fromUtf8(expectation));
        // Compared with the beginning, so nothing may be written to standard error before the
        // failure.
        QVERIFY2(errors.startsWith(failed), qPrintable(errors));
        QVERIFY2(errors.contains(seen), qPrintable(errors));
    }

    // Nothing runs and nothing listens when the script cannot run.
    // An interface that skips its description, with a clock an hour ahead:
    // the warnings are expected, met and counted; with --strict each rule
    // broken is a failed case of the report and the status is 1.
    void conformanceWarnings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("ruleCases");
        QTest::addColumn<QString>("skewLink"); // the link the clock-skew is expected of; empty: any
        // The counts on standard error after the run, two rules with one warning each.
        const QString both = "conformance: 2 warnings: handshake-without-description 1, clock-skew 1\n";
        QTest::newRow("expected") << QStringList{} << 0 << "5 passed, 0 failed" << both << QStringList{} << "";
        // All five expectations are met, and the status is still 1: --strict adds a failed case to
        // the report for each rule broken, and the closing line does not count those.
        QTest::newRow("strict") << QStringList{"--strict"} << 1 << "5 passed, 0 failed" << both
                                << QStringList{"conformance: handshake-without-description", "conformance: clock-skew"}
                                << "";
        // The clock is 60 minutes ahead, so a tolerance of 61 lets it pass. The warning the script
        // waits for never comes, and that expectation fails.
        QTest::newRow("a clock within the tolerance")
            << QStringList{"--clock-tolerance", "61"} << 1 << "4 passed, 1 failed"
            << "conformance: 1 warning: handshake-without-description 1\n"
            << QStringList{} << "";
        // The interface on the link "vm" (on the port the script's peer uses) of two.
        const QStringList twoLinks{"--link", "pbx=OTHERPORT,standard", "--link", "vm=PORT,standard"};
        // The words PORT and OTHERPORT are filled in when the row runs. The interface connects to
        // vm, so both rules are reported under that name and pbx stays without warnings.
        QTest::newRow("strict, one link of two")
            << QStringList{"--strict"} + twoLinks << 1 << "5 passed, 0 failed"
            << "[vm] " + both
            << QStringList{"conformance: [vm] handshake-without-description", "conformance: [vm] clock-skew"} << "vm";
        // The skew is raised on vm but expected of pbx, so it is not found: a warning counts for
        // its own link alone.
        QTest::newRow("the warning of the other link")
            << twoLinks << 1 << "4 passed, 1 failed"
            << "[pbx] conformance: no warnings\n[vm] " + both << QStringList{} << "pbx";
    }
    void conformanceWarnings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, closing);
        QFETCH(QString, summary);
        QFETCH(QStringList, ruleCases);
        QFETCH(QString, skewLink);
        // Ports found as the row runs, so that no row takes one an earlier row
        // or another program has used since.
        const QList<quint16> ports = freePorts(2);
        const quint16 port = ports[0];
        // OTHERPORT has to be replaced first, because it contains PORT: the other way round the
        // first link would be given "OTHER" and the wrong number.
        arguments.replaceInStrings("OTHERPORT", QString::number(ports[1]));
        arguments.replaceInStrings("PORT", QString::number(port));
        // Five expectations, two of them that a rule was not broken. With an empty skewLink the
        // option is left out and the warning may come from any link.
        ScriptBench bench(QStringLiteral("expect-no-warning field-format\n"
                                         "wait-link\n"
                                         "expect-warning %1--within 1 clock-skew\n"
                                         "expect-warning handshake-without-description\n"
                                         "expect-no-warning posting-without-sequence\n")
                              .arg(skewLink.isEmpty() ? QString() : "--link " + skewLink + ' ')
                              .toUtf8(),
                          QStringList{"--link-mode", "standard", "--junit", "report.xml"} + arguments, {}, port);
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        // One record breaks two rules: the LA comes without LD or LR, and its stamp is an hour,
        // 3600 s, ahead.
        bench.peer.sendRecord(QDateTime::currentDateTime().addSecs(3600).toString("'LA|DA'yyMMdd'|TI'HHmmss'|'"));
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), status);
        QCOMPARE(bench.lines().last(), closing);
        // The prefix is optional in the pattern, since the link's name is written only when
        // several links are set up.
        QVERIFY(!bench.lines()
                     .filter(QRegularExpression("^(\\[vm\\] )?Interface warning handshake-without-description: the "
                                                "link came up without LD or LR$"))
                     .isEmpty());
        // Only the end is compared, as a row with a failed expectation has its report before the
        // summary.
        QVERIFY2(bench.errors().endsWith(summary), qPrintable(bench.errors()));
        QMap<QString, QString> suite;
        const QList<TestCase> cases = readJUnit(bench.dir.filePath("report.xml"), &suite);
        // The script's five expectations come first and the rules broken after them, which is why
        // the loop starts at index 5.
        QCOMPARE(cases.size(), 5 + ruleCases.size());
        for (qsizetype i = 0; i < ruleCases.size(); ++i) {
            QCOMPARE(cases.at(5 + i).name, ruleCases.at(i));
            QCOMPARE(cases.at(5 + i).failure, QString("1 warning"));
        }
    }

    // A paced resync reads what the interface sends meanwhile: a record
    // between the bench's DS and DE is a warning.
    void recordDuringAPacedResync()
    {
        // The two check-ins give the resync something to send, and the pace spreads them out, so
        // that there is time between DS and DE for a record from the interface.
        ScriptBench bench("wait-link\n"
                          "checkin 101 A EA\n"
                          "checkin 102 B EA\n"
                          "expect-sent --within 5 DS|\n"
                          "expect-warning --within 5 record-during-resync\n",
                          {"--link-mode", "standard", "--resync-pace", "4"});
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        QVERIFY(bench.peer.waitForFrames(1));
        bench.peer.sendRecord("LA|");
        QVERIFY(bench.peer.waitForFrames(4)); // LS, LA and the two check-ins
        bench.peer.sendRecord("DR|");
        // The DS must be out before the RE is sent: before it, the record would not fall into the
        // resync and no warning would come.
        QVERIFY(bench.peer.waitForFrames(5)); // DS; the guests follow at 4 a second
        bench.peer.sendRecord("RE|RN101|CS1|");
        QVERIFY(bench.finished());
        // The closing line is looked for anywhere in the output, and a failure prints all the
        // lines.
        QVERIFY2(bench.lines().contains(QString("3 passed, 0 failed")), qPrintable(bench.lines().join('\n')));
    }

    void scriptsThatCannotRun_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // The first line is a good command. It must not run all the same, since the script is read
        // to its end before anything starts.
        QTest::newRow("a bad line") << QByteArray("checkin 101 A EA\nexpect --within x y\n") << QStringList{}
                                    << "Pmsbench: s.scenario:2: expect: \"x\" is not a number of seconds";
        QTest::newRow("no such file") << QByteArray() << QStringList{"--script", "missing.scenario"}
                                      << "Pmsbench: cannot read missing.scenario";
        // The reason is the system's own text for EISDIR, so the row does not depend on the
        // language of the machine.
        QTest::newRow("a folder") << QByteArray() << QStringList{"--script", "."}
                                  << "Pmsbench: cannot read .: " + reason(EISDIR);
        // The line holds the word expect and a blank in addition to MaxScriptLine characters, and
        // so lies over the bound.
        QTest::newRow("a line over the bound of a script's line")
            << "bar 101\nexpect " + QByteArray(scenario::MaxScriptLine, 'x') + "\n"
            << QStringList{} << "Pmsbench: s.scenario:2: the line is longer than 409600 bytes";
        // 4 MiB of 10-byte lines: the first byte beyond them is on line 419,431.
        QTest::newRow("a script over its size")
            << QByteArray("# comment\n").repeated(500'000) << QStringList{}
            << "Pmsbench: s.scenario:419431: the script goes on beyond 4194304 bytes";
        QTest::newRow("an endless file") << QByteArray() << QStringList{"--script", "/dev/zero"}
                                         << "Pmsbench: /dev/zero:1: the line is longer than 409600 bytes";
        // The report's path is tried before the script starts, not when there are results to lose.
        QTest::newRow("report cannot be written")
            << QByteArray("wait-link\n") << QStringList{"--junit", "no/such/folder/report.xml"}
            << "Pmsbench: cannot write no/such/folder/report.xml";
        QTest::newRow("junit without a script") << QByteArray() << QStringList{"--headless", "--junit", "r.xml"}
                                                << "Pmsbench: --junit reports on a --script";
        QTest::newRow("unknown format") << QByteArray("wait-link\n") << QStringList{"--format", "xml"}
                                        << "Pmsbench: --format is text or json, not \"xml\"";
        QTest::newRow("unknown locale") << QByteArray("wait-link\n") << QStringList{"--locale", "xx"}
                                        << "Pmsbench: --locale: no locale is named \"xx\"";
        QTest::newRow("locale of the script unknown")
            << QByteArray("locale german\nwait-link\n") << QStringList{}
            << "Pmsbench: s.scenario:1: locale: no locale is named \"german\"";
        QTest::newRow("clock tolerance not minutes")
            << QByteArray("wait-link\n") << QStringList{"--clock-tolerance", "-1"}
            << "Pmsbench: --clock-tolerance: \"-1\" is not a whole number of minutes from 0 to 1440";
        QTest::newRow("log file cannot be opened")
            << QByteArray("wait-link\n") << QStringList{"--log-file", "no/such/folder/log.txt"}
            << "Pmsbench: --log-file: cannot open no/such/folder/log.txt: No such file or directory";
    }

    void scriptsThatCannotRun()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // The test holds the port: a bench that listened before it read its
        // script would end saying that the port is in use.
        QTcpServer holder;
        // Kept open until the end of the test, so the bench could not listen on this port if it
        // tried.
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        ScriptBench bench(script, arguments, {}, holder.serverPort());
        QVERIFY(bench.finished());
        // Status 2 stands for a run that could not be done, apart from 1 for expectations that
        // failed.
        QCOMPARE(bench.status(), 2);
        QVERIFY2(bench.errors().startsWith(error), qPrintable(bench.errors()));
        // Exactly one line on standard error and none on standard output: no start message and no
        // summary of a script that never ran.
        QCOMPARE(bench.errors().count(u'\n'), 1);
        QCOMPARE(bench.lines(), QStringList{});
    }

    // The closing line counts what the status says, and a report or output
    // that could not be written is never a pass.
    void statusAndClosingLine_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output"); // where standard output goes; empty: read by the test
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("closingLine");
        QTest::addColumn<QString>("errors");
        // The program logs this line by itself when it starts, so the expectation passes without
        // an interface.
        const QByteArray passes = "expect Please start now Corvane\n";
        QTest::newRow("every expectation passed")
            << passes << QStringList{} << QString() << 0 << "1 passed, 0 failed" << QString();
        // The expectations behind the quit count as failed although none was tried: one not seen
        // and two not reached make three. The log shows each of them with its line.
        QTest::newRow("quit before an expectation, none failed")
            << QByteArray("wait-link --within 0.2\nquit\nexpect never\nexpect-sent GO|\n") << QStringList{} << QString()
            << 1 << "0 passed, 3 failed"
            << "FAILED s.scenario:1: wait-link --within 0.2: not seen within 0.2 s; the last lines seen:\n"
               "    Request of Emulator start, please wait for success message\n"
               "    Please start now Corvane\n"
               "NOT REACHED s.scenario:3: expect never\n"
               "NOT REACHED s.scenario:4: expect-sent GO|\n";
        QTest::newRow("quit before the first expectation")
            << QByteArray("quit\nexpect never\n") << QStringList{} << QString() << 1 << "0 passed, 1 failed"
            << "NOT REACHED s.scenario:2: expect never\n";
        // /dev/full can be opened but refuses each write with ENOSPC, so the error appears when
        // the report is written and not before. The expectation has passed, and still the status
        // is 2.
        QTest::newRow("report on a full disk")
            << passes << QStringList{"--junit", "/dev/full"} << QString() << 2 << "1 passed, 0 failed"
            << "Pmsbench: cannot write /dev/full: " + reason(ENOSPC) + "\n";
        // Several links: an expectation of one link looks at its lines alone,
        // without their "[NAME] ".
        const QString held = "Waiting for the link: GI|RN101|GNAnna|GLEA|GSN| (1 held)";
        // Two links in the standard mode and one in the classic mode, each on its own free port.
        QStringList links;
        for (const char *link : {"pbx=%1,standard", "vm=%1,standard", "old=%1,classic"})
            links << "--link" << QString(link).arg(freePort());
        // arg() puts the same text in each place marked %1. The pbx line meets the expectation
        // without a link and the vm line the one for vm. The old link has no such line, and no
        // rule was broken on vm, so the last two fail. The report lists the lines of all links
        // with their names, though the expectation is written without one.
        QTest::newRow("expectations of one link")
            << QString(
                   "checkin 101 Anna EA\nexpect %1\nexpect --link vm %1\n"
                   "expect --within 0.2 --link old %1\nexpect-warning --link vm --within 0.2 handshake-out-of-order\n")
                   .arg(held)
                   .toUtf8()
            << links << QString() << 1 << "2 passed, 2 failed"
            << "FAILED s.scenario:4: expect --within 0.2 --link old " + held
                + ": not seen within 0.2 s; the last lines seen:\n"
                  "    [pbx] Request of Emulator start, please wait for success message\n"
                  "    [pbx] Please start now Corvane\n"
                  "    [vm] Request of Emulator start, please wait for success message\n"
                  "    [vm] Please start now Corvane\n"
                  "    [old] Request of Emulator start, please wait for success message\n"
                  "    [old] Please start now Corvane\n"
                  "    [pbx] "
                + held + "\n    [vm] " + held
                + "\n"
                  "FAILED s.scenario:5: expect-warning --link vm --within 0.2 handshake-out-of-order: not seen "
                  "within 0.2 s; no line was logged\n"
                  "[pbx] conformance: no warnings\n[vm] conformance: no warnings\n"
                  "[pbx] Pmsbench: 1 record held for the link is lost\n"
                  "[vm] Pmsbench: 1 record held for the link is lost\n";
        // Here standard output itself fails, which has status 3, above what the expectations say.
        // There is no closing line to compare, since it could not be written either.
        QTest::newRow("standard output on a full disk")
            << passes << QStringList{} << "/dev/full" << 3 << QString()
            << "Pmsbench: cannot write standard output (" + reason(ENOSPC) + "); 3 lines not written\n";
    }

    void statusAndClosingLine()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, closingLine);
        QFETCH(QString, errors);
        ScriptBench bench(script, arguments, output);
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), status);
        // With the output redirected to a file there are no lines to read, and standard error may
        // hold a failure before the final message.
        if (output.isEmpty()) {
            QCOMPARE(bench.lines().last(), closingLine);
            QCOMPARE(bench.errors(), errors);
        } else {
            // The failed output may end the run before the expectation is met.
            QVERIFY2(bench.errors().endsWith(errors), qPrintable(bench.errors()));
        }
    }

    // Floods from the interface: each line is looked at once by the
    // expectation that waits, the lines kept for later ones are bounded, and
    // a pattern that would backtrack without end stops at its budget while
    // the link goes on.
    void floodsFromTheInterface_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("closingLine");
        QTest::addColumn<QString>("errors"); // what standard error holds
        // Gives rooms numbered from "first" on, one record each, so that a log line can be tied to
        // its place in the flood.
        const auto roomStatuses = [](int count, int first = 0) {
            QStringList records;
            for (int i = first; i < first + count; ++i)
                records.append(QStringLiteral("RE|RN%1|CS2|").arg(i));
            return records;
        };
        // 40,000 records are numbered 0 to 39999, and the pattern waits for the last. Time is what
        // this row tests: looking through old lines again for each new one would take far longer.
        QTest::newRow("while a pattern waits")
            << QByteArray("wait-link\nexpect --within 3600 --match ^New Roomstatus at room 39999 Status\n")
            << QStringList{"LS|"} + roomStatuses(40'000) << "2 passed, 0 failed" << QString();
        // A wait for a record: the lines meanwhile wait for the next expectation, and the oldest go.
        const int beyond = 50;
        QTest::newRow("beyond the lines kept")
            << QByteArray("wait-link\n"
                          "expect-sent LA|\n"
                          "expect-sent --within 3600 LA|\n"
                          "expect --within 0.2 New Roomstatus at room 50 Status 2\n"
                          "expect New Roomstatus at room 51 Status 2\n")
            << QStringList{"LS|"} + roomStatuses(int(scenario::BacklogLines) + beyond) + QStringList{"LS|"}
            << "4 passed, 1 failed"
            << "s.scenario:4: the 51 oldest log lines were let go unread: a script keeps the last 10000 (and at "
               "most 4194304 characters) since the one that met an expectation\n"
               "FAILED s.scenario:4: expect --within 0.2 New Roomstatus at room 50 Status 2: not seen within 0.2 s";
        // Had a line over the budget counted as a match, the last expectation
        // would have found the second link start's line.
        const QString longRunOfA = QStringLiteral("RE|RN%1|CS2|").arg(QString(40, u'a'));
        // The run of a's is not at the end of its line, so (a+)+$ tries the ways to divide it and
        // hits the limit on 20 lines. The final record's line ends in a and matches. The report
        // shortens the line to 60 characters: 23 before the room and 37 of its 40 a's.
        QTest::newRow("a pattern over its budget")
            << QByteArray("wait-link\n"
                          "expect --within 3600 --match (a+)+$\n"
                          "expect --within 0.2 Success of Emulator start, please use now desired functions\n")
            << QStringList{"LS|"} + QList<QString>(20, longRunOfA) + QStringList{"LS|", "RE|RN101|CSa|"}
            << "2 passed, 1 failed"
            << "s.scenario:2: the pattern gave up on a line after 1000000 steps; it counts as not matching: "
                + QStringLiteral("New Roomstatus at room %1...\n").arg(QString(37, u'a'))
                + "s.scenario:2: the pattern gave up on 20 lines in all\n"
                  "FAILED s.scenario:3:";
    }

    void floodsFromTheInterface()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, records);
        QFETCH(QString, closingLine);
        QFETCH(QString, errors);
        ScriptBench bench(script);
        QVERIFY(QTest::qWaitFor([&] { return bench.peer.connectTo(bench.port); }, 5000));
        // All records go into one buffer, each between STX (0x02) and ETX (0x03), so the bench
        // receives them as fast as the connection allows.
        QByteArray bytes;
        for (const QString &record : std::as_const(records))
            bytes += '\x02' + record.toLatin1() + '\x03';
        bench.peer.send(bytes);
        // Generous: these take well under a second when each line is looked at once.
        QVERIFY(bench.finished(60'000));
        QCOMPARE(bench.lines().last(), closingLine);
        // A row without an expected text demands that nothing at all was written to standard
        // error.
        QVERIFY2(errors.isEmpty() ? bench.errors().isEmpty() : bench.errors().startsWith(errors),
                 qPrintable(bench.errors()));
        // Every link start was answered.
        QVERIFY(bench.peer.waitForClosed());
        const QStringList received = bench.peer.records();
        // One LA for each LS: count("LS|") counts the list's entries that equal the string, and
        // the closed connection guarantees that no answer is still on its way.
        QCOMPARE(std::count_if(received.begin(), received.end(), [](const QString &r) { return r.startsWith("LA|"); }),
                 records.count("LS|"));
    }

    // A FIFO as the script that nobody writes: the bench waits for it until a
    // signal ends the wait, and nothing has run.
    void scriptThatNeverComesEndsOnASignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void scriptThatNeverComesEndsOnASignal()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("s.fifo");
        // Opening a FIFO for reading blocks while nobody has it open for writing, and nobody does
        // here.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The empty script keeps ScriptBench from adding its own --script, so the FIFO is the one
        // the bench reads.
        ScriptBench bench({}, {"--script", fifo});
        // Before the start processId() is 0, and kill() with 0 would signal the test's own process
        // group.
        QVERIFY(bench.process.waitForStarted());
        // Once the bench takes the signal, it is not killed by it.
        QVERIFY(QTest::qWaitFor([&] { return catchesSignal(bench.process.processId(), signal); }, 5000));
        ::kill(pid_t(bench.process.processId()), signal);
        QVERIFY(bench.finished(5000));
        // The status of a run that could not be done, and not -1: the program ended by itself
        // after the signal instead of being killed.
        QCOMPARE(bench.status(), 2);
        QCOMPARE(bench.errors(),
                 QStringLiteral("Pmsbench: cannot read %1: interrupted before the whole script came\n").arg(fifo));
        // Not even the start lines were written, as these come after the script has been read.
        QCOMPARE(bench.lines(), QStringList{});
    }

    // The text of a line follows the locale: the system's unless --locale or
    // the script's own locale line pins it, and the script's wins, since its
    // expectations are written in it.
    void localePinsTheLines_data()
    {
        // Columns: the locale set through the environment, the options, a line put before the
        // script, and the charge as it must be written.
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<QString>("charge");
        // The same posting in two spellings: TA1250 and DA150614 become 12.5 and 2015/06/14, or
        // 12,5 and 2015.06.14.
        const QString c = QStringLiteral("Charge :12.5 Date: 2015/06/14 09:30:05");
        const QString german = QStringLiteral("Charge :12,5 Date: 2015.06.14 09:30:05");
        QTest::newRow("the system's") << "de_DE.UTF-8" << QStringList{} << QByteArray() << german;
        QTest::newRow("--locale C") << "de_DE.UTF-8" << QStringList{"--locale", "C"} << QByteArray() << c;
        QTest::newRow("--locale de_DE") << "C" << QStringList{"--locale", "de_DE"} << QByteArray() << german;
        QTest::newRow("the script's") << "C" << QStringList{} << QByteArray("locale de_DE\n") << german;
        // Both are given and disagree: the option says German and the script C, and the script's
        // line decides.
        QTest::newRow("the script's over --locale")
            << "de_DE.UTF-8" << QStringList{"--locale", "de_DE"} << QByteArray("locale C\n") << c;
    }

    void localePinsTheLines()
    {
        QFETCH(QString, system);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, firstLine);
        QFETCH(QString, charge);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL goes before LANG and the other LC_ variables, so the locale of the machine
        // running the test has no influence.
        environment.insert("LC_ALL", system);
        const QString line = "New Phone Charge on room 101 " + charge + " Dialed Number :0612345678 Posting No :317";
        // The locale line goes first, as it is refused after a command. The script's text is
        // compared as a whole line, so a wrong decimal sign or date separator fails it.
        ScriptBench bench(firstLine + "wait-link\nexpect --within 5 " + line.toUtf8() + "\n", arguments, {}, 0,
                          environment);
        QVERIFY(bench.openLink());
        bench.peer.sendRecord("PS|PTC|RN101|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|");
        QVERIFY(bench.finished());
        // Prints what the bench wrote on standard error, where the lines it did log show which
        // locale was used.
        QVERIFY2(bench.status() == 0, qPrintable(bench.errors()));
        QVERIFY(bench.lines().contains(line));
    }

    // One test case per expectation, named by its line, read back as XML.
    void junitReport()
    {
        ScriptBench bench("wait-link --within 5\n"
                          "expect --within 0.2 <never & \"ever\">\n"
                          "# the rest is not reached\n"
                          "quit\n"
                          "expect-sent LA|\n",
                          {"--junit", "report.xml"});
        QVERIFY(bench.openLink());
        QVERIFY(bench.finished());
        QCOMPARE(bench.status(), 1);
        QCOMPARE(bench.lines().last(), QString("1 passed, 2 failed"));
        QMap<QString, QString> suite;
        const QList<TestCase> cases = readJUnit(bench.dir.filePath("report.xml"), &suite);
        QCOMPARE(suite.value("name"), QString("s.scenario"));
        QCOMPARE(suite.value("tests"), QString("3"));
        // The failed expectation and the one not reached both count, in agreement with the closing
        // line.
        QCOMPARE(suite.value("failures"), QString("2"));
        QCOMPARE(cases.size(), 3);
        QCOMPARE(cases[0].name, QString("s.scenario:1: wait-link --within 5"));
        // No failure element was found for this case: it passed.
        QCOMPARE(cases[0].failure, QString());
        QCOMPARE(cases[1].name, QString("s.scenario:2: expect --within 0.2 <never & \"ever\">"));
        QCOMPARE(cases[1].failure, QString("not seen within 0.2 s"));
        QCOMPARE(cases[2].name, QString("s.scenario:5: expect-sent LA|"));
        // An expectation not reached carries a failure of its own with this message, and not a
        // skipped element, which readJUnit() would return as "skipped".
        QCOMPARE(cases[2].failure, QString("not reached"));
    }

    // A signal ends a waiting script at once, with its summary.
    void signalEndsTheRunWithItsSummary_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void signalEndsTheRunWithItsSummary()
    {
        QFETCH(int, signal);
        // The first expectation passes at once, the second would wait for an hour, and the third
        // is never tried. The signal therefore meets the script in the middle of a wait.
        ScriptBench bench("expect Request of Emulator start, please wait for success message\n"
                          "expect --within 3600 never\n"
                          "expect never either\n",
                          {"--format", "json", "--junit", "report.xml"});
        // Two lines are logged at the start. Once they are here the program is up and its process
        // number can be used.
        QVERIFY(QTest::qWaitFor([&] { return bench.lines().size() == 2; }, 5000));
        QTest::qWait(200); // the first expectation has been met
        ::kill(pid_t(bench.process.processId()), signal);
        QVERIFY(bench.finished(5000));
        // Failed expectations give 1 also when a signal cut the run short; a process that died
        // from the signal would give -1.
        QCOMPARE(bench.status(), 1);
        // With --format json the closing line is an object too, with the counts as numbers beside
        // the usual text.
        QCOMPARE(bench.lines().last(),
                 QString(R"({"event":"summary","passed":1,"failed":2,"text":"1 passed, 2 failed"})"));
        // The waiting expectation is reported as interrupted, since its time had not run out, and
        // the one behind it as not reached.
        QVERIFY2(bench.errors().contains("FAILED s.scenario:2: expect --within 3600 never: interrupted"),
                 qPrintable(bench.errors()));
        QVERIFY2(bench.errors().endsWith("NOT REACHED s.scenario:3: expect never either\n"),
                 qPrintable(bench.errors()));
        QMap<QString, QString> suite;
        // The report is written although the run was interrupted, with a case for each of the
        // three expectations.
        QCOMPARE(readJUnit(bench.dir.filePath("report.xml"), &suite).size(), 3);
        QCOMPARE(suite.value("failures"), QString("2"));
    }
};

// The processes and sockets need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestScenario)
#include "tst_scenario.moc"
