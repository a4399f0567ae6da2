/*
 * Installs the build into a temporary prefix once, before any other slot runs, and checks the
 * result from outside by reading installed files and starting installed programs. One table of
 * expected entries serves both ways: each entry must exist, and no file beyond them may. The
 * manual page is held against the program's own help, command list and exit codes, and against
 * what man and groff make of it. Last, an example project is configured against the prefix, built,
 * started and sent records over a socket. The checks share the prefix and the rendered page, so
 * none of them may change what is installed.
 */
#include "testpeer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// `cmake --install` into a prefix of the test's own, then what a user of the
// install sees: its files, the program, and a program of their own built
// against the CMake package.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot first; when it fails, the remaining test functions are not run, so
    // they can take a filled prefix for granted.
    void initTestCase();
    void layout_data();
    void layout();
    void nothingElse();
    void programRuns();
    void desktopEntry();
    void manualPageCoversOptionsAndCommands();
    void manualPageRendersEveryCharacter();
    void manualPageFitsEightyColumns_data();
    void manualPageFitsEightyColumns();
    void exitStatusesAreInTheManualPage_data();
    void exitStatusesAreInTheManualPage();
    void embedExample();

private:
    // Runs a program to its end; its output (both channels) for the message.
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
             const QString &workingDirectory = {});
    // The path has to be relative: QTemporaryDir::filePath gives an empty string for an absolute
    // one.
    QString installed(const QString &path) const { return m_prefix.filePath(path); }

    // The installed page as man shows it 80 columns wide, its words joined
    // again where man broke them; man's own complaints in `warnings`.
    QString renderedManualPage(QString *warnings = nullptr);

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_prefix;
    // Kept apart from the prefix, so that build products of the example never count as installed
    // files.
    QTemporaryDir m_embedBuild;
    // Text of the last run of man, kept because the exit status test needs the page again for each
    // of its rows.
    QString m_renderedPage;
};

namespace {

// Relative to the prefix, like the other paths in the table. PackageDir is built from it and has
// to stay below it, since constants of one source file are initialized in the order they are
// written.
const QString LibDir = QStringLiteral(PMSBENCH_LIBDIR);
const QString PackageDir = LibDir + QStringLiteral("/cmake/vantrelctl2/");

// One installed file or symbolic link.
struct Entry
{
    // Relative to the prefix and with forward slashes, the form nothingElse() compares with.
    QString path;
    QString linkTarget; // empty for a plain file
};

// A file newly installed needs an entry here or nothingElse() fails; one no longer installed has
// to leave, or its layout() row fails. The library is a chain of links: with version 2.1.0 and
// soversion 2, ".so" points to ".so.2" and that to ".so.2.1.0".
QList<Entry> expectedEntries()
{
    return {
        {"bin/Pmsbench", {}},
        {LibDir + "/libvantrelctl2.so." PMSBENCH_VERSION, {}},
        {LibDir + "/libvantrelctl2.so." PMSBENCH_SOVERSION, "libvantrelctl2.so." PMSBENCH_VERSION},
        {LibDir + "/libvantrelctl2.so", "libvantrelctl2.so." PMSBENCH_SOVERSION},
        {"include/vantrel/vantrel2.h", {}},
        {"include/vantrel/linkerror.h", {}},
        {"include/vantrel/vantrelctl2_export.h", {}},
        {PackageDir + "vantrelctl2Config.cmake", {}},
        {PackageDir + "vantrelctl2ConfigVersion.cmake", {}},
        {PackageDir + "vantrelctl2Targets.cmake", {}},
        {PackageDir + "vantrelctl2Targets-" PMSBENCH_CONFIG ".cmake", {}},
        {"share/applications/pmsbench.desktop", {}},
        {"share/icons/hicolor/scalable/apps/pmsbench.svg", {}},
        {"share/man/man1/Pmsbench.1", {}},
    };
}

// Blank lines are dropped, so index 0 is the first line with text. Text behind the last line break
// counts as a line too.
QStringList lines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

bool TestInstall::run(const QString &program, const QStringList &arguments, QByteArray *output,
                      const QString &workingDirectory)
{
    QProcess process;
    // One channel keeps errors in their place among the other output, which makes the failure
    // message readable.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // Up to four minutes, as this also runs the configuring and building of the example. False as
    // well when the program could not be started.
    const bool finished = process.waitForFinished(240'000);
    const QByteArray out = process.readAll();
    // Handed over on failure too, so the caller can still look at it.
    if (output)
        *output = out;
    // `finished` has to be part of this: a process that never started still reports a normal exit
    // with code 0.
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning().noquote() << program << arguments.join(u' ') << "failed:\n" << out;
    return ok;
}

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // --prefix replaces the prefix the build was configured with, so the test does not touch the
    // real one.
    QVERIFY(run(QStringLiteral(CMAKE_COMMAND),
                {"--install", QStringLiteral(PMSBENCH_BUILD_DIR), "--prefix", m_prefix.path()}));
}

void TestInstall::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("linkTarget");
    for (const Entry &entry : expectedEntries())
        QTest::newRow(qPrintable(entry.path)) << entry.path << entry.linkTarget;
}

