#include "benchprocess.h"
#include "control/hotelstore.h"
#include "standard/cryptogram.h"
#include "testpeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/resource.h>

// The real program, headless, with a test peer that behaves as a standard
// FIAS interface: it waits for the PMS's link start, describes itself, posts
// in its declared field order, asks for a resync, comes back after the bench
// ends the link, and speaks code page 850.
namespace {

// The stay a guest gets without arrival and departure words: the business
// date of the check-in and the day after, as `guests` ends the guest's line.
QString stayFrom(const QDate &arrival)
{
    return " | GA" + arrival.toString("yyMMdd") + " GD" + arrival.addDays(1).toString("yyMMdd");
}

// "ü" in code page 850.
const QByteArray MuellerCp850("M\x81ller");

const QList<QByteArray> Description{
    "LD|IFPBX|V#2.1|",
    "LR|RIGI|FLRNGNGLGSG#|",
    "LR|RIGO|FLRNGSG#|",
    "LR|RIPS|FLDADDDUPTRNTIP#TA|",
    "LR|RIPA|FLASP#RNCTDATI|",
    "LR|RIDR|FLDATI|",
    "LR|RIDS|FLDATI|",
    "LR|RIDE|FLDATI|",
    "LA|",
};

// An interface that also takes the hotel's guest changes, telephones,
// messages and bills.
const QList<QByteArray> HotelDescription{
    "LD|IFVM|V#1.0|",
    "LR|RIGI|FLRNGNGLGSG#|",
    "LR|RIGO|FLRNGSG#|",
    "LR|RIGC|FLRNROG#GNGLGS|",
    "LR|RIRE|FLRNCSDNML|",
    "LR|RIPS|FLDAPTRNTIP#TA|",
    "LR|RIPA|FLASP#RNCTDATI|",
    "LR|RIXL|FLRNG#MIMTDATI|",
    "LR|RIXD|FLRNG#MIDATI|",
    "LR|RIXM|FLRNG#MIDATI|",
    "LR|RIXR|FLRNG#DATI|",
    "LR|RIXT|FLASRNG#MIMTCTDATI|",
    "LR|RIXI|FLRNG#F#DCBIBDFDP#DATI|",
    "LR|RIXB|FLASRNG#BACTDATI|",
    "LA|",
};

// The date and time fields a well-behaved interface puts on its link records: now.
QByteArray now()
{
    return QDateTime::currentDateTime().toString("'DA'yyMMdd'|TI'HHmmss'|'").toLatin1();
}

// A link record as such an interface sends it.
QByteArray stamped(const QByteArray &record)
{
    return record.startsWith("LD") || record.startsWith("LA") ? record + now() : record;
}

QByteArray framed(const QByteArray &record)
{
    return '\x02' + record + '\x03';
}

// Connects to a standard link the bench holds and opens it with the
// description: true once the bench's LS and LA have come.
bool openStandardLink(TestPeer &interface, quint16 port, const QList<QByteArray> &description)
{
    if (!interface.connectTo(port) || !interface.waitForFrames(1))
        return false;
    for (const QByteArray &record : description)
        interface.send(framed(stamped(record)));
    return interface.waitForFrames(2);
}

// A record's bytes without its date and time fields, which change from run to run.
QByteArray undated(const QByteArray &frame)
{
    QList<QByteArray> fields = frame.mid(1, frame.size() - 2).split('|');
    fields.removeIf([](const QByteArray &field) { return field.startsWith("DA") || field.startsWith("TI"); });
    return fields.join('|');
}

// count ports in a row that nobody listens on, below the system's range of
// ports for outgoing connections; 0 when none were found.
quint16 freePortRange(int count)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(12000 - count));
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::Any, quint16(base + i));
        }
        if (free)
            return base;
    }
    return 0;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

// Runs SQL on a database file behind the bench's back.
bool runSql(const QString &path, const QStringList &statements)
{
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
        db.setDatabaseName(path);
        done = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements)
            done = done && query.exec(statement);
    }
    QSqlDatabase::removeDatabase("behind");
    return done;
}

// A hotel file as a bench of today leaves it, with one guest.
bool makeHotelFile(const QString &path)
{
    QString problem;
    auto store = vantrel::HotelStore::open(path, &problem);
    vantrel::standard::Hotel hotel;
    hotel.guests.append({"101", "Quendal", "EA", false, 1, false, {}, {}});
    hotel.lastReservation = 1;
    return store && store->save(hotel);
}

// The AES-128 key of an authenticating interface (the known-answer vector's).
const QByteArray AuthKey = QByteArray::fromBase64("jC9KnhPQe2Xh8Eo8nSt+WA==");

// A file with text and the permissions given, in dir; its path.
QString writtenFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text,
                    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    file.close();
    file.setPermissions(permissions);
    return file.fileName();
}

// An interface that authenticates: it waits for the bench's LS and sends
// its LD with RT and the cryptogram of that LS (made with key), its LRs
// and LA. True once the bench has answered the LA, or (answered false) once
// it has closed the connection instead. stampShift moves the date and time
// the cryptogram holds by so many seconds: another LS's.
bool authenticate(TestPeer &interface, quint16 port, const QByteArray &key, bool answered, int stampShift = 0)
{
    if (!interface.connectTo(port) || !interface.waitForFrames(1))
        return false;
    const QStringList start = QString::fromLatin1(interface.frames().first().mid(1).chopped(1)).split(u'|');
    const auto field
        = [&](const char *id) { return start.filter(QRegularExpression(QString("^") + id)).value(0).mid(2); };
    const QDateTime sent = QDateTime::fromString(field("DA") + field("TI"), "yyMMddHHmmss");
    const QString stamp = sent.addSecs(stampShift).toString("yyMMddHHmmss");
    QByteArray iv(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(iv.data()), 4);
    const QString cryptogram = vantrel::standard::cryptogramOf(key, iv, stamp);
    for (const QByteArray &record :
         QList<QByteArray>{"LD|IFPBX|V#2.1|RT4|CG" + cryptogram.toLatin1() + "|", "LR|RIGI|FLRNGNGLGSG#|", "LA|"})
        interface.send(framed(stamped(record)));
    return answered ? interface.waitForFrames(2) : interface.waitForClosed() && interface.frames().size() == 1;
}

QList<QByteArray> undated(const QList<QByteArray> &frames)
{
    QList<QByteArray> result;
    for (const QByteArray &frame : frames)
        result.append(undated(frame));
    return result;
}

class Program : public BenchProcess
{
public:
    // ownDescriptors: how many descriptors the program may open beyond those
    // it inherits, when limited. The limit is on descriptor numbers: it is
    // set just above the last number that is free once the program runs
    // (a descriptor closed on exec is free).
    explicit Program(const QStringList &arguments, int ownDescriptors = 0)
    {
        if (ownDescriptors > 0) {
            process.setChildProcessModifier([ownDescriptors] {
                int free = 0;
                rlim_t number = 0;
                for (; free < ownDescriptors; ++number) {
                    const int flags = ::fcntl(int(number), F_GETFD);
                    if (flags == -1 || (flags & FD_CLOEXEC))
                        ++free;
                }
                const rlimit limit{number, number};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        start(QStringList{"--headless", "--port", QString::number(port)} + arguments);
    }

    // The interface comes (again): waits for the LS, describes itself, waits for the LA.
    bool interfaceHoldsLink(TestPeer &interface, const QList<QByteArray> &description = Description)
    {
        return waitForLine("Please start now Corvane") && openStandardLink(interface, port, description)
            && interface.frames().first().startsWith("\x02LS|DA") && interface.frames().at(1).startsWith("\x02LA|DA");
    }

    quint16 port = freePort();
};

} // namespace

class TestStandardHeadless : public QObject
{
    Q_OBJECT

private slots:
    // Two standard links and a classic one in one bench: a check-in reaches
    // all three, each in its own dialect and code page; a posting on one
    // standard link lands on the one hotel's folio and comes back in a bill
    // on the other. Each line names its link; "@NAME" sends to one link.
    void severalLinksShareOneHotel()
    {
        const QList<quint16> ports = freePorts(3);
        BenchProcess bench;
        bench.start({"--headless", "--link", QString("pbx=%1,standard,CP850").arg(ports[0]), "--link",
                     QString("vm=%1,standard,UTF-8").arg(ports[1]), "--link", QString("old=%1,classic").arg(ports[2])});
        QVERIFY(bench.waitForLine("[old] Please start now Corvane"));
        TestPeer pbx;
        QVERIFY(pbx.connectTo(ports[0]) && pbx.waitForFrames(1));
        for (const QByteArray &record : Description)
            pbx.send(framed(stamped(record)));
        TestPeer vm;
        QVERIFY(vm.connectTo(ports[1]) && vm.waitForFrames(1));
        for (const QByteArray &record : QList<QByteArray>{"LD|IFVM|V#1.0|", "LR|RIGI|FLRNGNG#|", "LR|RIXR|FLRNG#|",
                                                          "LR|RIXI|FLRNG#BIBD|", "LR|RIXB|FLRNG#BA|", "LA|"})
            vm.send(framed(stamped(record)));
        TestPeer old;
        QVERIFY(old.openLink(ports[2]));
        QVERIFY(pbx.waitForFrames(2) && vm.waitForFrames(2));
        QVERIFY(bench.waitForLine("[vm] Interface VM 1.0 declared: GI, XR, XI, XB"));
        pbx.clearReceived();
        vm.clearReceived();

        bench.command("checkin 101 Müller GE");
        QVERIFY(pbx.waitForFrames(1) && vm.waitForFrames(1) && old.waitForFrames(1));
        QCOMPARE(pbx.frames(), QList<QByteArray>{framed("GI|RN101|GN" + MuellerCp850 + "|GLGE|GSN|G#1|")});
        QCOMPARE(vm.frames(), QList<QByteArray>{framed("GI|RN101|GNM\xc3\xbcller|G#1|")});
        QCOMPARE(old.frames(), QList<QByteArray>{framed("GI|RN101|GNM\xfcller|GLGE|GSN|")});
        pbx.clearReceived();
        vm.clearReceived();
        old.clearReceived();

        pbx.send(framed("PS|DA240315|DD0049301234|DU65|PTC|RN101|TI101700|P#1|TA150|"));
        QVERIFY(pbx.waitForFrames(1));
        QCOMPARE(undated(pbx.frames().first()), QByteArray("PA|ASOK|P#1|RN101|"));
        pbx.clearReceived();
        QVERIFY(QTest::qWaitFor([&] {
            return bench.lines().filter(QRegularExpression("^\\[pbx\\] New Phone Charge on room 101")).size() == 1;
        }));
        vm.send(framed("XR|RN101|" + now()));
        QVERIFY(vm.waitForFrames(2));
        QCOMPARE(vm.frames(),
                 (QList<QByteArray>{framed("XI|RN101|G#1|BI150|BDtelephone|"), framed("XB|RN101|G#1|BA150|")}));
        vm.clearReceived();

        // One link alone, and a link that is not there.
        bench.command("@nobody checkin 102 Bo EA");
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("no link is named \"nobody\"; nothing sent"); }));
        bench.command("@vm checkin 103 Cleo EA");
        QVERIFY(vm.waitForFrames(1));
        QCOMPARE(vm.frames(), QList<QByteArray>{framed("GI|RN103|GNCleo|G#2|")});
        bench.command("@old checkin 104 Dana EA");
        QVERIFY(old.waitForFrames(1));
        QCOMPARE(old.frames(), QList<QByteArray>{framed("GI|RN104|GNDana|GLEA|GSN|")});
        QCOMPARE(undated(pbx.frames()).join(" "), QByteArray());

