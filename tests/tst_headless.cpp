#include "benchprocess.h"
#include "serialpeer.h"
#include "testpeer.h"
#include "workedrecords.h"

#include <QDir>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

// The real Pmsbench binary, headless on a free port, with a test peer.
class Bench : public BenchProcess
{
public:
    explicit Bench(const QStringList &extraArguments = {})
    {
        port = freePort();
        start(QStringList{"--headless", "--port", QString::number(port)} + extraArguments);
    }

    // Waits for the start lines, connects the peer and opens the link.
    bool openLink()
    {
        if (!waitForLine("Please start now Corvane"))
            return false;
        const bool ok
            = peer.openLink(port) && waitForLine("Success of Emulator start, please use now desired functions");
        forgetLines();
        return ok;
    }

    TestPeer peer;
    quint16 port = 0;
};

// The real binary with descriptors of the test's choosing as its standard
// input, output and error: a terminal, a pipe nobody reads, a closed pipe.
class Child
{
public:
    Child(const QStringList &arguments, int in, int out, int err, const sigset_t *blocked = nullptr)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A descriptor below 0: closed in the child.
        for (const auto &[from, to] : {std::pair{in, 0}, std::pair{out, 1}, std::pair{err, 2}}) {
            if (from >= 0)
                posix_spawn_file_actions_adddup2(&actions, from, to);
            else
                posix_spawn_file_actions_addclose(&actions, to);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (blocked) {
            posix_spawnattr_setsigmask(&attributes, blocked);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        }
        QList<QByteArray> words{QByteArray(PMSBENCH_BINARY)};
        for (const QString &argument : arguments)
            words.append(argument.toLocal8Bit());
        QList<char *> argv;
        for (QByteArray &word : words)
            argv.append(word.data());
        argv.append(nullptr);
        if (posix_spawn(&pid, PMSBENCH_BINARY, &actions, &attributes, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    ~Child()
    {
        if (running()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }

    bool running() { return pid > 0 && !exited && !(exited = ::waitpid(pid, &status, WNOHANG) == pid); }
    bool waitForExit(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return !running(); }, timeoutMs);
    }
    // Ended by itself with this status, not by a signal.
    bool endedWith(int code) const { return exited && WIFEXITED(status) && WEXITSTATUS(status) == code; }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

struct Pipe
{
    Pipe()
    {
        if (::pipe(fds) != 0)
            qFatal("no pipe");
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end)
    {
        if (fds[end] >= 0)
            ::close(std::exchange(fds[end], -1));
    }
    // What has arrived at the read end, waiting at most briefly for it.
    QByteArray readAll()
    {
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        QByteArray bytes;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }
    int fds[2] = {-1, -1};
};

int devNull(int flags)
{
    const int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0)
        qFatal("no /dev/null");
    return fd;
}

// Connects as soon as the bench listens.
bool connectWhenListening(TestPeer &peer, quint16 port)
{
    return QTest::qWaitFor([&] { return peer.connectTo(port); }, 5000);
}

// The system's text for an error, as the program writes it (in the same locale).
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray roomStatusRecords(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "\x02RE|RN" + QByteArray::number(i) + "|CS2|\x03";
    return bytes;
}

class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void startsAndOpensTheLink()
    {
        Bench bench;
        QVERIFY(bench.waitForLines(2));
        QCOMPARE(
            bench.lines(),
            (QStringList{"Request of Emulator start, please wait for success message", "Please start now Corvane"}));
        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord("LS|DA240315|TI063000|");
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().at(0).startsWith("LA|DA"));
        QVERIFY(bench.waitForLine("Success of Emulator start, please use now desired functions"));
    }