void TestInstall::layout()
{
    QFETCH(QString, path);
    QFETCH(QString, linkTarget);
    // exists() follows links, so a link whose target is absent is reported as missing as well.
    const QFileInfo info(installed(path));
    QVERIFY2(info.exists(), qPrintable(path + " is missing"));
    if (linkTarget.isEmpty()) {
        QVERIFY(!info.isSymLink());
        QVERIFY(info.size() > 0);
    } else {
        QVERIFY(info.isSymLink());
        // symLinkTarget() returns an absolute path, so the expected name is first resolved against
        // the directory of the link.
        QCOMPARE(QFile::symLinkTarget(info.filePath()), QFileInfo(info.dir(), linkTarget).filePath());
    }
}

// Static helper libraries, tests and benchmarks stay in the build.
void TestInstall::nothingElse()
{
    QStringList expected;
    for (const Entry &entry : expectedEntries())
        expected.append(entry.path);
    QStringList extra;
    // System brings in links that lead nowhere, Hidden the dot files. Directories are not listed,
    // so an empty one left behind goes unnoticed.
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(m_prefix.path()).relativeFilePath(it.next());
        if (!expected.contains(path))
            extra.append(path);
    }
    QVERIFY2(extra.isEmpty(), qPrintable("installed but not expected: " + extra.join(", ")));
}

// The installed program finds the installed library.
void TestInstall::programRuns()
{
    QByteArray output;
    // The output holds both channels, so a stray warning on the error channel fails the comparison
    // below.
    QVERIFY(run(installed("bin/Pmsbench"), {"--version"}, &output));
    QCOMPARE(output.trimmed(), QByteArray("Pmsbench " PMSBENCH_VERSION));
}