        // A fault that names its link touches that link alone.
        bench.command("garble ghost");
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("no link is named \"ghost\"; nothing sent"); }));
        bench.command("drop vm");
        QTRY_VERIFY(!vm.isConnected());
        QVERIFY(!undated(vm.frames()).contains("LE|"));
        bench.command("garble pbx");
        QVERIFY(pbx.waitForFrames(1));
        QVERIFY(pbx.isConnected());
        QCOMPARE(old.frames().size(), 1);
        bench.command("quit");
        QVERIFY(bench.process.waitForFinished(5000));
    }

    // A start without a port starts each link of several on its own port,
    // or the one named alone; a start that fails is told and the bench goes on.
    void startOfSeveralLinks_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error"); // empty: none
        QTest::addColumn<bool>("vmListens");
        QTest::newRow("every link") << QByteArray("start") << QString() << true;
        QTest::newRow("one link") << QByteArray("@vm start") << QString() << true;
        QTest::newRow("one link on a port that cannot be")
            << QByteArray("@vm start 99999")
            << "start: vm: port 99999 is out of range (1 to 65535). Each link named is closed and nothing listens on "
               "its port now."
            << false;
    }
    void startOfSeveralLinks()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        QFETCH(bool, vmListens);
        const QList<quint16> ports = freePorts(2);
        const quint16 pbxPort = ports[0], vmPort = ports[1];
        BenchProcess bench;
        bench.start({"--headless", "--link", QString("pbx=%1,standard").arg(pbxPort), "--link",
                     QString("vm=%1,standard").arg(vmPort)});
        QVERIFY(bench.waitForLine("[vm] Please start now Corvane"));
        bench.forgetLines();
        bench.command(line);
        if (error.isEmpty())
            QVERIFY(bench.waitForLine("[vm] Please start now Corvane"));
        else
            QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains(error); }));
        TestPeer pbx;
        QVERIFY(pbx.connectTo(pbxPort) && pbx.waitForFrames(1));
        TestPeer vm;
        QCOMPARE(vm.connectTo(vmPort) && vm.waitForFrames(1), vmListens);
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // --silence-limit watches every standard link of several, without
    // --link-mode: a silent one is warned about under its name and ended.
    void silenceLimitWatchesEachLink()
    {
        const QList<quint16> ports = freePorts(2);
        const quint16 pbxPort = ports[0], oldPort = ports[1];
        BenchProcess bench;
        bench.start({"--headless", "--silence-limit", "1", "--close-silent", "--link",
                     QString("pbx=%1,standard").arg(pbxPort), "--link", QString("old=%1").arg(oldPort)});
        QVERIFY(bench.waitForLine("[pbx] Please start now Corvane"));
        TestPeer pbx;
        QVERIFY(openStandardLink(pbx, pbxPort, Description));
        pbx.clearReceived();
        QVERIFY(pbx.waitForClosed());
        QCOMPARE(undated(pbx.frames()), QList<QByteArray>{"LE|"});
        QVERIFY(bench.waitForLine("[pbx] Interface warning interface-silent: nothing from the interface for 1 s"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // A message read on one link turns the room's lamp out on every link
    // of the hotel, not only on the one that read it.
    void messageReadPutsTheLampOutEverywhere()
    {
        const QList<quint16> ports = freePorts(2);
        const quint16 pbxPort = ports[0], vmPort = ports[1];
        BenchProcess bench;
        bench.start({"--headless", "--link", QString("pbx=%1,standard").arg(pbxPort), "--link",
                     QString("vm=%1,standard").arg(vmPort)});
        QVERIFY(bench.waitForLine("[vm] Please start now Corvane"));
        TestPeer pbx;
        TestPeer vm;
        for (auto [peer, port] : {std::pair{&pbx, pbxPort}, std::pair{&vm, vmPort}}) {
            QVERIFY(openStandardLink(*peer, port, HotelDescription));
        }
        bench.command("checkin 101 Anna EA");
        bench.command("message 101 7 \"Call home\"");
        const QByteArray lampOn = framed("RE|RN101|MLY|");
        QVERIFY(QTest::qWaitFor([&] { return pbx.frames().contains(lampOn) && vm.frames().contains(lampOn); }));
        pbx.clearReceived();
        vm.clearReceived();

        vm.send(framed("XD|RN101|G#1|MI7|" + now()));
        const QByteArray lampOff = framed("RE|RN101|MLN|");
        // The reader has its XD answered, then the lamp as everyone.
        QVERIFY(pbx.waitForFrames(1) && vm.waitForFrames(2));
        QCOMPARE(pbx.frames(), QList<QByteArray>{lampOff});
        QVERIFY(vm.frames().first().startsWith("\x02XD|RN101|G#1|MI7|"));
        QCOMPARE(vm.frames().last(), lampOff);
    }

    // --hotels: each link has a hotel of its own. A check-in given once
    // reaches every hotel; a guest checked in to one hotel alone and a
    // posting on one hotel's link are nowhere else, in the answers to
    // postings and in the bills.
    void manyHotelsKeepTheirOwnGuests()
    {
        const quint16 base = freePortRange(3);
        QVERIFY(base > 0);
        BenchProcess bench;
        bench.start({"--hotels", "3", "--base-port", QString::number(base)});
        QVERIFY2(bench.waitForLine("[hotel3] Please start now Corvane"), qPrintable(bench.errors()));
        TestPeer interfaces[3];
        for (int i = 0; i < 3; ++i) {
            QVERIFY(openStandardLink(interfaces[i], quint16(base + i), HotelDescription));
            interfaces[i].clearReceived();
        }

        bench.command("checkin 101 Ann EA");
        for (TestPeer &interface : interfaces) {
            QVERIFY(interface.waitForFrames(1));
            QCOMPARE(interface.frames(), QList<QByteArray>{framed("GI|RN101|GNAnn|GLEA|GSN|G#1|")});
            interface.clearReceived();
        }
        bench.command("@hotel2 checkin 102 Bo EA");
        QVERIFY(interfaces[1].waitForFrames(1));
        QCOMPARE(interfaces[1].frames(), QList<QByteArray>{framed("GI|RN102|GNBo|GLEA|GSN|G#2|")});
        interfaces[1].clearReceived();

        // Room 102 has a guest in hotel2 only.
        interfaces[0].send(framed("PS|DA240315|PTC|RN102|TI101700|P#1|TA90|"));
        interfaces[1].send(framed("PS|DA240315|PTC|RN102|TI101700|P#1|TA80|"));
        interfaces[0].send(framed("PS|DA240315|PTC|RN101|TI101700|P#2|TA150|"));
        QVERIFY(interfaces[0].waitForFrames(2) && interfaces[1].waitForFrames(1));
        QCOMPARE(undated(interfaces[0].frames()),
                 (QList<QByteArray>{"PA|ASNG|P#1|RN102|CTno guest in room|", "PA|ASOK|P#2|RN101|"}));
        QCOMPARE(undated(interfaces[1].frames()), QList<QByteArray>{"PA|ASOK|P#1|RN102|"});
        for (TestPeer &interface : interfaces)
            interface.clearReceived();

        // The posting to room 101 is on hotel1's bill alone.
        for (TestPeer &interface : interfaces)
            interface.send(framed("XR|RN101|" + now()));
        QVERIFY(interfaces[0].waitForFrames(2) && interfaces[1].waitForFrames(1) && interfaces[2].waitForFrames(1));
        QCOMPARE(undated(interfaces[0].frames()),
                 (QList<QByteArray>{"XI|RN101|G#1|F#1|DC120|BI150|BDdirect charge|FDY|P#2|", "XB|RN101|G#1|BA150|"}));
        QCOMPARE(undated(interfaces[1].frames()), QList<QByteArray>{"XB|RN101|G#1|BA0|"});
        QCOMPARE(undated(interfaces[2].frames()), QList<QByteArray>{"XB|RN101|G#1|BA0|"});
        bench.command("quit");
        QVERIFY(bench.process.waitForFinished(5000));
    }

    // --hotels is refused with one line and status 2 before anything
    // listens: a port in use (BUSY stands for a port the test holds), an
    // option that holds one link or one hotel, and more hotels than the
    // open-file limit allows (fileLimit, set for the program alone).
    void hotelsRefusedAtStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<QString>("message");
        const QStringList three{"--hotels", "3", "--base-port", "20000"};
        QTest::newRow("no base port") << QStringList{"--hotels", "3"} << 0
                                      << "--hotels needs --base-port PORT, the port of hotel1";
        QTest::newRow("base port alone") << QStringList{"--headless", "--base-port", "20000"} << 0
                                         << "--base-port goes with --hotels N";
        QTest::newRow("no hotels") << QStringList{"--hotels", "0", "--base-port", "20000"} << 0
                                   << "--hotels: \"0\" is not a whole number of hotels from 1 to 65535";
        QTest::newRow("hotels not a number") << QStringList{"--hotels", "3x", "--base-port", "20000"} << 0
                                             << "--hotels: \"3x\" is not a whole number of hotels from 1 to 65535";
        QTest::newRow("base port 0") << QStringList{"--hotels", "3", "--base-port", "0"} << 0
                                     << "--base-port: \"0\" is not a port from 1 to 65535";
        QTest::newRow("past the last port")
            << QStringList{"--hotels", "10", "--base-port", "65530"} << 0
            << "--hotels 10 --base-port 65530 would listen up to port 65539, past 65535";
        QTest::newRow("with --link") << three + QStringList{"--link", "pbx=20100"} << 0
                                     << "--hotels holds its own links, each with a hotel of its own: leave out --link";
        QTest::newRow("with --hotel")
            << three + QStringList{"--hotel", "hotel.db"} << 0
            << "--hotels holds its own links, each with a hotel of its own: leave out --hotel";
        QTest::newRow("with --record")
            << three + QStringList{"--record", "session.jsonl"} << 0
            << "--hotels holds its own links, each with a hotel of its own: leave out --record";
        QTest::newRow("with --replay")
            << three + QStringList{"--replay", "session.jsonl"} << 0
            << "--hotels holds its own links, each with a hotel of its own: leave out --replay";
        QTest::newRow("with --port") << three + QStringList{"--port", "5010"} << 0
                                     << "--hotels holds its own links, each with a hotel of its own: leave out --port";
        QTest::newRow("classic mode") << three + QStringList{"--link-mode", "classic"} << 0
                                      << "--hotels holds standard links: leave out --link-mode classic";
        QTest::newRow("port in use") << QStringList{"--hotels", "3", "--base-port", "BUSY"} << 0
                                     << "--hotels: port BUSY of hotel1 cannot be listened on";
        QTest::newRow("open files") << QStringList{"--hotels", "100", "--base-port", "20000"} << 100
                                    << "--hotels 100 needs 264 open files (a listener and a connection for each "
                                       "hotel, and 64 more), but the system allows this process 100 (ulimit -n); "
                                       "at most 18 hotels";
    }
    void hotelsRefusedAtStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, fileLimit);
        QFETCH(QString, message);
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::Any));
        const QString busyPort = QString::number(busy.serverPort());
        arguments.replaceInStrings("BUSY", busyPort);
        message.replace("BUSY", busyPort);
        BenchProcess bench;
        if (fileLimit > 0) {
            bench.process.setChildProcessModifier([fileLimit] {
                const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        bench.start(arguments);
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().startsWith("Pmsbench: " + message), qPrintable(bench.errors()));
        QCOMPARE(bench.errors().count(u'\n'), 1);
        QCOMPARE(bench.lines(), QStringList());
    }

    // The hotel's file is the shared hotel's: a posting that came on the
    // second link is in it, and the next run's links start from it.
    void severalLinksKeepOneHotelFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        const QList<quint16> ports = freePorts(2);
        const quint16 pbxPort = ports[0], vmPort = ports[1];
        const QStringList arguments{"--headless",
                                    "--hotel",
                                    path,
                                    "--link",
                                    QString("pbx=%1,standard").arg(pbxPort),
                                    "--link",
                                    QString("vm=%1,standard").arg(vmPort)};
        {
            BenchProcess bench;
            bench.start(arguments);
            QVERIFY(bench.waitForLine("[vm] Please start now Corvane"));
            TestPeer vm;
            QVERIFY(vm.connectTo(vmPort) && vm.waitForFrames(1));
            vm.send(framed(stamped("LA|")));
            QVERIFY(vm.waitForFrames(2));
            bench.command("checkin 101 Anna EA");
            QVERIFY(vm.waitForFrames(3));
            vm.send(framed("PS|RN101|TA150|DA240315|TI101700|"));
            QVERIFY(QTest::qWaitFor([&] {
                return !bench.lines().filter(QRegularExpression("^\\[vm\\] New Phone Charge on room 101")).isEmpty();
            }));
            bench.command("quit");
            QVERIFY(bench.process.waitForFinished(5000));
            QCOMPARE(bench.process.exitCode(), 0);
        }
        {
            // The file is the bench's alone while it runs.
            QString problem;
            const auto store = vantrel::HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            const vantrel::standard::Hotel hotel = store->load();
            QCOMPARE(hotel.guests.size(), 1);
            QCOMPARE(hotel.guests[0].balance, 150);
        }

        BenchProcess again;
        again.start(arguments);
        QVERIFY2(again.waitForLine("[vm] Please start now Corvane"), qPrintable(again.errors()));
        TestPeer vm;
        QVERIFY(vm.connectTo(vmPort) && vm.waitForFrames(1));
        vm.send(framed(stamped("LA|")));
        QVERIFY(vm.waitForFrames(2));
        vm.clearReceived();
        vm.send(framed("XR|RN101|"));
        QVERIFY(vm.waitForFrames(2));
        QCOMPARE(undated(vm.frames()),
                 (QList<QByteArray>{"XI|RN101|G#1|F#1|DC120|BI150|BDdirect charge|FDY|", "XB|RN101|G#1|BA150|"}));
        again.command("quit");
        QVERIFY(again.process.waitForFinished(5000));
    }

    void aDayWithAStandardInterface()
    {
        Program bench({"--link-mode", "standard", "--encoding", "CP850"});
        // Before the interface is there, the check-in waits.
        bench.command("checkin 101 Müller GE");
        QVERIFY(bench.waitForLine("Waiting for the link: GI|RN101|GNMüller|GLGE|GSN| (1 held)"));
        bench.command("link");
        QVERIFY(bench.waitForLine("The link is not up"));

        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        QVERIFY(interface.waitForFrames(3));
        QCOMPARE(interface.frames().at(2), framed("GI|RN101|GN" + MuellerCp850 + "|GLGE|GSN|G#1|"));
        QVERIFY(bench.waitForLine("Interface PBX 2.1 declared: GI, GO, PS, PA, DR, DS, DE"));
        QVERIFY(bench.waitForLine("Success of Emulator start, please use now desired functions"));
        QVERIFY(bench.waitForLine("The link is up: 1 record held for it leave now"));
        interface.clearReceived();

        bench.command("link");
        QVERIFY(bench.waitForLine("The link is up: Interface PBX 2.1"));
        QVERIFY(bench.waitForLine("GI: RN GN GL GS G#"));

        // A posting in the interface's own field order, answered.
        interface.send(framed("PS|DA240315|DD0049301234|DU65|PTC|RN101|TI101700|P#1|TA150|"));
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames().first()), QByteArray("PA|ASOK|P#1|RN101|"));
        QVERIFY(QTest::qWaitFor([&] { return bench.lines().filter("New Phone Charge on room 101").size() == 1; }));
        interface.clearReceived();

        // Its resync, and the operator's.
        const QList<QByteArray> resync{"DS|", "GI|RN101|GN" + MuellerCp850 + "|GLGE|GSN|G#1|SF|", "DE|"};
        interface.send(framed("DR|" + now()));
        QVERIFY(interface.waitForFrames(3));
        QCOMPARE(undated(interface.frames()), resync);
        interface.clearReceived();
        bench.command("resync");
        QVERIFY(interface.waitForFrames(3));
        QCOMPARE(undated(interface.frames()), resync);
        QVERIFY(QTest::qWaitFor([&] { return bench.lines().filter("Database resync sent: 1 guest").size() == 2; }));
        interface.clearReceived();

        // What the interface did not declare is not sent.
        bench.command("message 101 1 hello");
        QVERIFY(QTest::qWaitFor([&] {
            const QStringList refused = bench.lines().filter("Not sent: XL|RN101|MI1|MThello|DA");
            return refused.size() == 1 && refused.first().endsWith("| - the interface did not declare XL");
        }));

        // It ends the link and comes back: the bench listens again.
        interface.send(framed("LE|" + now()));
        QVERIFY(interface.waitForClosed());
        QVERIFY(bench.waitForLine("End of communication"));
        QVERIFY(bench.waitForLine("The interface has gone; listening again on the same port"));
        TestPeer back;
        QVERIFY(bench.interfaceHoldsLink(back));
        back.clearReceived();

        // Quitting ends the link with LE first, and closes on the answer.
        bench.command("quit");
        QVERIFY(back.waitForFrames(1));
        QCOMPARE(undated(back.frames()), QList<QByteArray>{"LE|"});
        back.send(framed("LE|" + now()));
        QVERIFY(back.waitForClosed());
        QVERIFY(bench.exitedWith(0));
        // A well-behaved interface, judged by every rule.
        QVERIFY2(bench.errors().endsWith("conformance: no warnings\n"), qPrintable(bench.errors()));
        QVERIFY(bench.lines().filter("Interface warning").isEmpty());
    }

    // The bench as a hotel: a guest's postings answered OK, NG, NP and NA as
    // the hotel stands, the operator's answers, and the guest list.
    void theHotelAnswersPostings()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QList<QByteArray> description = Description.mid(0, Description.size() - 1);
        description += {"LR|RINS|FLDATI|", "LR|RINE|FLDATI|", Description.last()};
        QVERIFY(bench.interfaceHoldsLink(interface, description));
        bench.command("checkin 101 Quendal EA");
        QVERIFY(interface.waitForFrames(3));
        interface.clearReceived();

        // Each posting's answer, one at a time.
        int postingNo = 0;
        const auto answerTo = [&](const QByteArray &room) {
            interface.clearReceived();
            interface.send(framed("PS|DA240315|DD0049301234|PTC|RN" + room + "|TI101700|P#"
                                  + QByteArray::number(++postingNo) + "|TA150|"));
            return interface.waitForFrames(1) ? undated(interface.frames().first()) : QByteArray("no answer");
        };
        QCOMPARE(answerTo("101"), "PA|ASOK|P#1|RN101|");
        QCOMPARE(answerTo("102"), "PA|ASNG|P#2|RN102|CTno guest in room|");
        bench.command("nopost 102 on");
        QVERIFY(bench.waitForLine("nopost refused: room 102 has no guest"));
        bench.command("nopost 101 on");
        QVERIFY(bench.waitForLine("No-post for room 101 on: its postings are answered NP"));
        QCOMPARE(answerTo("101"), "PA|ASNP|P#3|RN101|CTguest takes no postings|");
        bench.command("nopost 101 off");
        QVERIFY(bench.waitForLine("No-post for room 101 off"));

        // The night audit: NS, NA to every posting, NE and the next day.
        interface.clearReceived();
        const QDate day = QDate::currentDate();
        bench.command("audit start");
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames().first()), "NS|");
        QVERIFY(bench.waitForLine("Night audit of business date " + day.toString(Qt::ISODate)
                                  + " started: postings are answered NA"));
        QCOMPARE(answerTo("101"), "PA|ASNA|P#4|RN101|CTnight audit running|");
        interface.clearReceived();
        bench.command("audit end");
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames().first()), "NE|");
        const QString nextDay = day.addDays(1).toString(Qt::ISODate);
        QVERIFY(bench.waitForLine("Night audit ended: the business date is " + nextDay));

        // The operator's answers.
        bench.command("answer postings RY 1");
        QVERIFY(bench.waitForLine("The next 1 posting answer carries RY"));
        QCOMPARE(answerTo("101"), "PA|ASRY|P#5|RN101|CTanswer set by the operator|");
        // No sooner than the delay; a busy machine may make it later, never
        // earlier. Answers leave on the bench's second's tick: a delay of 2 s
        // tells a delay from the wait for the next tick.
        bench.command("answer delay 2");
        QVERIFY(bench.waitForLine("Answers leave 2 s late, in order"));
        QElapsedTimer posted;
        posted.start();
        QCOMPARE(answerTo("101"), "PA|ASOK|P#6|RN101|");
        QVERIFY2(posted.elapsed() >= 1950, qPrintable(QString::number(posted.elapsed())));
        bench.command("answer postings XX");
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("\"XX\" is not a posting answer status"); }));
        bench.command("answer normal");
        QVERIFY(bench.waitForLine("Answers are normal again: as the hotel decides, at once"));

        // The hotel as it stands: two postings on the folio.
        bench.command("guests");
        QVERIFY(bench.waitForLine("Hotel on business date " + nextDay
                                  + ", 1 guest: room | name | language | G# | share | no-post | wake-ups | messages | "
                                    "balance | keys | locator | virtual number | data"));
        QVERIFY(bench.waitForLine("101 | Quendal | EA | 1 | no | no | 0 | 0 | 3 | 0 | - | none" + stayFrom(day)));
    }

    // The interface answers the bench's record(s), undated; waits for count of them.
    static QList<QByteArray> next(TestPeer &interface, qsizetype count = 1)
    {
        const bool arrived = interface.waitForFrames(int(count));
        QList<QByteArray> frames = arrived ? undated(interface.frames()) : QList<QByteArray>{"nothing"};
        interface.clearReceived();
        return frames;
    }

    // A guest checked in to 101 on a link that takes the hotel's records.
    static bool hotelWithGuest(Program &bench, TestPeer &interface)
    {
        if (!bench.interfaceHoldsLink(interface, HotelDescription))
            return false;
        bench.command("checkin 101 Quendal EA");
        const bool checkedIn = interface.waitForFrames(3);
        interface.clearReceived();
        return checkedIn;
    }

    void guestChangesMoveTheGuest()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(hotelWithGuest(bench, interface));
        bench.command("roomchange 101 205");
        QCOMPARE(next(interface), QList<QByteArray>{"GC|RN205|GSN|RO101|GSN|G#1|GNQuendal|GLEA|"});
        bench.command("namechange 205 \"Anna Berg\" FR");
        QCOMPARE(next(interface), QList<QByteArray>{"GC|RN205|GNAnna Berg|GLFR|G#1|GSN|"});
        bench.command("roomchange 101 102");
        QVERIFY(bench.waitForLine("roomchange refused: room 101 has no guest"));
        // A room holds one guest who does not share.
        bench.command("checkin 102 Carl EA");
        QCOMPARE(next(interface), QList<QByteArray>{"GI|RN102|GNCarl|GLEA|GSN|G#2|"});
        bench.command("checkin 205 Dora EA");
        QVERIFY(bench.waitForLine(
            "Not sent: GI|RN205|GNDora|GLEA|GSN| - room 205 has a guest; check in with share to add a sharer"));
        bench.command("roomchange 102 205");
        QVERIFY(
            bench.waitForLine("roomchange refused: room 205 has a guest; only a sharer moves in with another guest"));
        bench.command("checkout 102");
        QCOMPARE(next(interface), QList<QByteArray>{"GO|RN102|GSN|G#2|"});
        bench.command("namechange 205");
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("namechange: takes 2 to 3 words, not 1"); }));
        bench.command("guests");
        QVERIFY(bench.waitForLine("205 | Anna Berg | FR | 1 | no | no | 0 | 0 | 0 | 0 | - | none" + stayFrom(QDate::currentDate())));
        // The fixed record still goes as it is, for a guest in 101.
        bench.command("checkin 101 Bo EA");
        QCOMPARE(next(interface), QList<QByteArray>{"GI|RN101|GNBo|GLEA|GSN|G#3|"});
        bench.command("roomchange");
        QCOMPARE(next(interface), QList<QByteArray>{"GC|RN102|GNDr. Quendal|RO101|GSN|G#3|"});
    }

    void equipmentSetsTheTelephone()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface, HotelDescription));
        interface.clearReceived();
        bench.command("equipment 310 cos 2 dnd on lamp off");
        QCOMPARE(next(interface), QList<QByteArray>{"RE|RN310|CS2|DNY|MLN|"});
        QVERIFY(
            bench.waitForLine("Telephone of room 310 set: class of service 2, do-not-disturb on, message lamp off"));
        bench.command("equipment 310 cos 9");
        QVERIFY(QTest::qWaitFor(
            [&] { return bench.errors().contains("equipment: \"9\" is not a class of service 0 to 3"); }));
        bench.command("bar 310");
        QCOMPARE(next(interface), QList<QByteArray>{"RE|RN310|CS0|"});
    }

    // The guest's data from the check-in's words reaches an interface that
    // declared it, changes with guestdata, and `guests` shows it; a bad
    // word sends nothing.
    void guestDataReachesTheInterface()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface, {"LD|IFWIFI|V#1.0|", "LR|RIGI|FLRNG#GNGAGDGVGGGF|",
                                                     "LR|RIGC|FLRNG#GNGAGDGV|", "LA|"}));
        interface.clearReceived();
        bench.command("checkin 101 \"Anna Berg\" EA arrival 270103 departure 270106 vip 2 group G17");
        QCOMPARE(next(interface), QList<QByteArray>{"GI|RN101|GNAnna Berg|GA270103|GD270106|GV2|GGG17|G#1|"});
        bench.command("guestdata 101 departure 270108 first Anna");
        QCOMPARE(next(interface), QList<QByteArray>{"GC|RN101|GD270108|G#1|GNAnna Berg|"});
        bench.command("checkin 102 Bo EA cos 7");
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("checkin: the cos \"7\""); }));
        bench.command("guests");
        QVERIFY(bench.waitForLine("101 | Anna Berg | EA | 1 | no | no | 0 | 0 | 0 | 0 | - | none | GA270103 GD270108 GFAnna GV2 GGG17"));
        QVERIFY(!interface.waitForFrames(1, 200));
    }

    // A message kept and lamped, read and asked for by the interface.
    void messagesWaitWithTheLamp()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(hotelWithGuest(bench, interface));
        bench.command("message 101 7 \"Call the desk\"");
        QCOMPARE(next(interface, 2), (QList<QByteArray>{"XL|RN101|MI7|MTCall the desk|G#1|", "RE|RN101|MLY|"}));
        bench.command("guests");
        QVERIFY(bench.waitForLine("101 | Quendal | EA | 1 | no | no | 0 | 1 | 0 | 0 | - | none" + stayFrom(QDate::currentDate())));
        interface.send(framed("XM|RN101|G#1|MI7|RT0|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XT|RN101|G#1|MI7|MTCall the desk|"});
        interface.send(framed("XM|RN101|G#1|MI9|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XT|ASNM|RN101|G#1|MI9|CTmessage not found|"});
        QVERIFY(bench.waitForLine("Message request for room 101, message 9: NM message not found"));
        interface.send(framed("XD|RN305|MI7|" + now()));
        QVERIFY(bench.waitForLine("Message read for room 305, message 7: NG guest not found"));
        interface.send(framed("XD|RN101|G#1|MI7|" + now()));
        QCOMPARE(next(interface, 2), (QList<QByteArray>{"XD|RN101|G#1|MI7|", "RE|RN101|MLN|"}));
        QVERIFY(bench.waitForLine("Message read for room 101, message 7: OK"));
        bench.command("message-delete 101 7");
        QCOMPARE(next(interface), QList<QByteArray>{"XD|RN101|MI7|G#1|"});
        bench.command("message-delete 101 7");
        QVERIFY(bench.waitForLine("message-delete refused: the guest in room 101 has no message 7"));
        bench.command("message 305 1 hello");
        QVERIFY(bench.waitForLine("message refused: room 305 has no guest"));
    }

    // The bill from the folio, and its answers held back by the operator.
    void billFromTheFolio()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(hotelWithGuest(bench, interface));
        interface.send(framed("PS|DA240315|PTC|RN101|TI101700|P#1|TA150|"));
        QCOMPARE(next(interface), QList<QByteArray>{"PA|ASOK|P#1|RN101|"});
        interface.send(framed("XR|RN101|G#1|" + now()));
        QCOMPARE(next(interface, 2),
                 (QList<QByteArray>{"XI|RN101|G#1|F#1|DC120|BI150|BDdirect charge|FDY|P#1|", "XB|RN101|G#1|BA150|"}));
        interface.send(framed("XR|RN305|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XB|ASNG|RN305|BA0|CTguest not found|"});
        QVERIFY(bench.waitForLine("Bill request for room 305: NG guest not found"));
        // Behind a delayed posting answer, in order.
        bench.command("answer delay 1");
        QVERIFY(bench.waitForLine("Answers leave 1 s late, in order"));
        interface.send(framed("PS|DA240315|PTC|RN101|TI101700|P#2|TA50|"));
        interface.send(framed("XR|RN101|" + now()));
        QCOMPARE(next(interface, 4),
                 (QList<QByteArray>{"PA|ASOK|P#2|RN101|", "XI|RN101|G#1|F#1|DC120|BI150|BDdirect charge|FDY|P#1|",
                                    "XI|RN101|G#1|F#1|DC120|BI50|BDdirect charge|FDY|P#2|", "XB|RN101|G#1|BA200|"}));
    }

    // A point-of-sale: the inquiry by room, the posting of the guest it
    // chose, an inquiry for nobody, a posting no inquiry returned (not
    // answered), one that cannot be read, and the operator's answer.
    void pointOfSaleSession()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface,
                                         {"LD|IFPO|V#1.0|", "LR|RIPR|FLP#WSPMPIRNG#GNTAS1T1D1C#DATI|",
                                          "LR|RIPL|FLP#WSRNG#GN|", "LR|RIPA|FLASP#WSRNG#GNCTDATI|", "LA|"}));
        interface.clearReceived();
        // The outlet takes no guest records: its guests are those its inquiries find.
        bench.command("checkin 214 \"Guest, Ann\" EA");
        bench.command("checkin 214 \"Guest, Ben\" EA share");
        QVERIFY(QTest::qWaitFor([&] {
            return bench.lines().filter("the interface did not declare GI").size() == 2;
        }));
        interface.send(framed("PR|WSPOS8|PMROOM|PI214|" + now() + "P#501|"));
        QCOMPARE(next(interface),
                 QList<QByteArray>{"PL|P#501|WSPOS8|RN214|G#1|GNGuest, Ann|RN214|G#2|GNGuest, Ben|"});
        QVERIFY(bench.waitForLine("Posting inquiry from POS8 for \"214\": 2 guests listed"));
        interface.send(framed("PR|WSPOS8|PMROOM|RN214|G#2|GNGuest, Ben|TA2980|S12000|D1-200|T11180|C#4471|" + now()
                              + "P#502|"));
        QCOMPARE(next(interface), QList<QByteArray>{"PA|P#502|WSPOS8|ASOK|RN214|G#2|GNGuest, Ben|"});
        QVERIFY(bench.waitForLine("Posting request from POS8 for room 214, G# 2, ROOM 29.8: OK"));
        interface.send(framed("PR|WSPOS8|PMROOM|PI999|" + now() + "P#503|"));
        QCOMPARE(next(interface), QList<QByteArray>{"PA|P#503|WSPOS8|ASNG|RN999|CTno guest matches|"});
        // Not answered, as at a PMS: the terminal times out. The log says why.
        interface.send(framed("PR|WSPOS8|PMROOM|RN305|G#7|TA100|DA240315|TI101700|P#504|"));
        QVERIFY(bench.waitForLine("Posting request from POS8 for room 305, G# 7, ROOM 1: ignored no inquiry returned "
                                  "this guest"));
        QVERIFY(bench.waitForLine("Interface warning posting-without-inquiry: no inquiry on this link returned G# 7 "
                                  "in room 305 (PR|WSPOS8|PMROOM|RN305|G#7|TA100|DA240315|TI101700|P#504|)"));
        interface.send(framed("PR|WSPOS8|PMROOM|RN214|G#1|TA12,50|" + now() + "P#505|"));
        QCOMPARE(next(interface), QList<QByteArray>{"PA|P#505|WSPOS8|ASUR|RN214|G#1|CTinvalid amount|"});
        bench.command("answer postings NP 1");
        interface.send(framed("PR|WSPOS8|PMROOM|RN214|G#1|TA500|" + now() + "P#506|"));
        QCOMPARE(next(interface),
                 QList<QByteArray>{"PA|P#506|WSPOS8|ASNP|RN214|G#1|GNGuest, Ann|CTanswer set by the operator|"});
        bench.command("guests");
        QVERIFY(bench.waitForLine("214 | Guest, Ben | EA | 2 | yes | no | 0 | 0 | 29.8 | 0 | - | none" + stayFrom(QDate::currentDate())));
        QVERIFY(bench.waitForLine("214 | Guest, Ann | EA | 1 | no | no | 0 | 0 | 0 | 0 | - | none" + stayFrom(QDate::currentDate())));
    }

    // A TV's remote check-out: the bill, a balance that is not the folio's,
    // remote check-out off, then the check-out and its GO.
    void tvRemoteCheckout()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface,
                                         {"LD|IFVI|V#3.0|", "LR|RIGI|FLRNG#GNGLGS|", "LR|RIGO|FLRNG#GS|",
                                          "LR|RIXR|FLRNG#DATI|", "LR|RIXI|FLRNG#F#DCBIBDFDDATI|",
                                          "LR|RIXB|FLASRNG#BACTDATI|", "LR|RIXC|FLRNG#BAASCTDATI|", "LA|"}));
        interface.clearReceived();
        const QDate today = QDate::currentDate();
        bench.command("checkin 305 Cy EA arrival " + today.addDays(-2).toString("yyMMdd").toLatin1() + " departure "
                      + today.toString("yyMMdd").toLatin1());
        QCOMPARE(next(interface), QList<QByteArray>{"GI|RN305|GNCy|GLEA|GSN|G#1|"});
        interface.send(framed("XR|RN305|G#1|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XB|RN305|G#1|BA0|"});
        interface.send(framed("XC|RN305|G#1|BA100|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XC|RN305|G#1|ASBM|CTbalance is 0.00|"});
        bench.command("remote-checkout off");
        QVERIFY(bench.waitForLine("Remote check-out off: XC is answered NF"));
        interface.send(framed("XC|RN305|G#1|BA0|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XC|RN305|G#1|ASNF|CTremote check-out not enabled|"});
        bench.command("remote-checkout on");
        interface.send(framed("XC|RN305|G#1|BA0|" + now()));
        QCOMPARE(next(interface, 2),
                 (QList<QByteArray>{"XC|RN305|G#1|ASOK|CTcheck-out started|", "GO|RN305|GSN|G#1|"}));
        QVERIFY(bench.waitForLine("Remote check-out of room 305, G# 1, balance 0: OK check-out started"));
        interface.send(framed("XC|RN305|G#1|BA0|" + now()));
        QCOMPARE(next(interface), QList<QByteArray>{"XC|RN305|G#1|ASNG|CTguest not found|"});
    }

    // A Wi-Fi gateway asks by room who stays there, and reads from the PL
    // what it lets the guest log in with: the name and the stay.
    void wifiGatewayInquiry()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface,
                                         {"LD|IFWW|V#2.0|", "LR|RIPR|FLP#WSPMPIMXDATI|", "LR|RIPL|FLP#WSRNG#GNGFGAGD|",
                                          "LR|RIPA|FLASP#WSRNCTDATI|", "LA|"}));
        interface.clearReceived();
        const QByteArray arrival = QDate::currentDate().toString("yyMMdd").toLatin1();
        const QByteArray departure = QDate::currentDate().addDays(3).toString("yyMMdd").toLatin1();
        bench.command("checkin 101 Berg EA first Anna departure " + departure);
        bench.command("checkin 101 Berg EA share first Ole");
        QVERIFY(QTest::qWaitFor([&] {
            return bench.lines().filter("the interface did not declare GI").size() == 2;
        }));
        interface.send(framed("PR|WSAP1|PMROOM|PI101|MX1|" + now() + "P#1|"));
        QCOMPARE(next(interface),
                 QList<QByteArray>{"PL|P#1|WSAP1|RN101|G#1|GNBerg|GA" + arrival + "|GD" + departure + "|GFAnna|"});
        interface.send(framed("PR|WSAP1|PMROOM|PI102|MX1|" + now() + "P#2|"));
        QCOMPARE(next(interface), QList<QByteArray>{"PA|P#2|WSAP1|ASNG|RN102|CTno guest matches|"});
        // An inquiry whose fields do not read is answered, and the link stays up.
        interface.send(framed("PR|WSAP1|PMROOM|PI101|MXtwo|" + now() + "P#3|"));
        QCOMPARE(next(interface), QList<QByteArray>{"PA|P#3|WSAP1|ASUR|RN101|CTMX is not 1 to 9|"});
        interface.send(framed("PR|WSAP1|PMROOM|PI101|" + now() + "P#4|"));
        QCOMPARE(next(interface, 1).first().count("RN101|"), 2);
    }

    void unreadablePostingIsRefusedAndTraced()
    {
        Program bench({"--link-mode", "standard", "--trace"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.clearReceived();
        interface.send(framed("PS|DA240315|RN101|TI101700|P#2|"));
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames().first()), QByteArray("PA|ASUR|P#2|RN101|CTunknown posting kind|"));
        QVERIFY(QTest::qWaitFor([&] {
            return bench.errors().contains(
                "dropped <STX>PS|DA240315|RN101|TI101700|P#2|<ETX> - posting of no known kind");
        }));
        QVERIFY(bench.lines().filter("Charge").isEmpty());

        // An amount that is not digits is not booked as whatever it starts with.
        interface.clearReceived();
        interface.send(framed("PS|DA240315|RN101|TI101700|P#3|TA1e9|"));
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames().first()), QByteArray("PA|ASUR|P#3|RN101|CTinvalid amount|"));
        QVERIFY(QTest::qWaitFor([&] {
            return bench.errors().contains("dropped <STX>PS|DA240315|RN101|TI101700|P#3|TA1e9|<ETX> - TA \"1e9\" is "
                                           "not an amount in hundredths");
        }));
        QVERIFY(bench.lines().filter("Charge").isEmpty());
    }

    // What the bench does not take from the interface gets a line of its own,
    // without --trace: what it was and why.
    void nothingIsDroppedUnseen()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.send(framed("QQ|RN101|"));
        QVERIFY(bench.waitForLine("Not taken: QQ|RN101| - unknown record type"));
        interface.send("noise" + framed("LS|DA240315|TI101700|"));
        QVERIFY(bench.waitForLine("Not taken: bytes outside a frame (5 bytes): noise"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // An interface that declares more than a link may: the log says which
    // declaration was refused and why, the trace says so too, and the link
    // comes up with the rest.
    void overlongDeclarationIsRefused()
    {
        Program bench({"--link-mode", "standard", "--trace"});
        TestPeer interface;
        QVERIFY(bench.waitForLine("Please start now Corvane"));
        QVERIFY(interface.connectTo(bench.port));
        QVERIFY(interface.waitForFrames(1));
        interface.send(framed("LD|IFPBX|V#2.1|"));
        interface.send(framed("LR|RIGI|FL" + QByteArray(2 * 200, 'X') + "|"));
        interface.send(framed("LR|RIPS|FLRNTA|"));
        interface.send(framed("LA|"));
        QVERIFY(interface.waitForFrames(2));
        const QString reason = "200 field identifiers, more than 128 for one record type";
        QVERIFY(bench.waitForLine("Declaration of GI refused: " + reason));
        QVERIFY(bench.waitForLine("Interface PBX 2.1 declared: PS"));
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("declaration of GI refused: " + reason); }));
    }

    void signalEndsTheLinkAndCountsHeldRecords()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        bench.process.terminate();
        QVERIFY(interface.waitForClosed());
        QVERIFY(interface.received().contains("\x02LE|DA"));
        QVERIFY(bench.exitedWith(0));

        Program waiting({"--link-mode", "standard"});
        waiting.command("checkin 101 Quendal EA");
        waiting.command("dnd 101 on");
        QVERIFY(waiting.waitForLine("Waiting for the link: RE|RN101|DNY| (2 held)"));
        waiting.command("quit");
        QVERIFY(waiting.exitedWith(0));
        QVERIFY2(waiting.errors().contains("Pmsbench: 2 records held for the link are lost"),
                 qPrintable(waiting.errors()));
    }

    // The same posting gives the same line in both modes; the classic mode's
    // bytes stay as they were, and the new commands say where they belong.
    void classicModeIsUnchanged()
    {
        Program classic({"--link-mode", "classic"});
        TestPeer peer;
        QVERIFY(classic.waitForLine("Please start now Corvane"));
        QVERIFY(peer.connectTo(classic.port));
        peer.send(framed("LS|"));
        QVERIFY(peer.waitForFrames(1));
        QVERIFY(peer.frames().first().startsWith("\x02LA|DA"));
        classic.command("checkin 101 Müller GE");
        QVERIFY(peer.waitForFrames(2));
        QCOMPARE(peer.frames().at(1), framed("GI|RN101|GNM\xfcller|GLGE|GSN|"));
        peer.send(framed("PS|PTC|RN101|DA240315|TI101700|DD0049301234|DU65|P#1|TA150|"));
        classic.command("resync");
        QVERIFY(classic.waitForLine("resync belongs to the standard link mode (--link-mode standard)"));
        classic.command("link");
        QVERIFY(classic.waitForLine("link belongs to the standard link mode (--link-mode standard)"));
        for (const char *command : {"equipment", "namechange", "message-delete", "roomchange", "remote-checkout"}) {
            const QByteArray name(command);
            classic.command(name
                            + (name == "equipment"           ? " 101 cos 1"
                                   : name == "remote-checkout" ? " off"
                                                               : " 101 102"));
            QVERIFY(
                classic.waitForLine(QString(command) + " belongs to the standard link mode (--link-mode standard)"));
        }
        classic.command("roomchange");
        classic.command("message 101 1 hello");
        QVERIFY(peer.waitForFrames(4));
        QCOMPARE(peer.frames().at(2), framed("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|"));
        QCOMPARE(peer.frames().at(3), framed("XL|RN101|MI1|MThello|"));
        const QStringList charges = classic.lines().filter("New Phone Charge on room 101");
        QCOMPARE(charges.size(), 1);
        QCOMPARE(peer.frames().size(), 4); // no answer to the posting
        classic.command("quit");
        QVERIFY(classic.exitedWith(0));

        Program standard({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(standard.interfaceHoldsLink(interface));
        interface.send(framed("PS|DA240315|DD0049301234|DU65|PTC|RN101|TI101700|P#1|TA150|"));
        QVERIFY(standard.waitForLine(charges.first()));
    }

    // --link is held to the open-file limit as --hotels is: the soft limit
    // goes up to the hard one, and past that the bench does not start, so
    // that no link listens without the means to take its interface. Each
    // row: how many links, the soft and hard limits, and the refusal (empty:
    // the last link takes its interface).
    void linksWithinTheOpenFileLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<QString>("message");
        QTest::newRow("past the hard limit")
            << 100 << 100 << 100
            << "--link, given 100 times, needs 264 open files (a listener and a connection for each link, and 64 "
               "more), but the system allows this process 100 (ulimit -n); at most 18 links";
        QTest::newRow("past the soft limit, within the hard one") << 80 << 64 << 1024 << QString();
    }
    void linksWithinTheOpenFileLimit()
    {
        QFETCH(int, count);
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(QString, message);
        // Of 80 ports found free, one may be taken by another program (a
        // test running beside this one) before the bench listens: then the
        // bench is started again on others.
        for (int attempt = 1;; ++attempt) {
            const QList<quint16> ports = freePorts(count);
            QStringList arguments{"--headless", "--link-mode", "standard"};
            for (int i = 0; i < count; ++i)
                arguments << "--link" << QStringLiteral("l%1=%2").arg(i).arg(ports[i]);
            BenchProcess bench;
            bench.process.setChildProcessModifier([soft, hard] {
                const rlimit limit{rlim_t(soft), rlim_t(hard)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
            bench.start(arguments);
            if (!message.isEmpty()) {
                QVERIFY(bench.exitedWith(2));
                QVERIFY2(bench.errors().contains(message), qPrintable(bench.errors()));
                return;
            }
            TestPeer interface;
            if (!bench.waitForLine(QStringLiteral("[l%1] Please start now Corvane").arg(count - 1))
                || !openStandardLink(interface, ports.last(), Description)) {
                QVERIFY2(attempt < 3 && bench.errors().contains("already in use"), qPrintable(bench.errors()));
                continue;
            }
            bench.command("quit");
            QVERIFY(bench.exitedWith(0));
            return;
        }
    }

    // Connection authentication over a real link: the interface with the
    // key comes up; one whose cryptogram holds another LS gets neither LC nor
    // LA and the link goes off, so that the next connection is closed at once
    // without LS, until "link enable pms" lets the interface in again. The
    // key shows nowhere.
    void authenticatingInterface()
    {
        QTemporaryDir dir;
        const QString keyFile = writtenFile(dir, "pbx.key", "FidCrypt0S|jC9KnhPQe2Xh8Eo8nSt+WA==\n");
        const QString recording = dir.filePath("s.jsonl");
        const QString logFile = dir.filePath("log.txt");
        Program bench({"--link-mode", "standard", "--auth-key-file", keyFile, "--record", recording, "--log-file",
                       logFile, "--trace"});
        QVERIFY2(bench.waitForLine("Please start now Corvane"), qPrintable(bench.errors()));
        {
            TestPeer interface;
            QVERIFY(authenticate(interface, bench.port, AuthKey, true));
            // Its LD asked for the link configuration (RT): the LC comes before the LA.
            QVERIFY(interface.waitForFrames(3));
            QVERIFY(interface.frames().at(1).startsWith("\x02LC|"));
            QVERIFY(interface.frames().at(2).startsWith("\x02LA|DA"));
            QVERIFY(bench.waitForLine("The interface is authentic: its CG holds the date and time of the bench's LS"));
            QVERIFY(bench.waitForLine("Success of Emulator start, please use now desired functions"));
            interface.send(framed(stamped("LE|")));
            QVERIFY(interface.waitForClosed());
        }
        {
            TestPeer impostor;
            QVERIFY(authenticate(impostor, bench.port, AuthKey, false, 1));
            QVERIFY(QTest::qWaitFor([&] {
                return bench.lines()
                           .filter(QRegularExpression("^The interface is not authentic: another date and time: CG "
                                                      "holds \\d{12}, the bench's last LS was \\d{12}; no LC or LA "
                                                      "sent, the link is off until \"link enable\"$"))
                           .size()
                    == 1;
            }));
            QVERIFY(bench.lines()
                        .filter(QRegularExpression("^Interface warning authentication-failed: another date "
                                                   "and time: .* \\(LD\\|.*\\|RT4\\|CGFidCryptAB;"))
                        .size()
                    == 1);
        }
        {
            // Off: closed at once, without LS, however it comes.
            TestPeer next;
            QVERIFY(next.connectTo(bench.port));
            QVERIFY(next.waitForClosed());
            QCOMPARE(next.frames(), QList<QByteArray>{});
            QVERIFY(bench.waitForLine("The link is off: a connection was closed at once, without LS; \"link enable\" "
                                      "lets the interface in again"));
        }
        bench.command("link enable ghost");
        QVERIFY(bench.waitForLine("link refused: no link is named \"ghost\"; the link is pms"));
        bench.command("link enable pms");
        QVERIFY(bench.waitForLine("Link pms enabled: the next connection is taken"));
        {
            TestPeer again;
            QVERIFY(authenticate(again, bench.port, AuthKey, true));
            QVERIFY(bench.waitForLine("The interface is authentic: its CG holds the date and time of the bench's LS"));
            again.send(framed(stamped("LE|")));
            QVERIFY(again.waitForClosed());
        }
        bench.command("link enable");
        QVERIFY(bench.waitForLine("link refused: the link is not off"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        QVERIFY2(bench.errors().contains("conformance: 1 warning: authentication-failed 1"),
                 qPrintable(bench.errors()));
        QVERIFY(contentOf(recording).contains("not authentic: another date and time"));
        const QByteArray everything
            = bench.lines().join(u'\n').toUtf8() + bench.errors().toUtf8() + contentOf(recording) + contentOf(logFile);
        for (const QByteArray &secret : {AuthKey.toBase64(), AuthKey.toHex(), AuthKey})
            QVERIFY(!everything.contains(secret));
    }

    // Several links: --auth-key-file is every standard link's key, and a
    // link's auth=FILE its own. A wrong key turns that link off alone.
    void eachLinkHasItsKey()
    {
        QTemporaryDir dir;
        const QByteArray otherKey = QByteArray::fromHex("1950e956797aa989534174096715dd6f");
        const QString pbxKey = writtenFile(dir, "pbx.key", "FidCrypt0S|" + AuthKey.toBase64());
        const QString vmKey = writtenFile(dir, "vm.key", otherKey.toBase64());
        const QList<quint16> ports = freePorts(2);
        BenchProcess bench;
        bench.start({"--headless", "--auth-key-file", vmKey, "--link",
                     QString("pbx=%1,standard,auth=%2").arg(ports[0]).arg(pbxKey), "--link",
                     QString("vm=%1,standard").arg(ports[1])});
        QVERIFY2(bench.waitForLine("[vm] Please start now Corvane"), qPrintable(bench.errors()));
        TestPeer vm;
        QVERIFY(authenticate(vm, ports[1], otherKey, true));
        TestPeer pbx;
        QVERIFY(authenticate(pbx, ports[0], otherKey, false));
        QVERIFY(bench.waitForLine("[pbx] The interface is not authentic: bad padding: CG was not made with the key set "
                                  "for this link; no LC or LA sent, the link is off until \"link enable\""));
        QVERIFY(bench.lines().contains(
            "[vm] The interface is authentic: its CG holds the date and time of the bench's LS"));
        QVERIFY(vm.isConnected());
        bench.command("link enable pbx");
        QVERIFY(bench.waitForLine("[pbx] Link pbx enabled: the next connection is taken"));
        TestPeer pbxAgain;
        QVERIFY(authenticate(pbxAgain, ports[0], AuthKey, true));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // Without a key, a CG is read and told as not checked; the link comes up.
    void cryptogramWithoutKeyIsNotChecked()
    {
        Program bench({"--link-mode", "standard"});
        QVERIFY(bench.waitForLine("Please start now Corvane"));
        TestPeer interface;
        QVERIFY(authenticate(interface, bench.port, AuthKey, true, 7));
        QVERIFY(
            bench.waitForLine("The interface sent a cryptogram (CG), not checked: no key is set (--auth-key-file)"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    void wrongLinkOptionsEndWithStatus2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("encoding") << QStringList{"--encoding", "CP9999x"} << "--encoding: unknown encoding \"CP9999x\"";
        QTest::newRow("mode") << QStringList{"--link-mode", "fancy"}
                              << "--link-mode: \"fancy\" is neither classic nor standard";
        // The classic mode reads records byte by byte.
        for (const char *codePage : {"CP932", "GB18030", "ISO-2022-JP"})
            QTest::newRow(codePage) << QStringList{"--encoding", codePage}
                                    << QString("--encoding: %1 writes some characters with bytes that read as "
                                               "\"|\", STX, ETX or other ASCII characters")
                                           .arg(codePage);
        QTest::newRow("close-silent without a limit")
            << QStringList{"--link-mode", "standard", "--close-silent"}
            << "--close-silent ends a link silent past --silence-limit: give --silence-limit SECONDS too";
        QTest::newRow("negative silence limit")
            << QStringList{"--link-mode", "standard", "--silence-limit", "-1"}
            << "--silence-limit: \"-1\" is not a whole number of seconds from 0 to 86400";
        QTest::newRow("silence limit in the classic mode")
            << QStringList{"--silence-limit", "30"}
            << "--silence-limit watches a link of the standard link mode: give --link-mode standard too";
        QTest::newRow("rooms backwards") << QStringList{"--link-mode", "standard", "--rooms", "101-120,220-201"}
                                         << "--rooms: \"220-201\" runs backwards";
        QTest::newRow("rooms in the classic mode")
            << QStringList{"--rooms", "101-120"}
            << "--rooms names the rooms of the standard link mode's hotel: give --link-mode standard too";
        QTest::newRow("hotel in the classic mode")
            << QStringList{"--hotel", "hotel.db"}
            << "--hotel keeps the hotel of the standard link mode: give --link-mode standard too";

        // The key file: refused before anything listens, without a word of the key.
        const QString good = writtenFile(m_files, "good.key", "FidCrypt0S|jC9KnhPQe2Xh8Eo8nSt+WA==");
        const QString missing = m_files.filePath("missing.key");
        const QString shared = writtenFile(m_files, "shared.key", "FidCrypt0S|jC9KnhPQe2Xh8Eo8nSt+WA==",
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        const QString open = writtenFile(m_files, "open.key",
                                         "jC9KnhPQe2Xh8Eo8nSt+WA==", QFileDevice::ReadOwner | QFileDevice::ReadOther);
        const QString short15 = writtenFile(m_files, "short.key", "FidCrypt0S|GVDpVnl6qYlTQXQJZxXd");
        const QString text = writtenFile(m_files, "text.key", "my secret key\n");
        const auto standard = [](const QString &file) {
            return QStringList{"--link-mode", "standard", "--auth-key-file", file};
        };
        QTest::newRow("key file missing")
            << standard(missing) << "--auth-key-file: " + missing + ": No such file or directory";
        QTest::newRow("key file a folder")
            << standard(m_files.path()) << "--auth-key-file: " + m_files.path() + " is not a file";
        QTest::newRow("key file readable by its group") << standard(shared)
                                                        << "--auth-key-file: " + shared
                + " can be read by its group or by others (mode 0640); keep the key "
                  "for its owner alone: chmod 600 "
                + shared;
        QTest::newRow("key file readable by others")
            << standard(open) << "--auth-key-file: " + open + " can be read by its group or by others (mode 0404)";
        QTest::newRow("key of 15 bytes") << standard(short15)
                                         << "--auth-key-file: " + short15
                + ": the first line holds no key: the key is 15 bytes, not the 16 of an "
                  "AES-128 key";
        QTest::newRow("key file of no key")
            << standard(text) << "--auth-key-file: " + text + ": the first line holds no key: the key is not Base64";
        QTest::newRow("key in the classic mode")
            << QStringList{"--auth-key-file", good}
            << "--auth-key-file authenticates an interface on a link of the standard link mode: give --link-mode "
               "standard too";
        QTest::newRow("auth= of a classic link")
            << QStringList{"--link", "pbx=5010,classic,auth=" + good}
            << "--link pbx=5010,classic,auth=" + good + ": auth= authenticates a link of the standard mode";
        QTest::newRow("auth= of a serial link")
            << QStringList{"--link", "pbx=serial:/dev/null,standard,auth=" + good}
            << "--link pbx=serial:/dev/null,standard,auth=" + good
                + ": auth= authenticates a link over TCP, not a serial line";
        QTest::newRow("auth= of a missing file")
            << QStringList{"--link", "pbx=5010,standard,auth=" + missing}
            << "--link pbx=5010,standard,auth=" + missing + ": auth=: " + missing + ": No such file or directory";
        QTest::newRow("virtual numbers that are no numbers")
            << QStringList{"--link-mode", "standard", "--did-range", "45a0-4599"}
            << "--did-range: \"45a0-4599\" is no range of numbers FROM-TO, each of 1 to 15 digits, such as 4500-4599";
        QTest::newRow("virtual numbers backwards") << QStringList{"--link-mode", "standard", "--did-range", "4599-4500"}
                                                   << "--did-range: \"4599-4500\" runs backwards";
        QTest::newRow("too many virtual numbers")
            << QStringList{"--link-mode", "standard", "--did-range", "1000-200000"}
            << "--did-range: \"1000-200000\" holds 199001 numbers, more than 100000";
        QTest::newRow("virtual numbers in the classic mode")
            << QStringList{"--did-range", "4500-4599"}
            << "--did-range gives the standard link mode's guests virtual numbers: give --link-mode standard too";
        QTest::newRow("a hotel ID too long for PH")
            << QStringList{"--link-mode", "standard", "--hotel-id", "H123456789012345678901"}
            << "--hotel-id: the hotel ID \"H123456789012345678901\" is longer than 20 characters";
        QTest::newRow("an empty hotel ID")
            << QStringList{"--link-mode", "standard", "--hotel-id", ""} << "--hotel-id: the hotel ID is empty";
        QTest::newRow("an empty payment method")
            << QStringList{"--link-mode", "standard", "--payment-methods", "ROOM,,CASH"}
            << "--payment-methods: a payment method is empty";
        QTest::newRow("four versions") << QStringList{"--link-mode", "standard", "--pms-versions", "1,2,3,4"}
                                       << "--pms-versions: 4 versions, more than the three of an LC (A1, A2, A3)";
        QTest::newRow("a version with a bar")
            << QStringList{"--link-mode", "standard", "--pms-versions", "6|40"}
            << "--pms-versions: a version \"6|40\" holds \"|\", \",\" or a control character";
        QTest::newRow("link configuration in the classic mode")
            << QStringList{"--hotel-id", "H7"}
            << "--hotel-id belongs to the link configuration of the standard link mode: give --link-mode standard too";
    }
    void wrongLinkOptionsEndWithStatus2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Program bench(arguments);
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().contains(message), qPrintable(bench.errors()));
        QVERIFY2(!bench.errors().contains("jC9Kn"), qPrintable(bench.errors()));
    }

    // The hotel's rooms of --rooms and the rooms command: a resync tells of
    // the vacant ones, to an interface that declared neither DR, DS nor DE,
    // which need no LR.
    void resyncTellsOfTheVacantRooms()
    {
        Program bench({"--link-mode", "standard", "--rooms", "101-103"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface,
                                         {"LD|IFPBX|V#2.1|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIGO|FLRNGSG#|", "LA|"}));
        bench.command("checkin 102 Anna EA");
        bench.command("rooms 201,1|2");
        QVERIFY(QTest::qWaitFor([&] {
            return bench.errors().contains(
                "rooms: \"1|2\" holds a \"|\", a blank or a control character; usage: rooms LIST");
        }));
        bench.command("rooms A1");
        QVERIFY(bench.waitForLine("Rooms known to the hotel: A1 (1 room)"));
        QVERIFY(interface.waitForFrames(3));
        interface.clearReceived();
        interface.send(framed("DR|" + now()));
        QVERIFY(interface.waitForFrames(6));
        QCOMPARE(undated(interface.frames()),
                 (QList<QByteArray>{"DS|", "GI|RN102|GNAnna|GLEA|GSN|G#1|SF|", "GO|RNA1|SF|", "GO|RN101|SF|",
                                    "GO|RN103|SF|", "DE|"}));
        QVERIFY(bench.waitForLine("Database resync sent: 1 guest"));
        bench.command("quit");
        QVERIFY(interface.waitForFrames(7));
        interface.send(framed("LE|" + now()));
        QVERIFY(bench.exitedWith(0));
        QVERIFY2(bench.errors().endsWith("conformance: no warnings\n"), qPrintable(bench.errors()));
    }

    // An interface that rebuilds a half-dead link connects again: the new
    // connection takes the place of the old one, which is closed, and the
    // interface may start the link from its side (its LS answered with LS).
    // The bench's own end waits for the interface's LE.
    void aNewConnectionReplacesTheLink()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer first;
        QVERIFY(bench.interfaceHoldsLink(first));
        TestPeer second;
        QVERIFY(second.connectTo(bench.port));
        QVERIFY(first.waitForClosed());
        QVERIFY(bench.waitForLine("A new connection takes the place of the one before it, which is closed"));
        QVERIFY(second.waitForFrames(1));
        second.clearReceived();
        second.send(framed("LS|" + now()));
        QVERIFY(second.waitForFrames(1));
        QCOMPARE(undated(second.frames()), QList<QByteArray>{"LS|"});
        second.clearReceived();
        for (const QByteArray &record : Description)
            second.send(framed(stamped(record)));
        QVERIFY(second.waitForFrames(1));
        QCOMPARE(undated(second.frames()), QList<QByteArray>{"LA|"});
        QVERIFY(bench.waitForLine("Interface PBX 2.1 declared: GI, GO, PS, PA, DR, DS, DE"));
        second.clearReceived();

        // The end waits for the answer: nothing closes before it.
        bench.command("end");
        QVERIFY(second.waitForFrames(1));
        QCOMPARE(undated(second.frames()), QList<QByteArray>{"LE|"});
        bench.command("end");
        QVERIFY(bench.waitForLine("end refused: the link is ending already: its LE waits for the interface's"));
        QVERIFY(!second.waitForClosed(500));
        second.send(framed("LE|" + now()));
        QVERIFY(second.waitForClosed());
        QVERIFY(bench.waitForLine("The interface has gone; listening again on the same port"));
        QCOMPARE(bench.lines().filter("The interface has gone").size(), 1); // not for the connection replaced
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        QVERIFY2(bench.errors().endsWith("conformance: no warnings\n"), qPrintable(bench.errors()));
    }

    // An end the interface leaves unanswered closes after 2 s, with the warning.
    void anUnansweredEndIsNamed()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        bench.command("end");
        QVERIFY(interface.waitForClosed(4000));
        QVERIFY(bench.waitForLine("Interface warning link-end-unanswered: no LE within 2 s of the bench's LE"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        QVERIFY2(bench.errors().endsWith("conformance: 1 warning: link-end-unanswered 1\n"),
                 qPrintable(bench.errors()));
    }

    // The faults on demand as the interface sees them; a link the bench does
    // not have gets one line and nothing is sent.
    void faultsOnDemand()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.clearReceived();

        bench.command("drop pbx");
        QVERIFY(bench.waitForLine("drop refused: no link is named \"pbx\"; the link is pms"));
        bench.command("answer delay pbx 5");
        QVERIFY(bench.waitForLine("answer refused: no link is named \"pbx\"; the link is pms"));
        bench.command("answer delay pms 0");
        QVERIFY(bench.waitForLine("Answers leave at once"));
        bench.command("garble pms");
        QVERIFY(bench.waitForLine("Link pms: sent a frame that is no valid record: ZZ|RN101|"));
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(interface.frames(), QList<QByteArray>{framed("ZZ|RN101|")}); // and nothing before it
        interface.clearReceived();

        bench.command("stall 1");
        bench.command("checkin 101 Anna EA");
        QVERIFY(bench.waitForLine("Link pms: stalled for 1 s: nothing is read or sent"));
        QVERIFY(bench.waitForLine("The stall is over: 1 record leaves now"));
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(interface.frames(), QList<QByteArray>{framed("GI|RN101|GNAnna|GLEA|GSN|G#1|")});
        interface.clearReceived();

        bench.command("drop");
        QVERIFY(bench.waitForLine("Link pms: connection dropped without LE"));
        QVERIFY(interface.waitForClosed());
        QCOMPARE(interface.frames(), QList<QByteArray>{});
        QVERIFY(bench.waitForLine("The interface has gone; listening again on the same port"));

        TestPeer next;
        QVERIFY(bench.interfaceHoldsLink(next));
        next.clearReceived();
        bench.command("end pms");
        QVERIFY(bench.waitForLine("Link pms: LE sent, connection closed"));
        QVERIFY(next.waitForFrames(1));
        QCOMPARE(undated(next.frames()), QList<QByteArray>{"LE|"});
        next.send(framed("LE|" + now()));
        QVERIFY(next.waitForClosed());
        bench.command("end");
        QVERIFY(bench.waitForLine("end refused: no interface is connected"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        // The bench's faults are not the interface's.
        QVERIFY2(bench.errors().endsWith("conformance: no warnings\n"), qPrintable(bench.errors()));
    }

    // A silent interface is warned about and, with --close-silent, sent LE;
    // the rule counts like any other and fails a strict run.
    void silentInterfaceIsEnded()
    {
        Program bench({"--link-mode", "standard", "--silence-limit", "1", "--close-silent", "--strict"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.clearReceived();
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames()), QList<QByteArray>{"LE|"});
        interface.send(framed("LE|" + now())); // silent, but it answers
        QVERIFY(interface.waitForClosed());
        QVERIFY(bench.waitForLine("Interface warning interface-silent: nothing from the interface for 1 s"));
        QVERIFY(bench.waitForLine("The interface has gone; listening again on the same port"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(1));
        QVERIFY2(bench.errors().contains("conformance: 1 warning: interface-silent 1"), qPrintable(bench.errors()));
    }

    // The silence limit and its close hold for every link of several: here
    // the second of two hotels.
    void silentInterfaceIsEndedOnAnyHotel()
    {
        const quint16 base = freePortRange(2);
        QVERIFY(base > 0);
        BenchProcess bench;
        bench.start({"--hotels", "2", "--base-port", QString::number(base), "--silence-limit", "1", "--close-silent",
                     "--strict"});
        QVERIFY2(bench.waitForLine("[hotel2] Please start now Corvane"), qPrintable(bench.errors()));
        TestPeer interface;
        QVERIFY(openStandardLink(interface, quint16(base + 1), Description));
        interface.clearReceived();
        QVERIFY(interface.waitForFrames(1));
        QCOMPARE(undated(interface.frames()), QList<QByteArray>{"LE|"});
        interface.send(framed("LE|" + now())); // silent, but it answers
        QVERIFY(interface.waitForClosed());
        QVERIFY(bench.waitForLine("[hotel2] Interface warning interface-silent: nothing from the interface for 1 s"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(1));
        QVERIFY2(bench.errors().contains("[hotel2] conformance: 1 warning: interface-silent 1"),
                 qPrintable(bench.errors()));
    }

    // Guests, their folios and no-post flags, wake-ups, the business date and
    // the G# count outlive the bench in the hotel's file; what the commands
    // cannot make (messages, room equipment) is kept through a run as well.
    void hotelOutlivesARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        const QString nextDay = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        {
            Program bench({"--link-mode", "standard", "--hotel", path});
            TestPeer interface;
            QList<QByteArray> description = Description.mid(0, Description.size() - 1);
            description << "LR|RIWR|FLRNDATI|"
                        << "LR|RIKR|FLWSKCRNKTG#|"
                        << "LR|RIKA|FLWSKCASCT|"
                        << "LA|";
            QVERIFY(bench.interfaceHoldsLink(interface, description));
            bench.command("checkin 101 Quendal EA");
            bench.command("checkin 102 Vey IT");
            bench.command("wakeup 101 240316 070000");
            bench.command("nopost 102 on");
            QVERIFY(bench.waitForLine("No-post for room 102 on: its postings are answered NP"));
            interface.clearReceived();
            interface.send(framed("PS|DA240315|DD0049301234|PTC|RN101|TI101700|P#1|TA150|"));
            interface.send(framed("PS|DA240315|DD0049301234|PTC|RN101|TI101800|P#2|TA275|"));
            QVERIFY(interface.waitForFrames(2));
            bench.command("audit start");
            bench.command("audit end");
            QVERIFY(bench.waitForLine("Night audit ended: the business date is " + nextDay));
            // A key the encoder made, and a locator.
            interface.clearReceived();
            bench.command("key new 101");
            QVERIFY(interface.waitForFrames(1));
            interface.send(framed("KA|WSFD1|KC1|ASOK|CTkey encoded|"));
            QVERIFY(bench.waitForLine(
                "Key answer from encoder 1, station FD1, to KR N for room 101, G# 1: OK (done) key encoded"));
            bench.command("locator 102 Spa until 2359");
            QVERIFY(bench.waitForLine("Locator set by the operator for room 102: Spa until 23:59"));
            bench.command("quit");
            QVERIFY(bench.exitedWith(0));
        }
        // A message and the room's equipment, as a bench that keeps them would.
        {
            QString problem;
            auto store = vantrel::HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            vantrel::standard::Hotel hotel = store->load();
            QCOMPARE(hotel.guests.size(), 2);
            hotel.guests[0].messages.append({1, "Call the desk", QDateTime(QDate(2024, 3, 15), QTime(9, 0), Qt::UTC)});
            hotel.lastMessage = 1;
            hotel.equipment.insert("101", {2, false, true});
            QVERIFY(store->save(hotel));
        }

        Program again({"--link-mode", "standard", "--hotel", path});
        TestPeer back;
        QVERIFY(again.interfaceHoldsLink(back));
        back.clearReceived();
        // The G# count goes on where it stood.
        again.command("checkin 103 Ilse FR");
        QVERIFY(back.waitForFrames(1));
        QCOMPARE(back.frames().first(), framed("GI|RN103|GNIlse|GLFR|GSN|G#3|"));
        again.command("guests");
        QVERIFY(again.waitForLine("Hotel on business date " + nextDay
                                  + ", 3 guests: room | name | language | G# | share | no-post | wake-ups | messages | "
                                    "balance | keys | locator | virtual number | data"));
        QVERIFY(again.waitForLine("101 | Quendal | EA | 1 | no | no | 1 | 1 | 4.25 | 1 | - | none" + stayFrom(QDate::currentDate())));
        QVERIFY(again.waitForLine("102 | Vey | IT | 2 | no | yes | 0 | 0 | 0 | 0 | Spa until 23:59 | none" + stayFrom(QDate::currentDate())));
        QVERIFY(again.waitForLine("103 | Ilse | FR | 3 | no | no | 0 | 0 | 0 | 0 | - | none" + stayFrom(QDate::currentDate().addDays(1))));
        again.command("quit");
        QVERIFY(again.exitedWith(0));

        QString problem;
        const auto store = vantrel::HotelStore::open(path, &problem);
        QVERIFY2(store, qPrintable(problem));
        const vantrel::standard::Hotel &hotel = store->load();
        QCOMPARE(hotel.guests.size(), 3);
        QCOMPARE(hotel.guests[0].folio.size(), 2);
        QCOMPARE(hotel.guests[0].folio[1].postingNo, 2);
        QCOMPARE(hotel.guests[0].messages.size(), 1);
        QCOMPARE(hotel.guests[0].messages[0].text, "Call the desk");
        QCOMPARE(hotel.lastMessage, 1);
        QVERIFY(hotel.equipment.value("101").messageLamp);
        QCOMPARE(hotel.equipment.value("101").classOfService, 2);
    }

    // A file that is not a hotel of this bench, or of a later one, is left
    // as it is, to the byte, and the bench does not start.
    void refusedHotelFileEndsWithStatus2_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << "text"
                              << "is not a hotel file of Pmsbench (not an SQLite database)";
        QTest::newRow("damaged") << "damaged"
                                 << "is damaged (";
        QTest::newRow("cut short") << "cut short"
                                   << "is damaged (its header is cut short)";
        QTest::newRow("in use by another bench") << "in use"
                                                 << "is in use by another program (another Pmsbench?)";
        QTest::newRow("another program's") << "foreign"
                                           << "is an SQLite database of another program";
        QTest::newRow("later schema") << "later"
                                      << QString("was written by a later Pmsbench (hotel schema %1; this one knows up "
                                                 "to %2)")
                                             .arg(vantrel::HotelStore::SchemaVersion + 1)
                                             .arg(vantrel::HotelStore::SchemaVersion);
        QTest::newRow("a folder") << "folder"
                                  << "is not a file";
        QTest::newRow("a folio amount no posting carries")
            << "amount"
            << "is damaged (a folio amount of 1e+300 is beyond what a posting carries)";
    }
    void refusedHotelFileEndsWithStatus2()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("101 Quendal EA\n") > 0);
        } else if (kind == "damaged") {
            QVERIFY(makeHotelFile(path));
            QByteArray bytes = contentOf(path);
            // The header stays; the pages after it are noise.
            for (qsizetype i = 100; i < bytes.size(); ++i)
                bytes[i] = char(i * 7);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        } else if (kind == "cut short") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray("SQLite format 3\0", 16)) == 16);
        } else if (kind == "foreign") {
            QVERIFY(runSql(path, {"CREATE TABLE rooms (number TEXT)", "INSERT INTO rooms VALUES ('101')"}));
        } else if (kind == "later") {
            QVERIFY(makeHotelFile(path));
            QVERIFY(runSql(path, {QString("PRAGMA user_version = %1").arg(vantrel::HotelStore::SchemaVersion + 1)}));
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("hotel.db"));
        } else if (kind == "amount") {
            QVERIFY(makeHotelFile(path));
            QVERIFY(runSql(path, {"INSERT INTO folio VALUES (1, 0, 'charge', 1e300, 0, '', NULL, NULL)"}));
        }
        // The bench that has the file first keeps it.
        std::unique_ptr<Program> first;
        if (kind == "in use") {
            first = std::make_unique<Program>(QStringList{"--link-mode", "standard", "--hotel", path});
            QVERIFY(first->waitForLine("Please start now Corvane"));
        }
        const QByteArray before = contentOf(path);
        const QStringList files = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        Program bench({"--link-mode", "standard", "--hotel", path});
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().contains("Pmsbench: cannot start: " + path + " " + message),
                 qPrintable(bench.errors()));
        QCOMPARE(contentOf(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), files);
    }

    // A bench killed while it saved leaves its file with the save's journal
    // beside it: the next one finds the hotel as it was before that save.
    void saveCutShortIsRolledBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QVERIFY(makeHotelFile(path));
        const QString copy = dir.filePath("killed.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "saving");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("PRAGMA cache_size = 1")); // the save's pages reach the file at once
            QVERIFY(db.transaction());
            QVERIFY(query.exec("UPDATE guests SET name = 'Halfway'"));
            for (int i = 0; i < 200; ++i)
                QVERIFY(query.exec(QString("INSERT INTO folio VALUES (1, %1, 'charge', 1, 0, '', NULL, NULL)").arg(i)));
            // The file and its journal as a kill would leave them.
            QVERIFY(QFile::exists(path + "-journal"));
            QVERIFY(QFile::copy(path, copy) && QFile::copy(path + "-journal", copy + "-journal"));
            db.rollback();
        }
        QSqlDatabase::removeDatabase("saving");

        Program bench({"--link-mode", "standard", "--hotel", copy});
        bench.command("guests");
        QVERIFY2(bench.waitForLine("101 | Quendal | EA | 1 | no | no | 0 | 0 | 0 | 0 | - | none"), qPrintable(bench.errors()));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // A save that fails is told once, in the log and on standard error, and
    // the hotel goes on in memory. A folder in place of the file fails the
    // write, even for root.
    void failedSaveGoesOnInMemory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        Program bench({"--link-mode", "standard", "--hotel", path});
        QVERIFY(bench.waitForLine("Please start now Corvane"));
        QVERIFY(QFile::remove(path) && QDir(dir.path()).mkdir("hotel.db"));
        // The night audit runs without an interface, and is a change to save.
        bench.command("audit start");
        QVERIFY(QTest::qWaitFor([&] { return !bench.lines().filter("Hotel not saved to " + path + ": ").isEmpty(); }));
        QVERIFY(bench.lines().filter("Hotel not saved").first().endsWith("; it is kept in memory from now on"));
        QVERIFY2(QTest::qWaitFor([&] { return bench.errors().contains("Pmsbench: cannot save the hotel to " + path); }),
                 qPrintable(bench.errors()));
        bench.command("audit end");
        bench.command("guests");
        const QString nextDay = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        QVERIFY(bench.waitForLine("Hotel on business date " + nextDay
                                  + ", 0 guests: room | name | language | G# | share | no-post | wake-ups | messages | "
                                    "balance | keys | locator | virtual number | data"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        QCOMPARE(bench.lines().filter("Hotel not saved").size(), 1);
    }

    // OK means booked: a bench killed right after it answered postings OK
    // leaves a file that opens and holds every one of them. One that is told
    // to quit answers what it booked before its LE, and books nothing it
    // did not answer, which the interface would post again.
    void postingsAnsweredOkOutliveTheBench_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed") << true;
        QTest::newRow("quit") << false;
    }
    void postingsAnsweredOkOutliveTheBench()
    {
        QFETCH(bool, killed);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QVERIFY(makeHotelFile(path));
        Program bench({"--link-mode", "standard", "--hotel", path});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.clearReceived();
        constexpr int Postings = 3000;
        QByteArray flood;
        for (int p = 1; p <= Postings; ++p)
            flood += framed(QByteArray("PS|DA240315|DD0049301234|PTC|RN101|TI101700|P#") + QByteArray::number(p)
                            + "|TA150|");
        interface.send(flood);
        QVERIFY(interface.waitForFrames(1, 10000));
        if (killed) {
            bench.process.kill();
            QVERIFY(bench.process.waitForFinished(5000));
        } else {
            bench.command("quit");
            QVERIFY(bench.exitedWith(0));
        }
        QVERIFY(interface.waitForClosed());

        // A quit ends the link with one LE; postings that crossed it are
        // still answered, so it need not be the last.
        QList<QByteArray> frames = interface.frames();
        if (!killed)
            QCOMPARE(frames.removeIf([](const QByteArray &frame) { return frame.startsWith("\x02LE|"); }), 1);
        QSet<qint32> answeredOk;
        for (const QByteArray &frame : frames) {
            QVERIFY2(frame.startsWith("\x02PA|ASOK|P#"), frame.constData());
            answeredOk.insert(frame.mid(int(qstrlen("\x02PA|ASOK|P#"))).split('|').first().toInt());
        }
        QString problem;
        const auto store = vantrel::HotelStore::open(path, &problem);
        QVERIFY2(store, qPrintable(problem));
        QSet<qint32> booked;
        for (const vantrel::standard::FolioItem &item : store->load().guests.first().folio)
            booked.insert(item.postingNo.value_or(0));
        QVERIFY2(
            killed ? booked.contains(answeredOk) : booked == answeredOk,
            qPrintable(QStringLiteral("%1 answered OK, %2 in the file").arg(answeredOk.size()).arg(booked.size())));
    }

    // A file that can no longer be saved confirms no booking: a posting is
    // answered RY with the reason, and the log says so once.
    void postingsAreAnsweredRyOnceTheFileIsNotSaved_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("logged");
        const QList<QByteArray> refused{"PA|ASRY|P#1|RN101|CThotel file not saved|",
                                        "PA|ASRY|P#2|RN101|CThotel file not saved|"};
        const QList<QByteArray> booked{"PA|ASOK|P#1|RN101|", "PA|ASOK|P#2|RN101|"};
        QTest::newRow("kept") << "kept" << booked << QString();
        // A delayed answer is held for the file as well, after its delay.
        QTest::newRow("kept, answers delayed") << "delayed" << booked << QString();
        QTest::newRow("removed") << "removed" << refused << "the file was removed or replaced";
        QTest::newRow("written by another program") << "written" << refused << "another program wrote into the file";
    }
    void postingsAreAnsweredRyOnceTheFileIsNotSaved()
    {
        QFETCH(QString, file);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QVERIFY(makeHotelFile(path));
        Program bench({"--link-mode", "standard", "--hotel", path});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.clearReceived();
        if (file == "delayed") {
            bench.command("answer delay 1");
            QVERIFY(bench.waitForLine("Answers leave 1 s late, in order"));
        } else if (file == "removed") {
            QVERIFY(QFile::remove(path));
        } else if (file == "written") {
            QFile written(path);
            QVERIFY(written.open(QIODevice::WriteOnly) && written.write("101 Quendal EA\n") > 0);
        }
        for (const QByteArray p : {"1", "2"}) {
            interface.send(framed("PS|DA240315|DD0049301234|PTC|RN101|TI101700|P#" + p + "|TA150|"));
            QVERIFY(interface.waitForFrames(p.toInt()));
        }
        QCOMPARE(undated(interface.frames()), answers);
        // The first was booked in memory before its save failed; the second
        // was refused as it came.
        bench.command("guests");
        QVERIFY(bench.waitForLine(logged.isEmpty() ? "101 | Quendal | EA | 1 | no | no | 0 | 0 | 3 | 0 | - | none"
                                                   : "101 | Quendal | EA | 1 | no | no | 0 | 0 | 1.5 | 0 | - | none"));
        QVERIFY(bench.waitForLine(logged.isEmpty() ? "101 | Quendal | EA | 1 | no | no | 0 | 0 | 3 | 0 | - | none"
                                                   : "101 | Quendal | EA | 1 | no | no | 0 | 0 | 1.5 | 0 | - | none"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        const QStringList notSaved = bench.lines().filter("Hotel not saved");
        QCOMPARE(notSaved.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(notSaved.first().contains(logged), qPrintable(notSaved.first()));
    }

    // A large file tells how far its reading got, a line every so many
    // guests, before the bench starts.
    void loadingALargeFileShowsProgress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        constexpr int Guests = 60'000;
        {
            QString problem;
            auto store = vantrel::HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            vantrel::standard::Hotel hotel;
            for (int g = 1; g <= Guests; ++g)
                hotel.guests.append({QString::number(10000 + g), "Quendal", "EA", false, g, false, {}, {}});
            hotel.lastReservation = Guests;
            QVERIFY2(store->save(hotel), qPrintable(store->problem()));
        }
        Program bench({"--link-mode", "standard", "--hotel", path});
        QVERIFY(bench.waitForLine("Please start now Corvane", 20000));
        const QString loading = "Pmsbench: loading the hotel file " + path + ": ";
        QVERIFY2(bench.errors().contains(loading + "0 of 60,000 guests\n" + loading + "25,000 of 60,000 guests\n"
                                         + loading + "50,000 of 60,000 guests\n"),
                 qPrintable(bench.errors()));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // Another program that writes into the file while the bench runs keeps
    // what it wrote: the bench says so once and goes on in memory.
    void fileWrittenByAnotherProgramIsLeftAsItIs()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QVERIFY(makeHotelFile(path));
        Program bench({"--link-mode", "standard", "--hotel", path});
        QVERIFY(bench.waitForLine("Please start now Corvane"));
        const QByteArray written = "101 Quendal EA\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(written) == written.size());
        }
        bench.command("audit start");
        QVERIFY(QTest::qWaitFor([&] {
            return !bench.lines()
                        .filter("Hotel not saved to " + path + ": another program wrote into the file")
                        .isEmpty();
        }));
        bench.command("audit end");
        bench.command("checkin 102 Vey IT");
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        QCOMPARE(bench.lines().filter("Hotel not saved").size(), 1);
        QCOMPARE(contentOf(path), written);
    }

    // A night audit the file kept is told at the start: else every posting
    // is answered NA with nothing in the log to say why.
    void nightAuditFromTheFileIsTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QVERIFY(makeHotelFile(path));
        QVERIFY(runSql(path, {"UPDATE hotel SET audit_running = 1, business_date = '2024-03-15'"}));
        Program bench({"--link-mode", "standard", "--hotel", path});
        QVERIFY2(bench.waitForLine("Night audit of business date 2024-03-15 still running, as the hotel file kept "
                                   "it: postings are answered NA until \"audit end\""),
                 qPrintable(bench.lines().join(u'\n')));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // The port is kept while an interface holds the link, so a second one
    // may come when the bench has no descriptor to spare: the system keeps
    // it waiting, and the bench takes it once the first has gone, instead of
    // giving up accepting for good.
    void secondInterfaceWaitsWhenDescriptorsRunOut()
    {
        // The signal pipe's two ends, the event loop's wake-up, the output's
        // and error output's own pipe descriptions, the listener and the
        // interface.
        Program bench({"--link-mode", "standard"}, 7);
        TestPeer first;
        QVERIFY2(bench.interfaceHoldsLink(first), qPrintable(bench.errors() + bench.lines().join(u'\n')));
        TestPeer second;
        QVERIFY(second.connectTo(bench.port));
        QVERIFY(QTest::qWaitFor([&] { return bench.errors().contains("cannot take a connection:"); }));
        QCOMPARE(second.frames().size(), 0);

        first.sendRecord(QStringLiteral("LS|"));
        QVERIFY(first.waitForFrames(3));
        first.close();
        QVERIFY(bench.waitForLine("The interface has gone; listening again on the same port"));
        QVERIFY(second.waitForFrames(1));
        QVERIFY(second.frames().first().startsWith("\x02LS|DA"));
    }

    // A telephone system that asks for the link configuration and takes
    // virtual numbers: LC between its LA and ours, a number at check-in,
    // its PIN back in VA, the number kept on a move and given back at
    // check-out.
    void virtualNumbersAndLinkConfiguration()
    {
        Program bench({"--link-mode", "standard", "--did-range", "4500-4599", "--hotel-id", "H7", "--payment-methods",
                       "ROOM,CASH,CARD", "--pms-versions", "6.40,8.2.1"});
        QVERIFY(bench.waitForLine("Please start now Corvane"));
        TestPeer interface;
        QVERIFY(interface.connectTo(bench.port) && interface.waitForFrames(1));
        for (const QByteArray &record :
             {QByteArray("LD|IFPB|V#3.1|RT21|"), QByteArray("LR|RIGI|FLRNG#GNGLGSENESEP|"),
              QByteArray("LR|RIGO|FLRNG#GSENESEP|"), QByteArray("LR|RIGC|FLRNGSROG#ENESEPEOETEI|"),
              QByteArray("LR|RIVA|FLENASCTRNESEPG#GP|"), QByteArray("LA|")})
            interface.send(framed(stamped(record)));
        QVERIFY(interface.waitForFrames(3));
        QCOMPARE(undated(interface.frames()),
                 (QList<QByteArray>{"LS|", "LC|RPROOM,CASH,CARD|A16.40|A28.2.1|PHH7|", "LA|"}));
        QVERIFY(bench.waitForLine("Link configuration sent: LC|RPROOM,CASH,CARD|A16.40|A28.2.1|PHH7|"));
        interface.clearReceived();

        bench.command("checkin 101 Anna EA");
        QCOMPARE(next(interface), QList<QByteArray>{"GI|RN101|GNAnna|GLEA|GSN|G#1|EN4500|ES1|EP1|"});
        interface.sendRecord("VA|EN4500|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP3861|");
        QVERIFY(bench.waitForLine("Virtual number 4500 of room 101 answered: OK assigned, PIN 3861"));
        bench.command("guests");
        QVERIFY(bench.waitForLine("101 | Anna | EA | 1 | no | no | 0 | 0 | 0 | 0 | - | 4500 PIN 3861" + stayFrom(QDate::currentDate())));

        bench.command("roomchange 101 205");
        QCOMPARE(next(interface), QList<QByteArray>{"GC|RN205|GSN|RO101|GSN|G#1|EN4500|ES3|EP1|EO4500|ET3|EI1|"});
        bench.command("checkout 205");
        QCOMPARE(next(interface), QList<QByteArray>{"GO|RN205|GSN|G#1|EN4500|ES0|EP1|"});
        // A VA whose fields do not read is warned about and still shown.
        interface.sendRecord("VA|EN4500|ASOK|RN205|");
        QVERIFY(bench.waitForLine("Interface warning field-format: VA without CT, ES, EP, G# (VA|EN4500|ASOK|RN205|)"));
        QVERIFY(bench.waitForLine("Virtual number 4500 of room 205 answered: OK"));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));
    }

    // What the classic mode refuses, the standard mode takes.
    void standardModeTakesMultiByteCodePages()
    {
        Program bench({"--link-mode", "standard", "--encoding", "CP932"});
        TestPeer interface;
        QVERIFY(bench.interfaceHoldsLink(interface));
        interface.send("\x02RE|RN\x83\x7c|RS1|\x03");
        QVERIFY(bench.waitForLine(QStringLiteral("New Roomstatus at room ポ Status 1")));
    }

    // A key encoder's session: keys asked for at check-in go out as KRs,
    // the first KT N and the next KT D, each answered by a KA and kept; a
    // busy encoder's KA is shown and not retried; the keys are deleted.
    // The guest's locator is set and asked for on the same link, and a KA
    // that does not read leaves the link up.
    void aKeyEncoderSession()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer encoder;
        const QList<QByteArray> description{
            "LD|IFDL|V#1.0|",
            "LR|RIGI|FLRNG#GNGAGD|",
            "LR|RIKR|FLWSKCRNKTG#GNGAGDDATI|",
            "LR|RIKD|FLWSKCRNG#DATI|",
            "LR|RIKA|FLWSKCASCTG#|",
            "LR|RILO|FLG#CTLTTI|",
            "LR|RILP|FLG#ASCTLTRN|",
            "LA|",
        };
        QVERIFY(bench.interfaceHoldsLink(encoder, description));
        encoder.clearReceived();
        bench.command("checkin 101 \"Anna Berg\" EA arrival 270103 departure 270106 keys 2");
        const QByteArray kr = "KR|WSFD1|KC1|RN101|KT%1|G#1|GNAnna Berg|GA270103|GD270106|";
        QCOMPARE(next(encoder, 3),
                 (QList<QByteArray>{"GI|RN101|GNAnna Berg|GA270103|GD270106|G#1|", QByteArray(kr).replace("%1", "N"),
                                    QByteArray(kr).replace("%1", "D")}));
        QVERIFY(bench.waitForLine("Keys asked for room 101: 2 new keys (KT N, then D) at encoder 1, station FD1"));
        encoder.send(framed("KA|WSFD1|KC1|ASOK|CTkey encoded|G#1|" + now()));
        encoder.send(framed("KA|WSFD1|KC1|ASOK|CTkey encoded|G#1|" + now()));
        QVERIFY(bench.waitForLine(
            "Key answer from encoder 1, station FD1, to KR D for room 101, G# 1: OK (done) key encoded"));

        bench.command("key new 101 duplicate station FD2");
        QCOMPARE(next(encoder), QList<QByteArray>{"KR|WSFD2|KC1|RN101|KTD|G#1|GNAnna Berg|GA270103|GD270106|"});
        encoder.send(framed("KA|WSFD2|KC1|ASBY|CTencoder busy|" + now()));
        QVERIFY(bench.waitForLine("Key answer from encoder 1, station FD2, to KR D for room 101, G# 1: BY (encoder "
                                  "busy) encoder busy; not retried, the operator decides"));
        bench.command("key new 101 count 11");
        QVERIFY(QTest::qWaitFor(
            [&] { return bench.errors().contains("key: \"11\" is not a count of keys from 1 to 10"); }));
        bench.command("key new 999");
        QVERIFY(bench.waitForLine("key refused: room 999 has no guest"));
        bench.command("guests");
        QVERIFY(bench.waitForLine("101 | Anna Berg | EA | 1 | no | no | 0 | 0 | 0 | 2 | - | none | GA270103 GD270106"));

        // A KA that does not read: a warning, and the link goes on.
        encoder.send(framed("KA|KC1|ASOK|"));
        QVERIFY(bench.waitForLine("Interface warning field-format: KA without WS, CT (KA|KC1|ASOK|)"));
        QVERIFY(bench.waitForLine("Interface warning key-answer-unasked: no KR, KD or KM waits for a KA from "
                                  "encoder 1, workstation  (KA|KC1|ASOK|)"));

        const QByteArray until = QTime::currentTime().addSecs(7200).toString("HHmm").toLatin1();
        encoder.send(framed("LO|G#1|CTPool bar|" + now() + "LT" + until + "|"));
        encoder.send(framed("LP|G#1|"));
        QCOMPARE(next(encoder), QList<QByteArray>{"LP|G#1|ASOK|CTPool bar|LT" + until + "|RN101|"});
        encoder.send(framed("LP|G#7|"));
        QCOMPARE(next(encoder), QList<QByteArray>{"LP|G#7|ASNG|CTguest not found|"});

        bench.command("key delete 101");
        QCOMPARE(next(encoder), QList<QByteArray>{"KD|WSFD1|KC1|RN101|G#1|"});
        encoder.send(framed("KA|WSFD1|KC1|ASOK|CTkeys deleted|G#1|" + now()));
        QVERIFY(bench.waitForLine("Key answer from encoder 1, station FD1, to KD for room 101, G# 1: OK (done) keys "
                                  "deleted"));
        bench.command("guests");
        QVERIFY(bench.waitForLine("101 | Anna Berg | EA | 1 | no | no | 0 | 0 | 0 | 0 | Pool bar until "
                                  + QString::fromLatin1(until).insert(2, ':') + " | none | GA270103 GD270106"));
    }
    // A sharer's keys at check-in are duplicates under its own G#: the
    // keys of the guest already in the room stay valid.
    void aSharersKeysAtCheckInAreDuplicates()
    {
        Program bench({"--link-mode", "standard"});
        TestPeer encoder;
        QVERIFY(bench.interfaceHoldsLink(
            encoder, {"LD|IFDL|V#1.0|", "LR|RIGI|FLRNG#GN|", "LR|RIKR|FLWSKCRNKTG#GN|", "LR|RIKA|FLWSKCASCT|", "LA|"}));
        encoder.clearReceived();
        bench.command("checkin 101 \"Anna Berg\" EA keys 1");
        QCOMPARE(next(encoder, 2),
                 (QList<QByteArray>{"GI|RN101|GNAnna Berg|G#1|", "KR|WSFD1|KC1|RN101|KTN|G#1|GNAnna Berg|"}));
        bench.command("checkin 101 \"Ben Berg\" EA share keys 1");
        QCOMPARE(next(encoder, 2),
                 (QList<QByteArray>{"GI|RN101|GNBen Berg|G#2|", "KR|WSFD1|KC1|RN101|KTD|G#2|GNBen Berg|"}));
    }
private:
    QTemporaryDir m_files; // the key files of the option rows
};

QTEST_MAIN(TestStandardHeadless)
#include "tst_standardheadless.moc"