    void reportsBecomeLines_data()
    {
        addWorkedReportRows();
        // A control character from the peer stays inside its line, written as the trace writes it.
        QTest::newRow("line feed in a value") << "RE|RN101\nEnd of communication|CS2|"
                                              << "New Roomstatus at room 101<0x0a>End of communication Status 2";
        QTest::newRow("escape in a value") << "RE|RN1\x1b[2J|CS\r|"
                                           << "New Roomstatus at room 1<0x1b>[2J Status <0x0d>";
        QTest::newRow("C1 control in a value") << QString("RE|RN1") + QChar(0x9b) + "2J|CS2|"
                                               << "New Roomstatus at room 1<0x9b>2J Status 2";
        QTest::newRow("latin-1 letters stay") << QString("RE|RN") + QChar(0xe9) + "|CS2|"
                                              << QString("New Roomstatus at room ") + QChar(0xe9) + " Status 2";
        // Far beyond the room a line's batch reserves ahead: as printable
        // ASCII, as letters that take two bytes each, and as controls that
        // take four or six.
        const QString ascii(60'000, u'x');
        QTest::newRow("a value of 60 KB") << "RE|RN" + ascii + "|CS2|"
                                          << "New Roomstatus at room " + ascii + " Status 2";
        const QString latin(60'000, QChar(0xe9));
        QTest::newRow("a value of 120 KB in UTF-8") << "RE|RN" + latin + "|CS2|"
                                                    << "New Roomstatus at room " + latin + " Status 2";
        QTest::newRow("a value of 60,000 controls")
            << "RE|RN" + QString(30'000, QChar(0x1b)) + QString(30'000, QChar(0x9b)) + "|CS2|"
            << "New Roomstatus at room " + QString("<0x1b>").repeated(30'000) + QString("<0x9b>").repeated(30'000)
                + " Status 2";
    }

    void reportsBecomeLines()
    {
        QFETCH(QString, record);
        QFETCH(QString, line);
        Bench bench;
        QVERIFY(bench.openLink());
        bench.peer.sendRecord(record);
        // The line of a link start after it shows that the record has been handled.
        const QString started = QStringLiteral("Success of Emulator start, please use now desired functions");
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QVERIFY(bench.waitForLine(started));
        const QStringList expected = line.isEmpty() ? QStringList{started} : QStringList{line, started};
        QCOMPARE(bench.lines(), expected);
    }

    void commandsSendAndLog_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("checkin") << QByteArray("checkin 101 \"Test Guest\" \"FR French\" share")
                                 << QStringList{"GI|RN101|GNTest Guest|GLFR|GSY|"} << QStringList{};
        QTest::newRow("checkin, empty room") << QByteArray("checkin \"\" X EA") << QStringList{} << QStringList{};
        QTest::newRow("checkout") << QByteArray("checkout 101") << QStringList{"GO|RN101|GSN|"} << QStringList{};
        QTest::newRow("wakeup") << QByteArray("wakeup 101 240315 063000") << QStringList{"WR|RN101|DA240315|TI063000|"}
                                << QStringList{"New wakeup call on room 101 2024-03-15 06:30"};
        QTest::newRow("wakeup cancel") << QByteArray("wakeup-cancel 102 240315 063000")
                                       << QStringList{"WC|RN102|DA240315|TI063000|"}
                                       << QStringList{"cancel wakeup call on room 102 2024-03-15 06:30"};
        QTest::newRow("bar") << QByteArray("bar 101") << QStringList{"RE|RN101|CS0|"}
                             << QStringList{"Phone barring on room 101"};
        QTest::newRow("unbar") << QByteArray("unbar 101") << QStringList{"RE|RN101|CS3|"}
                               << QStringList{"Phone unbarring on room 101"};
        QTest::newRow("dnd on") << QByteArray("dnd 205 on") << QStringList{"RE|RN205|DNY|"}
                                << QStringList{"Phone DND= True on room 205"};
        QTest::newRow("dnd off") << QByteArray("dnd 205 off") << QStringList{"RE|RN205|DNN|"}
                                 << QStringList{"Phone DND= False on room 205"};
        QTest::newRow("message") << QByteArray("message 101 -7 \"Call home\"")
                                 << QStringList{"XL|RN101|MI-7|MTCall home|"} << QStringList{};
        QTest::newRow("comment and blank") << QByteArray("# nothing\n\n   ") << QStringList{} << QStringList{};
    }

    void commandsSendAndLog()
    {
        QFETCH(QByteArray, command);
        QFETCH(QStringList, records);
        QFETCH(QStringList, lines);
        Bench bench;
        QVERIFY(bench.openLink());
        bench.command(command);
        // The room change behind it marks the end of what the command sent.
        bench.command("roomchange");
        QVERIFY(bench.peer.waitForFrames(records.size() + 1));
        QCOMPARE(bench.peer.records(), records + QStringList{"GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|"});
        QCOMPARE(bench.lines(), lines);
        QCOMPARE(bench.errors(), QString());
    }

    void badCommandsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QByteArray("checkim 101") << "unknown command \"checkim\"";
        QTest::newRow("too few words") << QByteArray("checkin 101") << "usage: checkin ROOM NAME LANG [share]";
        QTest::newRow("not share") << QByteArray("checkout 101 shared") << "usage: checkout ROOM [share]";
        QTest::newRow("bad date") << QByteArray("wakeup 101 241315 063000") << "\"241315\" is not a date YYMMDD";
        QTest::newRow("bad time") << QByteArray("wakeup 101 240315 246000") << "\"246000\" is not a time HHMMSS";
        QTest::newRow("dnd maybe") << QByteArray("dnd 101 maybe") << "usage: dnd ROOM on|off";
        QTest::newRow("message number") << QByteArray("message 101 x hi") << "\"x\" is not a whole number";
        QTest::newRow("open quote") << QByteArray("checkin \"101 a b") << "a double quote is not closed";
    }