// A menu entry that names a program or icon that is not installed shows nothing.
void TestInstall::desktopEntry()
{
    QFile file(installed("share/applications/pmsbench.desktop"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList entry = lines(file.readAll());
    // value(0) gives an empty string for an empty file, where an index would be out of range.
    QCOMPARE(entry.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(entry.contains("Type=Application"));
    QVERIFY(entry.contains("Exec=Pmsbench"));
    QVERIFY(entry.contains("Icon=pmsbench"));
    QVERIFY(QFileInfo(installed("bin/Pmsbench")).isExecutable());
    QVERIFY(QFileInfo::exists(installed("share/icons/hicolor/scalable/apps/pmsbench.svg")));
}

// Every option --help shows and every headless command has its place in the
// manual page, so that the page keeps up with the program.
void TestInstall::manualPageCoversOptionsAndCommands()
{
    QFile file(installed("share/man/man1/Pmsbench.1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    QVERIFY(page.startsWith(".TH PMSBENCH 1 "));
    QVERIFY(page.contains("Pmsbench " PMSBENCH_VERSION));

    QByteArray help;
    QVERIFY(run(installed("bin/Pmsbench"), {"--help"}, &help));
    // Captures the name without its dashes: "--log-file" gives "log-file".
    static const QRegularExpression option(QStringLiteral("--([a-z-]+)"));
    QStringList options;
    for (const QRegularExpressionMatch &match : option.globalMatch(QString::fromUtf8(help)))
        options.append(match.captured(1));
    // Guards the loop below, which would pass without checking anything if the help text yielded
    // no options.
    QVERIFY(options.contains("headless"));
    for (const QString &name : std::as_const(options)) {
        // The page is searched as roff source, where a dash is written "\-": "log-file" is looked
        // up as "\-\-log\-file".
        const QString roff = "\\-\\-" + QString(name).replace(u'-', QStringLiteral("\\-"));
        QVERIFY2(page.contains(roff), qPrintable("--" + name + " is not in the manual page"));
    }

    // An unknown command makes the headless bench list every command it knows.
    QProcess bench;
    // The port is one that was free just now, so that a bench already running does not get in the
    // way.
    bench.start(installed("bin/Pmsbench"), {"--headless", "--port", QString::number(freePort())});
    // The quit behind the unknown command ends the bench; without it the wait below would run out.
    bench.write("no-such-command\nquit\n");
    QVERIFY(bench.waitForFinished(10'000));
    const QString complaint = QString::fromUtf8(bench.readAllStandardError());
    const qsizetype list = complaint.indexOf("commands: ");
    QVERIFY2(list >= 0, qPrintable(complaint));
    // 10 is the length of "commands: ". Everything behind it is taken as the list, so the bench
    // must write nothing more to its error channel after it.
    const QStringList commands = complaint.mid(list + 10).trimmed().split(", ");
    QVERIFY(commands.contains("checkin"));
    for (QString name : commands) {
        name.replace(u'-', QStringLiteral("\\-"));
        // The name must follow .B or .BI at the start of a line and end at a space or the line's
        // end, so an entry for "checkin" does not pass for a command "check". escape() makes the
        // backslashes put in above match literally.
        QVERIFY2(page.contains(QRegularExpression("^\\.BI? " + QRegularExpression::escape(name) + "( |$)",
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(name + " is not in the manual page"));
    }
}

QString TestInstall::renderedManualPage(QString *warnings)
{
    // The warnings are not kept, so a caller that asks for them gets a fresh run. An empty page is
    // not taken as a result either, and the next call tries again.
    if (!m_renderedPage.isEmpty() && !warnings)
        return m_renderedPage;
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale lets man print characters beyond ASCII, which the pattern below and the check
    // for U+FFFD depend on.
    environment.insert("LC_ALL", "C.UTF-8");
    environment.insert("MANWIDTH", "80");
    // If set by the user, this would leave bold and underline codes in the captured text and break
    // the searches.
    environment.remove("MAN_KEEP_FORMATTING");
    man.setProcessEnvironment(environment);
    man.start("man", {"--warnings=w", "-l", installed("share/man/man1/Pmsbench.1")});
    // QVERIFY returns without a value and cannot be used in a function that returns a string. The
    // failure is logged, and the checks on the text are left to the callers.
    if (!man.waitForFinished(30'000) || man.exitCode() != 0)
        qWarning() << "man failed:" << man.errorString() << man.readAllStandardError();
    if (warnings)
        *warnings = QString::fromUtf8(man.readAllStandardError());
    static const QRegularExpression brokenWord(QStringLiteral("\u2010\\n *"));
    m_renderedPage = QString::fromUtf8(man.readAllStandardOutput()).remove(brokenWord);
    return m_renderedPage;
}

// Every escape of the page names a character that groff has: no warnings,
// and the replacement character shows as itself.
void TestInstall::manualPageRendersEveryCharacter()
{
    QString warnings;
    const QString page = renderedManualPage(&warnings);
    // Checked before the warnings, so that a run of man that gave no page shows up as such.
    QVERIFY2(page.contains("SCENARIO SCRIPTS"), qPrintable(page));
    QCOMPARE(warnings, QString());
    QVERIFY2(page.contains(u"shown as \uFFFD (U+FFFD"), qPrintable(page));
}

// troff fills every line of the page 80 columns wide without a complaint
// (a word too long to fit is "cannot adjust line"), on a terminal that has
// the page's characters and on one that has only ASCII.
void TestInstall::manualPageFitsEightyColumns_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("UTF-8") << "utf8";
    QTest::newRow("ASCII") << "ascii";
    QTest::newRow("Latin-1") << "latin1";
}

void TestInstall::manualPageFitsEightyColumns()
{
    QFETCH(QString, device);
    QProcess groff;
    // -ww turns on all warnings, -z suppresses the formatted page, and -rLL=80n sets the line
    // length, leaving only the complaints to look at.
    groff.start("groff", {"-ww", "-z", "-man", "-T" + device, "-rLL=80n", installed("share/man/man1/Pmsbench.1")});
    QVERIFY2(groff.waitForFinished(30'000), qPrintable(groff.errorString()));
    QCOMPARE(QString::fromUtf8(groff.readAllStandardError()), QString());
    QCOMPARE(groff.exitCode(), 0);
}

// Each way the program ends, tried on the installed program, has its status
// in the page's EXIT STATUS with the case named in that status's entry.
void TestInstall::exitStatusesAreInTheManualPage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("named");
    // Valid in itself, so that the option a row adds is what ends the program. No row ends with
    // status 3; the page only has to have an entry for it.
    const QStringList headless{"--headless", "--port", QString::number(freePort())};
    QTest::newRow("version") << QStringList{"--version"} << 0 << "--version";
    QTest::newRow("unknown option") << QStringList{"--colour"} << 1 << "unknown option";
    QTest::newRow("script unreadable") << QStringList{"--script", "missing.scenario"} << 2 << "--script";
    QTest::newRow("listen") << headless + QStringList{"--listen", "localhost"} << 2 << "--listen";
    QTest::newRow("link mode") << headless + QStringList{"--link-mode", "fancy"} << 2 << "--link-mode";
    QTest::newRow("encoding") << headless + QStringList{"--encoding", "EBCDIC-X"} << 2 << "--encoding";
    QTest::newRow("format") << headless + QStringList{"--format", "xml"} << 2 << "--format";
    QTest::newRow("locale") << headless + QStringList{"--locale", "de_XX"} << 2 << "--locale";
    QTest::newRow("clock tolerance") << headless + QStringList{"--clock-tolerance", "x"} << 2 << "--clock-tolerance";
    QTest::newRow("rules") << QStringList{"--rules"} << 0 << "--rules";
    QTest::newRow("log file") << headless + QStringList{"--log-file", "no/such/folder/log"} << 2 << "--log-file";
    QTest::newRow("junit alone") << headless + QStringList{"--junit", "r.xml"} << 2 << "--junit";
    // 70000 is above 65535, the highest port. The text looked for is the page's wording, since the
    // option's name would not tell this case.
    QTest::newRow("port") << QStringList{"--headless", "--port", "70000"} << 2 << "not a port number";
    QTest::newRow("replay unreadable") << QStringList{"--replay", "missing.jsonl"} << 2 << "--replay";
    QTest::newRow("record unwritable") << headless + QStringList{"--record", "no/such/folder/s.jsonl"} << 2
                                       << "--record";
}

void TestInstall::exitStatusesAreInTheManualPage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, named);
    QProcess bench;
    // The relative names in the rows, such as "missing.scenario", resolve against the prefix,
    // where nothing of that name is installed.
    bench.setWorkingDirectory(m_prefix.path());
    bench.start(installed("bin/Pmsbench"), arguments);
    // Standard input ends at once, so a bench that reads commands does not sit waiting for one.
    bench.closeWriteChannel();
    QVERIFY(bench.waitForFinished(10'000));
    QCOMPARE(bench.exitCode(), status);

    const QString page = renderedManualPage();
    const qsizetype from = page.indexOf("\nEXIT STATUS\n");
    const qsizetype to = page.indexOf("\nENVIRONMENT\n");
    // ENVIRONMENT has to be a section behind EXIT STATUS, as its heading marks where the entries
    // stop.
    QVERIFY(from >= 0 && to > from);
    // The entries start at the page's first indent: "       2      The program ..."
    static const QRegularExpression entryStart(QStringLiteral("^ {7}(\\d) {2,}"), QRegularExpression::MultilineOption);
    QMap<int, QString> entries;
    const QString section = page.mid(from, to - from);
    QList<QRegularExpressionMatch> starts;
    // The starts are collected first, because an entry reaches up to the start of the next one,
    // and the last up to the end of the section.
    for (const QRegularExpressionMatch &match : entryStart.globalMatch(section))
        starts.append(match);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1].capturedStart() : section.size();
        // simplified() turns line breaks and indents into single spaces, so "unknown option" is
        // found even when man wrapped it between the two words.
        entries[starts[i].captured(1).toInt()]
            = section.mid(starts[i].capturedEnd(), end - starts[i].capturedEnd()).simplified();
    }
    // QMap returns its keys in ascending order. A status added to the page or taken from it has to
    // be changed here too.
    QCOMPARE(entries.keys(), (QList<int>{0, 1, 2, 3}));
    QVERIFY2(entries.value(status).contains(named), qPrintable(entries.value(status)));
}

// A program of one's own finds the package, hosts the control from the
// installed library and hears what an interface sends.
void TestInstall::embedExample()
{
    QVERIFY(m_embedBuild.isValid());
    // Generator and compiler are handed on from the main build, so the example is built with the
    // same tools as the library it links. -Werror makes a warning in the example fail the test.
    QStringList configure{"-S",
                          QStringLiteral(EMBED_SOURCE_DIR),
                          "-B",
                          m_embedBuild.path(),
                          "-G",
                          QStringLiteral(CMAKE_GENERATOR),
                          "-DCMAKE_PREFIX_PATH=" + m_prefix.path(),
                          "-DCMAKE_CXX_COMPILER=" CMAKE_CXX_COMPILER,
                          "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror " EMBED_CXX_FLAGS};
    // Passed on only when set; an empty definition would take the place of the program CMake finds
    // by itself.
    if (!QStringLiteral(CMAKE_MAKE_PROGRAM).isEmpty())
        configure.append("-DCMAKE_MAKE_PROGRAM=" CMAKE_MAKE_PROGRAM);
    if (!QStringLiteral(CMAKE_CXX_COMPILER_LAUNCHER).isEmpty())
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=" CMAKE_CXX_COMPILER_LAUNCHER);
    QVERIFY(run(QStringLiteral(CMAKE_COMMAND), configure));
    QVERIFY(run(QStringLiteral(CMAKE_COMMAND), {"--build", m_embedBuild.path()}));

    const quint16 port = freePort();
    QProcess embed;
    embed.start(m_embedBuild.filePath("embed"), {QString::number(port)});
    // A failed QVERIFY returns from the function at once, so the stop hangs on the scope. It is
    // declared after `embed` and therefore runs before that is destroyed.
    const auto stop = qScopeGuard([&] {
        embed.kill();
        embed.waitForFinished(5000);
    });
    // Collects everything read so far, so a line that arrived together with an earlier one is
    // still found by a later wait. Each wait searches from the beginning, so the lines waited for
    // have to differ.
    QByteArray out;
    const auto waitForLine = [&](const QString &line) {
        // qWaitFor keeps the event loop running between tries, which lets the output of the
        // process come in.
        return QTest::qWaitFor(
            [&] {
                out += embed.readAllStandardOutput();
                return lines(out).contains(line);
            },
            10'000);
    };
    // Connecting before the example listens would be refused, so this line has to come first.
    QVERIFY2(waitForLine("listening " + QString::number(port)), out + embed.readAllStandardError());

    TestPeer peer;
    QVERIFY(peer.connectTo(port));
    peer.sendRecord("LS|");
    // The link start is answered before any other record is sent; value(0) below stays valid even
    // for an empty list.
    QVERIFY(peer.waitForFrames(1));
    QVERIFY(peer.records().value(0).startsWith("LA|DA"));
    QVERIFY2(waitForLine("CommunicationStarted"), out);
    peer.sendRecord("RE|RN101|CS2|");
    QVERIFY2(waitForLine("RoomstatusChange 101 2"), out);
    // DA is year, month, day and TI hour, minute, second, two digits each: 240315 and 063000 come
    // out as 2024-03-15T06:30:00.
    peer.sendRecord("WR|RN101|DA240315|TI063000|");
    QVERIFY2(waitForLine("WakeupRequestFromGuest 101 2024-03-15T06:30:00"), out);
    peer.sendRecord("LE|");
    QVERIFY2(waitForLine("EndOfCommunication"), out);
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
