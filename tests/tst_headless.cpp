#include "testpeer.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <csignal>

// The real Pmsbench binary, headless, driven as a script would drive it.
class Bench
{
public:
    explicit Bench(const QStringList &extraArguments = {})
    {
        port = freePort();
        process.setProgram(QStringLiteral(PMSBENCH_BINARY));
        process.setArguments(QStringList{"--headless", "--port", QString::number(port)} + extraArguments);
        process.start();
    }

    ~Bench()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    void command(const QByteArray &line) { process.write(line + '\n'); }

    // Standard output's lines, as far as they have arrived.
    QStringList lines()
    {
        m_out += process.readAllStandardOutput();
        QStringList result = QString::fromUtf8(m_out).split(u'\n');
        result.removeLast(); // the unfinished rest
        return result;
    }

    QString errors()
    {
        m_err += process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }

    bool waitForLine(const QString &line, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return lines().contains(line); }, timeoutMs);
    }

    bool waitForLines(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return lines().size() >= count; }, timeoutMs);
    }

    // Waits for the start lines, connects the peer and opens the link.
    bool openLink()
    {
        if (!waitForLine("Please start now Corvane") || !peer.connectTo(port))
            return false;
        peer.sendRecord("LS|");
        const bool ok = peer.waitForFrames(1) && waitForLine("Success of Emulator start, please use now desired functions");
        peer.clearReceived();
        m_out.clear();
        return ok;
    }

    QProcess process;
    TestPeer peer;
    quint16 port = 0;

private:
    QByteArray m_out;
    QByteArray m_err;
};

class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void startsAndOpensTheLink()
    {
        Bench bench;
        QVERIFY(bench.waitForLines(2));
        QCOMPARE(bench.lines(), (QStringList{"Request of Emulator start, please wait for success message",
                                             "Please start now Corvane"}));
        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord("LS|DA240315|TI063000|");
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().at(0).startsWith("LA|DA"));
        QVERIFY(bench.waitForLine("Success of Emulator start, please use now desired functions"));
    }

    void reportsBecomeLines_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("room status") << "RE|RN101|CS2|" << "New Roomstatus at room 101 Status 2";
        QTest::newRow("wakeup request") << "WR|RN101|DA240315|TI063000|"
                                        << "Wake Up Request from Room 101 at 2024/03/15 06:30:00";
        QTest::newRow("wakeup cancel") << "WC|RN101|DA240315|TI063000|"
                                       << "Cancel of Wake Up Request from Room 101 at 2024/03/15 06:30:00";
        QTest::newRow("wakeup answer") << "WA|RN101|DA240315|TI063000|ASOK|"
                                       << "Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00";
        QTest::newRow("phone charge") << "PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|"
                                      << "New Phone Charge on room 204 Charge :12.5 Date: 2015/06/14 09:30:05 "
                                         "Dialed Number :0612345678 Posting No :317";
        QTest::newRow("minibar") << "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|"
                                 << "New Minibar Charge on room 204 Article No: 0012 Amount: 2 "
                                    "Date:2015/06/14 21:15:00 Posting No: 0319";
    }

    void reportsBecomeLines()
    {
        QFETCH(QString, record);
        QFETCH(QString, line);
        Bench bench;
        QVERIFY(bench.openLink());
        bench.peer.sendRecord(record);
        QVERIFY(bench.waitForLines(1));
        QCOMPARE(bench.lines(), QStringList{line});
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
        QTest::newRow("message") << QByteArray("message 101 -7 \"Call home\"") << QStringList{"XL|RN101|MI-7|MTCall home|"}
                                 << QStringList{};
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
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("already in use"); }));
        bench.command("quit");
        QVERIFY(bench.process.waitForFinished(5000));
        QCOMPARE(bench.process.exitCode(), 0);
    }

    void portInUseAtStartEndsWithStatusTwo()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any, 0));
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY),
                      {"--headless", "--port", QString::number(other.serverPort())});
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains(
            QStringLiteral("port %1 is already in use").arg(other.serverPort()).toUtf8()));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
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
        QVERIFY(QTest::qWaitFor([&] { return process.bytesAvailable() > 0 || process.state() == QProcess::NotRunning; }));
        QVERIFY(QTest::qWaitFor([&] {
            return process.readAllStandardError().contains("Failed to init: no remote port or ip address");
        }));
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
        QVERIFY(QTest::qWaitFor([&] { return (out += process.readAllStandardOutput()).contains("Please start now Corvane"); }));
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
        QCOMPARE(bench.lines(), (QStringList{"New Roomstatus at room 101 Status 2", "Phone barring on room 101",
                                             "Phone unbarring on room 101"}));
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
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