    void badCommandsAreRefused()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, error);
        Bench bench;
        QVERIFY(bench.openLink());
        bench.command(command);
        bench.command("roomchange");
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains(error); }));
        QCOMPARE(bench.errors().count(u'\n'), 1);
        QCOMPARE(bench.peer.records(), QStringList{"GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|"});
    }

    void linkEndThenStartAgain()
    {
        Bench bench;
        QVERIFY(bench.openLink());
        bench.peer.sendRecord("LE|");
        QVERIFY(bench.waitForLine("End of communication"));
        QVERIFY(bench.peer.waitForClosed());
        TestPeer refused;
        QVERIFY(!refused.connectTo(bench.port));
        bench.command("start");
        QVERIFY(QTest::qWaitFor([&] { return bench.lines().count("Please start now Corvane") == 1; }));
        TestPeer next;
        QVERIFY(next.connectTo(bench.port));
        next.sendRecord("LS|");
        QVERIFY(next.waitForFrames(1));
    }

    void laterStartErrorKeepsRunning()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any, 0));
        Bench bench;
        QVERIFY(bench.openLink());
        bench.command("start " + QByteArray::number(other.serverPort()));
        QVERIFY(QTest::qWaitFor(
            [&] { return bench.errors().contains("already in use. The link is closed and nothing listens now."); }));
        QVERIFY(bench.peer.waitForClosed());
        TestPeer refused;
        QVERIFY(!refused.connectTo(bench.port));
        bench.command("quit");
        QVERIFY(bench.process.waitForFinished(5000));
        QCOMPARE(bench.process.exitCode(), 0);
    }

    void portInUseAtStartEndsWithStatusTwo()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any, 0));
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY), {"--headless", "--port", QString::number(other.serverPort())});
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains(
            QStringLiteral("port %1 is already in use").arg(other.serverPort()).toUtf8()));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // Several links: what cannot be held is refused before any link listens.
    void badLinksEndWithStatusTwo_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("message");
        QTest::newRow("a name twice") << QStringList{"pbx=P1", "pbx=P2"}
                                      << "--link pbx=P2: the name pbx is taken by another link";
        QTest::newRow("a port twice") << QStringList{"pbx=P1", "vm=P1,standard"}
                                      << "--link vm=P1,standard: port P1 is taken by link pbx";
        QTest::newRow("a port in use") << QStringList{"pbx=P1", "vm=BUSY,standard"}
                                       << "--link vm: port BUSY cannot be listened on";
        QTest::newRow("an unknown code page")
            << QStringList{"pbx=P1,standard,CP999"} << "--link pbx=P1,standard,CP999: unknown encoding \"CP999\"";
        QTest::newRow("a code page the classic mode cannot read")
            << QStringList{"pbx=P1,classic,CP932"} << "--link pbx=P1,classic,CP932: CP932 writes some characters";
        QTest::newRow("no name") << QStringList{"=P1"} << "--link =P1: no name before \"=\"";
        QTest::newRow("no port") << QStringList{"pbx=classic"}
                                 << "--link pbx=classic: the port is a number from 1 to 65535";
        QTest::newRow("a serial device that is not there")
            << QStringList{"pbx=P1", "vm=serial:/dev/no-such-tty,9600,standard"}
            << "--link vm: cannot open the serial device /dev/no-such-tty";
        QTest::newRow("a speed not of the standard")
            << QStringList{"pbx=serial:/dev/null,9601"}
            << "--link pbx=serial:/dev/null,9601: the speed 9601 is none of the standard's";
        QTest::newRow("a line setting that does not read")
            << QStringList{"pbx=serial:/dev/null,9600,9X1"}
            << "--link pbx=serial:/dev/null,9600,9X1: the line setting 9X1 is not data bits 7 or 8";
        QTest::newRow("a device twice") << QStringList{"pbx=serial:/dev/null", "vm=serial:/dev/null,19200"}
                                        << "--link vm=serial:/dev/null,19200: the device /dev/null is taken by link pbx";
    }
    void badLinksEndWithStatusTwo()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, message);
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::Any, 0));
        quint16 free = freePort();
        while (free == busy.serverPort())
            free = freePort();
        const auto ports = [&](QString text) {
            return text.replace("P1", QString::number(free))
                .replace("P2", QString::number(free + 1))
                .replace("BUSY", QString::number(busy.serverPort()));
        };
        QStringList arguments{"--headless"};
        for (const QString &link : links)
            arguments << "--link" << ports(link);
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY), arguments);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.startsWith("Pmsbench: " + ports(message)), qPrintable(errors));
        QCOMPARE(errors.count(u'\n'), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // The one link on a serial line: what cannot be held is refused before
    // anything listens, in one line.
    void badSerialLineEndsWithStatusTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such device") << QStringList{"--serial", "/dev/no-such-tty"}
                                        << "cannot start: cannot open the serial device /dev/no-such-tty";
        QTest::newRow("a speed not of the standard")
            << QStringList{"--serial", "/dev/null,14400"}
            << "--serial /dev/null,14400: the speed 14400 is none of the standard's";
        QTest::newRow("a line setting that does not read")
            << QStringList{"--serial", "/dev/null,9600,8X1"} << "--serial /dev/null,9600,8X1: the line setting 8X1";
        QTest::newRow("more than a line takes") << QStringList{"--serial", "/dev/null,9600,8N1,extra"}
                                                << "--serial /dev/null,9600,8N1,extra: \"extra\" is more";
        QTest::newRow("with --port") << QStringList{"--serial", "/dev/null", "--port", "5010"}
                                     << "--serial holds the link on a serial line in place of --port";
        // A connection is authenticated over TCP only.
        static QTemporaryDir keys;
        QFile key(keys.filePath("pbx.key"));
        QVERIFY(key.open(QIODevice::WriteOnly) && key.write("jC9KnhPQe2Xh8Eo8nSt+WA==\n") > 0);
        key.close();
        QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QTest::newRow("with a key")
            << QStringList{"--link-mode", "standard", "--serial", "/dev/null", "--auth-key-file", key.fileName()}
            << "--auth-key-file authenticates an interface on a TCP link, and a serial line has no such check";
    }
    void badSerialLineEndsWithStatusTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY), QStringList{"--headless"} + arguments);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.startsWith("Pmsbench: " + message), qPrintable(errors));
        QCOMPARE(errors.count(u'\n'), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // The headless bench on a serial line, with a fault on demand from
    // standard input: the posting NAKed once is booked when it comes again.
    void serialLineWithAFaultOnDemand()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY),
                      {"--headless", "--link-mode", "standard", "--serial", peer.deviceName() + ",19200"});
        QByteArray output;
        const auto shown = [&](const QByteArray &text) {
            return QTest::qWaitFor([&] {
                output += process.readAllStandardOutput();
                return output.contains(text);
            });
        };
        QVERIFY(peer.waitForRecords(1));
        QVERIFY(peer.records().first().startsWith(u"LS|"));
        peer.sendRecord(QStringLiteral("LD|IFPB|V#1|"));
        peer.sendRecord(QStringLiteral("LR|RIPS|FLRNPTTAP#|"));
        peer.sendRecord(QStringLiteral("LA|"));
        QVERIFY(shown("Success of Emulator start"));
        process.write("serial nak\n");
        QVERIFY(shown("Link pms: the next 1 record received is answered NAK"));
        peer.clear();
        const QString posting = QDateTime::currentDateTime().toString(
            QStringLiteral("'PS|RN101|PTC|TA150|P#1|DA'yyMMdd'|TI'HHmmss'|'"));
        peer.sendRecord(posting);
        QVERIFY(peer.waitForAnswers(1));
        peer.sendRecord(posting);
        QVERIFY(peer.waitForAnswers(2));
        QCOMPARE(peer.answers(), QStringList({"NAK", "ACK"}));
        QVERIFY2(shown("New Phone Charge on room 101 Charge :1.5"), output.constData());
        QCOMPARE(output.count("New Phone Charge"), 1);
        // The peer answers the bench's LE while the bench ends.
        process.write("quit\n");
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!peer.records().isEmpty());
        QVERIFY(peer.records().last().startsWith(u"LE|"));
    }

    // The classic link on a serial line whose other end goes: the line says
    // it is gone and opens again by itself, so nothing asks for start.
    void serialLineGoneInTheClassicMode()
    {
        auto peer = std::make_unique<SerialPeer>();
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY), {"--headless", "--serial", peer->deviceName()});
        QTest::qWait(300);
        peer->sendRecord(QStringLiteral("LS|"));
        QVERIFY(peer->waitForRecords(1));
        QVERIFY(peer->records().first().startsWith(u"LA|"));
        const QString device = peer->deviceName();
        peer.reset();
        QByteArray output;
        QVERIFY2(QTest::qWaitFor([&] {
            output += process.readAllStandardOutput();
            return output.contains("Serial line " + device.toUtf8() + " gone: ");
        }),
                 output.constData());
        process.write("quit\n");
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(!errors.contains("waits for start"), errors.constData());
    }

    void listenOnOneAddress()
    {
        Bench bench({"--listen", "127.0.0.1"});
        QVERIFY(bench.openLink());
        QTcpSocket overIPv6;
        overIPv6.connectToHost(QHostAddress::LocalHostIPv6, bench.port);
        QVERIFY(!overIPv6.waitForConnected(3000));
    }

    void listenOnNoAddressEndsWithStatusTwo()
    {
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY),
                      {"--headless", "--port", QString::number(freePort()), "--listen", "localhost"});
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("\"localhost\" is not an IPv4 or IPv6 address"));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // A peer that reads nothing: check-ins past the bound of what waits to go
    // out are refused, one line on standard error each.
    void recordsOverTheSendBoundAreTold()
    {
        Bench bench;
        QVERIFY(bench.openLink());
        QTcpSocket &peer = bench.peer.socket();
        peer.disconnect(&peer, &QTcpSocket::readyRead, nullptr, nullptr);
        peer.setReadBufferSize(1);
        const QByteArray name(30000, 'x');
        QByteArray commands;
        for (int i = 0; i < 600; ++i) // 18 MB for a peer that reads nothing
            commands += "checkin 101 " + name + " EA\n";
        bench.process.write(commands);
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("not sent, the peer is not reading"); }, 20000));
        QVERIFY(bench.errors().contains("GI|RN101|GNxxxx"));
    }

    void emptyPortSaysSoOnStandardError()
    {
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY), {"--headless", "--port", ""});
        QVERIFY(
            QTest::qWaitFor([&] { return process.bytesAvailable() > 0 || process.state() == QProcess::NotRunning; }));
        QVERIFY(QTest::qWaitFor(
            [&] { return process.readAllStandardError().contains("Failed to init: no remote port or ip address"); }));
        process.write("quit\n");
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    }

    void endOfInputKeepsServingUntilSignalled_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void endOfInputKeepsServingUntilSignalled()
    {
        QFETCH(int, signal);
        Bench bench;
        bench.process.closeWriteChannel();
        QVERIFY(bench.openLink());
        ::kill(pid_t(bench.process.processId()), signal);
        QVERIFY(bench.process.waitForFinished(5000));
        QCOMPARE(bench.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(bench.process.exitCode(), 0);
    }

    // The window's command on a machine without a display still gives a working bench.
    void withoutDisplayRunsHeadless()
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        process.setProcessEnvironment(environment);
        const quint16 port = freePort();
        process.start(QStringLiteral(PMSBENCH_BINARY), {"--port", QString::number(port)});
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] { return (out += process.readAllStandardOutput()).contains("Please start now Corvane"); }));
        QVERIFY(process.readAllStandardError().contains("no display"));
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        process.write("quit\n");
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    }

    // Lines are written out in batches: none may be left behind when the program ends.
    void linesBeforeQuitAreWritten()
    {
        Bench bench;
        QVERIFY(bench.openLink());
        bench.peer.sendRecord("RE|RN101|CS2|");
        QVERIFY(bench.waitForLine("New Roomstatus at room 101 Status 2"));
        bench.command("bar 101\nunbar 101\nquit");
        QVERIFY(bench.process.waitForFinished(5000));
        QCOMPARE(bench.process.exitCode(), 0);
        QCOMPARE(bench.lines(),
                 (QStringList{"New Roomstatus at room 101 Status 2", "Phone barring on room 101",
                              "Phone unbarring on room 101"}));
    }

    // Standard input and output on one terminal share their flags: the bench
    // must not make the terminal non-blocking, and must write every line whole.
    void terminalGetsEveryLineWhole()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(terminal >= 0);
        termios raw;
        ::tcgetattr(terminal, &raw);
        ::cfmakeraw(&raw); // the lines as written, without CR added
        ::tcsetattr(terminal, TCSANOW, &raw);
        const int flagsBefore = ::fcntl(terminal, F_GETFL);
        Pipe errors;
        const quint16 port = freePort();
        Child child({"--headless", "--port", QString::number(port)}, terminal, terminal, errors.fds[1]);
        QVERIFY(child.pid > 0);

        ::fcntl(master, F_SETFL, O_NONBLOCK); // the test's own side of the terminal
        QByteArray shown;
        const auto shownLines = [&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(master, buffer, sizeof buffer)) > 0)
                shown.append(buffer, n);
            return shown.count('\n');
        };
        TestPeer peer;
        QVERIFY(connectWhenListening(peer, port));
        peer.sendRecord("LS|");
        QVERIFY(peer.waitForFrames(1));
        constexpr int Records = 20000;
        peer.send(roomStatusRecords(Records));
        QVERIFY(QTest::qWaitFor([&] { return shownLines() >= Records + 3; }, 60000));

        QStringList expected{"Request of Emulator start, please wait for success message", "Please start now Corvane",
                             "Success of Emulator start, please use now desired functions"};
        for (int i = 0; i < Records; ++i)
            expected.append(QStringLiteral("New Roomstatus at room %1 Status 2").arg(i));
        QStringList lines = QString::fromUtf8(shown).split(u'\n');
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.size(), expected.size());
        QCOMPARE(lines, expected);
        QCOMPARE(::fcntl(terminal, F_GETFL), flagsBefore);

        QCOMPARE(::write(master, "quit\n", 5), ssize_t(5));
        QVERIFY(child.waitForExit());
        QVERIFY(child.endedWith(0));
        QCOMPARE(::fcntl(terminal, F_GETFL), flagsBefore);
        ::close(terminal);
        ::close(master);
    }

    void unreadOutputKeepsTheLinkGoing_data()
    {
        QTest::addColumn<bool>("trace"); // whether the unread pipe is standard error under --trace
        QTest::newRow("standard output") << false;
        QTest::newRow("standard error under --trace") << true;
    }

    // A reader that has stopped reading holds up neither the link nor the end of the program.
    void unreadOutputKeepsTheLinkGoing()
    {
        QFETCH(bool, trace);
        Pipe unread;
        Pipe errors;
        const int discard = devNull(O_WRONLY);
        const int input = devNull(O_RDONLY);
        const quint16 port = freePort();
        QStringList arguments{"--headless", "--port", QString::number(port)};
        if (trace)
            arguments.append("--trace");
        Child child(arguments, input, trace ? discard : unread.fds[1], trace ? unread.fds[1] : errors.fds[1]);
        TestPeer peer;
        QVERIFY(connectWhenListening(peer, port));
        peer.sendRecord("LS|");
        QVERIFY(peer.waitForFrames(1));
        // Far more lines than a pipe holds, then a link start that wants its answer.
        peer.send(roomStatusRecords(20000));
        peer.sendRecord("LS|");
        QVERIFY(peer.waitForFrames(2, 10000));
        QVERIFY(peer.records().at(1).startsWith("LA|"));

        ::kill(child.pid, SIGTERM);
        QVERIFY(child.waitForExit(3000));
        QVERIFY(child.endedWith(0));
        if (!trace) {
            // What the pipe holds and what was not written make every line:
            // the two of the start, a link start's, the records' and the
            // second link start's.
            const QByteArray message = errors.readAll();
            const QRegularExpression notWritten("^Pmsbench: (\\d+) lines not written to standard output\n$");
            const QRegularExpressionMatch match = notWritten.match(QString::fromUtf8(message));
            QVERIFY2(match.hasMatch(), message.constData());
            const qsizetype inThePipe = unread.readAll().count('\n');
            QCOMPARE(inThePipe + match.captured(1).toLongLong(), 2 + 1 + 20000 + 1);
        }
        ::close(discard);
        ::close(input);
    }

    // Standard output that cannot be written, whenever it shows: status 3,
    // with the lines that were not written counted.
    void outputThatCannotBeWrittenEndsWithStatusThree_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("reader gone before a peer")
            << "gone"
            << "Pmsbench: cannot write standard output (" + reason(EPIPE) + "); 2 lines not written\n";
        QTest::newRow("reader gone after a peer")
            << "gone after a peer"
            << "Pmsbench: cannot write standard output (" + reason(EPIPE) + "); 1 line not written\n";
        // The failure comes after quit, when the event loop has ended.
        QTest::newRow("full disk, then quit")
            << "full"
            << "Pmsbench: cannot write standard output (" + reason(ENOSPC) + "); 2 lines not written\n";
        QTest::newRow("closed") << "closed"
                                << "Pmsbench: cannot write standard output (it is closed); 0 lines not written\n";
    }

    void outputThatCannotBeWrittenEndsWithStatusThree()
    {
        QFETCH(QString, output);
        QFETCH(QString, message);
        Pipe pipe;
        Pipe commands;
        Pipe errors;
        const quint16 port = freePort();
        int out = pipe.fds[1];
        if (output == "gone")
            pipe.closeEnd(0);
        else if (output == "full")
            out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        else if (output == "closed")
            out = -1;
        QVERIFY(output != "full" || out >= 0);
        if (output == "full")
            QCOMPARE(::write(commands.fds[1], "quit\n", 5), ssize_t(5));
        Child child({"--headless", "--port", QString::number(port)}, commands.fds[0], out, errors.fds[1]);
        if (output == "gone after a peer") {
            TestPeer peer;
            QVERIFY(connectWhenListening(peer, port));
            peer.sendRecord("LS|");
            QVERIFY(peer.waitForFrames(1));
            QByteArray shown;
            QVERIFY(QTest::qWaitFor([&] { return (shown += pipe.readAll()).contains("Success of Emulator start"); }));
            pipe.closeEnd(0);
            peer.sendRecord("RE|RN101|CS2|");
            QVERIFY(child.waitForExit());
        }
        QVERIFY(child.waitForExit());
        QVERIFY(child.endedWith(3));
        QCOMPARE(QString::fromUtf8(errors.readAll()), message);
        if (output == "full")
            ::close(out);
    }

    void signalBeforeTheEventLoopEndsCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    // A signal that is already waiting when the program starts (handed over
    // blocked by the launcher) is taken like one that comes later.
    void signalBeforeTheEventLoopEndsCleanly()
    {
        QFETCH(int, signal);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        const int input = devNull(O_RDONLY);
        const int discard = devNull(O_WRONLY);
        Child child({"--headless", "--port", QString::number(freePort())}, input, discard, discard, &blocked);
        QVERIFY(child.pid > 0);
        ::kill(child.pid, signal);
        QVERIFY(child.waitForExit());
        QVERIFY(child.endedWith(0));
        ::close(input);
        ::close(discard);
    }

    void longCommandLineIsRefusedBriefly_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the bound") << 65536 << false;
        QTest::newRow("one byte over") << 65537 << true;
        QTest::newRow("10 MB") << 10 * 1000 * 1000 << true;
    }

    void longCommandLineIsRefusedBriefly()
    {
        QFETCH(int, length);
        QFETCH(bool, refused);
        Bench bench;
        QVERIFY(bench.openLink());
        QByteArray line = "bar 101";
        line += QByteArray(length - line.size(), ' ');
        bench.command(line);
        bench.command("unbar 102");
        QVERIFY(bench.peer.waitForFrames(refused ? 1 : 2, 20000));
        const QStringList expected
            = refused ? QStringList{"RE|RN102|CS3|"} : QStringList{"RE|RN101|CS0|", "RE|RN102|CS3|"};
        QCOMPARE(bench.peer.records(), expected);
        if (refused) {
            QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("is skipped"); }));
            QCOMPARE(bench.errors(), QStringLiteral("a command line is longer than 65536 bytes; it is skipped\n"));
        } else {
            QCOMPARE(bench.errors(), QString());
        }
    }

    // A directory as standard input: every read fails the same way.
    void unreadableInputIsTheEndOfInput()
    {
        QProcess process;
        process.setStandardInputFile(QStringLiteral("/"));
        const quint16 port = freePort();
        process.start(QStringLiteral(PMSBENCH_BINARY), {"--headless", "--port", QString::number(port)});
        QByteArray errors;
        QVERIFY(QTest::qWaitFor(
            [&] { return (errors += process.readAllStandardError()).contains("cannot read standard input"); }));
        QCOMPARE(errors.count('\n'), 1);
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        peer.sendRecord("LS|");
        QVERIFY(peer.waitForFrames(1));
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // Every line of the log goes to the file too, after what the file held,
    // as the text output writes it, whatever format standard output has.
    void logFileTakesEveryLine_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << "text";
        QTest::newRow("json") << "json";
    }

    void logFileTakesEveryLine()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        QFile file(dir.filePath("bench.log"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier line\n");
        file.close();
        Bench bench({"--log-file", file.fileName(), "--format", format});
        QVERIFY(bench.waitForLines(2));
        QVERIFY(bench.peer.openLink(bench.port));
        bench.peer.sendRecord("RE|RN1\x1b[2J|CS2|");
        QVERIFY(bench.waitForLines(4));
        bench.command("bar 101\nquit");
        QVERIFY(bench.exitedWith(0));
        const QStringList logged{"Request of Emulator start, please wait for success message",
                                 "Please start now Corvane",
                                 "Success of Emulator start, please use now desired functions",
                                 "New Roomstatus at room 1<0x1b>[2J Status 2", "Phone barring on room 101"};
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), "an earlier line\n" + logged.join(u'\n') + u'\n');
        if (format == "text")
            QCOMPARE(bench.lines(), logged);
    }

    // A start that is refused changes no file: what a recording, a log or a
    // report held stays, and one that was not there is not made. Each row:
    // the arguments (DIR the test's folder, BUSY a port another program
    // holds), the files in DIR before, each with a line of its own (a
    // script one that runs), and what the refusal says.
    void refusedStartChangesNoFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("message");
        const QStringList busy{"--headless", "--port", "BUSY"};
        QTest::newRow("a recording, the port in use")
            << busy + QStringList{"--record", "DIR/s.jsonl"} << QStringList{"s.jsonl"} << "cannot start";
        QTest::newRow("a new recording, the port in use")
            << busy + QStringList{"--record", "DIR/s.jsonl"} << QStringList{} << "cannot start";
        QTest::newRow("a recording, a script that cannot be read")
            << QStringList{"--script", "DIR/none.txt", "--record", "DIR/s.jsonl"} << QStringList{"s.jsonl"}
            << "none.txt";
        QTest::newRow("a recording, a hotel file refused")
            << QStringList{"--headless",   "--link-mode", "standard",   "--hotel",
                           "DIR/hotel.db", "--record",    "DIR/s.jsonl"}
            << QStringList{"s.jsonl", "hotel.db"} << "is not a hotel file";
        QTest::newRow("a log file, the port in use")
            << busy + QStringList{"--log-file", "DIR/log.txt"} << QStringList{"log.txt"} << "cannot start";
        QTest::newRow("a new log file, the port in use")
            << busy + QStringList{"--log-file", "DIR/log.txt"} << QStringList{} << "cannot start";
        QTest::newRow("a report, the port in use")
            << QStringList{"--script", "DIR/script.txt", "--port", "BUSY", "--junit", "DIR/r.xml"}
            << QStringList{"script.txt", "r.xml"} << "cannot start";
        QTest::newRow("a new report, the port in use")
            << QStringList{"--script", "DIR/script.txt", "--port", "BUSY", "--junit", "DIR/r.xml"}
            << QStringList{"script.txt"} << "cannot start";
    }
    void refusedStartChangesNoFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, existing);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any));
        const auto contentFor = [](const QString &name) {
            return name == "script.txt" ? QByteArray("wait-link\n") : (name + " from before\n").toUtf8();
        };
        for (const QString &name : existing) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contentFor(name)) > 0);
        }
        arguments.replaceInStrings("DIR", dir.path()).replaceInStrings("BUSY", QString::number(other.serverPort()));
        BenchProcess bench;
        bench.start(arguments);
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().contains(message), qPrintable(bench.errors()));
        existing.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), existing);
        for (const QString &name : existing) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), contentFor(name));
        }
    }

    // The files the bench writes hold guests' data: a new one is its owner's
    // alone, one that was there keeps its mode. Each row: the option, and
    // the file's mode before (0 for none) and after.
    void filesAreTheirOwnersAlone_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        for (const char *option : {"--record", "--log-file", "--junit"}) {
            QTest::addRow("%s, a new file", option) << option << 0 << 0600;
            QTest::addRow("%s, a file there before", option) << option << 0644 << 0644;
        }
    }
    void filesAreTheirOwnersAlone()
    {
        QFETCH(QString, option);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("written");
        if (before != 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(::fchmod(file.handle(), mode_t(before)) == 0);
        }
        QStringList arguments{option, path};
        if (option == "--junit") {
            QFile script(dir.filePath("script.txt"));
            QVERIFY(script.open(QIODevice::WriteOnly) && script.write("# nothing to wait for\n") > 0);
            arguments << "--script" << script.fileName();
        }
        Bench bench(arguments);
        if (option != "--junit") {
            QVERIFY(bench.waitForLine("Please start now Corvane"));
            bench.command("quit");
        }
        QVERIFY2(bench.exitedWith(0), qPrintable(bench.errors()));
        struct stat info
        { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), after);
    }

    // In a shared folder such as /tmp, a symbolic link of another user may
    // point at any file of ours: it is not followed, and the bench does not
    // start. Root makes such a link with lchown.
    void linksOfOtherUsersAreNotFollowed_data()
    {
        QTest::addColumn<QString>("option");
        for (const char *option : {"--record", "--log-file", "--junit"})
            QTest::newRow(option) << option;
    }
    void linksOfOtherUsersAreNotFollowed()
    {
        QFETCH(QString, option);
        if (::geteuid() != 0)
            QSKIP("only root can give a link to another user");
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        const QString link = dir.filePath("link");
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("ours\n") == 5);
        }
        QVERIFY(QFile::link(target, link));
        QVERIFY(::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0);
        QStringList arguments{"--headless", option, link};
        if (option == "--junit") {
            QFile script(dir.filePath("script.txt"));
            QVERIFY(script.open(QIODevice::WriteOnly) && script.write("# nothing to wait for\n") > 0);
            arguments << "--script" << script.fileName();
        }
        BenchProcess bench;
        bench.start(arguments);
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().contains(link + ": a symbolic link of another user (uid 65534), which is not followed"),
                 qPrintable(bench.errors()));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("ours\n"));
    }

    // The classic mode says that it waits for start, and it does: nothing
    // listens until then.
    void peerLeavingWithoutLinkEndIsReported()
    {
        Bench bench;
        QVERIFY(bench.openLink());
        bench.peer.close();
        QVERIFY(QTest::qWaitFor([&] {
            return bench.errors()
                == QStringLiteral("the interface closed the connection; the bench waits for start before it listens "
                                  "again\n");
        }));
        QCOMPARE(bench.lines(), QStringList{});
        TestPeer refused;
        QVERIFY(!refused.connectTo(bench.port));
        bench.command("start");
        TestPeer next;
        QVERIFY(connectWhenListening(next, bench.port));
    }

    void traceShowsFrames()
    {
        Bench bench({"--trace"});
        QVERIFY(bench.openLink());
        QVERIFY(QTest::qWaitFor([&] {
            const QString err = bench.errors();
            return err.contains("received <STX>LS|<ETX>") && err.contains("sent <STX>LA|DA");
        }));
    }

    // What the bench throws away is never silent under --trace: the record at
    // a limit with its reason, and bytes outside a frame.
    void traceShowsWhatIsDropped()
    {
        Bench bench({"--trace"});
        QVERIFY(bench.openLink());
        bench.peer.send("noise\x02WR|RN101|DA241315|TI063000|\x03");
        QVERIFY2(QTest::qWaitFor([&] {
                     const QString err = bench.errors();
                     return err.contains("dropped <STX>WR|RN101|DA241315|TI063000|<ETX> - no valid timestamp")
                         && err.contains("dropped bytes outside a frame (5 bytes): noise");
                 }),
                 qPrintable(bench.errors()));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
