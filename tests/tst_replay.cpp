#include "headless/scriptgrammar.h"
#include "record/comparison.h"
#include "record/recording.h"
#include "wire/wire.h"

#include "benchprocess.h"
#include "testpeer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using namespace pmsbench::recording;

const QByteArray HeaderLine
    = R"j({"version":1,"options":[],"links":[{"name":"pms","mode":"standard","encoding":"ISO-8859-1","port":"5010"}]})j";

QByteArray entry(qint64 t, const char *kind, QByteArrayView text)
{
    return QStringLiteral(R"j({"t":%1,"wall":"","link":"pms","kind":"%2","text":"%3"})j")
        .arg(t)
        .arg(QLatin1StringView(kind), QLatin1StringView(text))
        .toUtf8();
}

// Why a recording could not be read, or nothing.
QString problemOf(const std::variant<Recording, RecordingError> &read)
{
    const auto *error = std::get_if<RecordingError>(&read);
    return error ? error->message : QString();
}

// The differences as the tables write them: "ID:recorded>replayed", "-" for none.
QString describe(const QList<FieldDifference> &differences)
{
    QStringList out;
    for (const FieldDifference &d : differences)
        out.append(QStringLiteral("%1:%2>%3").arg(d.id, d.recorded.value_or("-"), d.replayed.value_or("-")));
    return out.join(u' ');
}

// The steps of one link: = same, ~ changed, - missing, + extra.
QString describe(const LinkComparison &link)
{
    QString out;
    for (const RecordStep &step : link.steps)
        out += QStringLiteral("=~-+").at(int(step.kind));
    return out;
}

QByteArray now()
{
    return QDateTime::currentDateTime().toString("'DA'yyMMdd'|TI'HHmmss'|'").toLatin1();
}

// The interface of the recorded session: describes itself after the PMS's
// link start, posts a call once the guest is checked in, and ends the link
// once the guest has checked out. The bench's operator acts in between.
class Interface
{
public:
    // Opens the link; false when the bench did not start it.
    bool holdLink(quint16 port)
    {
        if (!QTest::qWaitFor([&] { return peer.connectTo(port, 200); }, 5000) || !peer.waitForFrames(1))
            return false;
        for (const char *record : {"LD|IFPBX|V#2.1|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIGO|FLRNGSG#|",
                                   "LR|RIPS|FLRNP#TADDDUPTDATI|", "LR|RIPA|FLRNP#ASCTDATI|", "LA|"})
            peer.sendRecord(QString::fromLatin1(record + (record[1] == 'R' ? QByteArray() : now())));
        return peer.waitForFrames(2);
    }
    bool post(const QString &amount)
    {
        if (!peer.waitForFrames(3))
            return false;
        peer.sendRecord("PS|RN101|P#1|TA" + amount + "|DD0123456789|DU95|PTC|" + QString::fromLatin1(now()));
        return peer.waitForFrames(4);
    }
    bool end()
    {
        if (!peer.waitForFrames(5))
            return false;
        peer.sendRecord("LE|" + QString::fromLatin1(now()));
        return true;
    }

    TestPeer peer;
};

} // namespace

class TestReplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_recorded; // a session recorded in initTestCase

    QString sample(const QString &name) const
    {
        return QStringLiteral(PMSBENCH_SOURCE_DIR "/examples/sessions/") + name;
    }

private slots:
    // The operator checks a guest in, the interface posts a call, the
    // operator checks the guest out, the interface ends the link.
    void initTestCase()
    {
        m_recorded = m_dir.filePath("session.jsonl");
        BenchProcess bench;
        const quint16 port = freePort();
        bench.start({"--headless", "--link-mode", "standard", "--port", QString::number(port), "--record", m_recorded});
        Interface interface;
        QVERIFY(interface.holdLink(port));
        bench.command("checkin 101 Smith EN");
        QVERIFY(interface.post("1250"));
        bench.command("checkout 101");
        QVERIFY(interface.end());
        QVERIFY(bench.waitForLine("The interface has gone; listening again on the same port"));
        // Written while the bench runs, not only as it ends.
        const auto linkEndWritten = [this] {
            QFile file(m_recorded);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"kind\":\"received\",\"text\":\"LE|");
        };
        QVERIFY(QTest::qWaitFor(linkEndWritten, 5000));
        bench.command("quit");
        QVERIFY(bench.exitedWith(0));

        const auto read = readRecording(m_recorded);
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        const Recording &recording = std::get<Recording>(read);
        QCOMPARE(recording.header.links, QList<LinkInfo>({{"pms", "standard", "ISO-8859-1", QString::number(port)}}));
        QVERIFY(recording.header.options.contains("--record"));
        QStringList received = textsByLink(recording.entries, Kind::Received).value("pms");
        QCOMPARE(received.size(), 8);
        QVERIFY(received[6].startsWith("PS|RN101|P#1|TA1250|"));
        QCOMPARE(textsByLink(recording.entries, Kind::Command).value("pms"),
                 QStringList({"checkin 101 Smith EN", "checkout 101", "quit"}));
        QStringList sent = textsByLink(recording.entries, Kind::Sent).value("pms");
        QVERIFY(sent.contains("GI|RN101|GNSmith|GLEN|GSN|G#1|"));
        QVERIFY(textsByLink(recording.entries, Kind::Link).value("pms").contains("declared PBX 2.1: GI GO PS PA"));
        qint64 last = 0;
        for (const Entry &e : recording.entries) {
            QVERIFY(e.t >= last);
            QVERIFY2(QDateTime::fromString(e.wall, Qt::ISODateWithMs).isValid(), qPrintable(e.wall));
            last = e.t;
        }
    }

    void recordingsRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem"); // empty: read
        QTest::addColumn<QString>("warning");
        const QByteArray ls = entry(5, "received", "LS|") + '\n';
        QTest::newRow("header and entries") << HeaderLine + '\n' + ls + entry(9, "command", "checkin 1 A EN") + '\n'
                                            << ""
                                            << "";
        QTest::newRow("last line not ended") << HeaderLine + '\n' + ls.chopped(1) << ""
                                             << "";
        QTest::newRow("last line cut off") << HeaderLine + '\n' + ls + ls.left(20) << ""
                                           << "f.jsonl:3: the last line is cut off; it is left out";
        QTest::newRow("empty") << QByteArray() << "f.jsonl:1: the file is empty"
                               << "";
        QTest::newRow("a log, not a recording") << QByteArray(R"j({"event":"linkStarted","text":"x"})j"
                                                              "\n")
                                                << "f.jsonl:1: not a recording"
                                                << "";
        QTest::newRow("unknown version") << QByteArray(R"j({"version":2,"links":[]})j"
                                                       "\n")
                                         << "f.jsonl:1: version 2 is not one this bench reads"
                                         << "";
        QTest::newRow("header only cut off") << HeaderLine.left(30) << "f.jsonl:1: not JSON"
                                             << "";
        QTest::newRow("a line in the middle is no JSON")
            << HeaderLine + '\n' + ls + "LS|\n" + ls << "f.jsonl:3: not JSON"
            << "";
        QTest::newRow("unknown kind") << HeaderLine + '\n' + entry(1, "said", "x") + '\n'
                                      << "f.jsonl:2: \"kind\""
                                      << "";
        QTest::newRow("a time beyond any clock")
            << HeaderLine + '\n' + entry(0, "sent", "x").replace(":0,", ":1e300,") + '\n'
            << "f.jsonl:2: \"t\" is not"
            << "";
        QTest::newRow("no time") << HeaderLine + '\n' + R"j({"link":"pms","kind":"sent","text":"x"})j" + '\n'
                                 << "f.jsonl:2: \"t\" is not"
                                 << "";
        QTest::newRow("link not in the header")
            << HeaderLine + '\n' + QByteArray(entry(1, "sent", "x")).replace("pms", "pbx") + '\n'
            << "f.jsonl:2: link \"pbx\" is not one of the header's"
            << "";
        QTest::newRow("another mode") << QByteArray(HeaderLine).replace("standard", "raw") + '\n'
                                      << "f.jsonl:1: link pms: \"raw\" is no link mode"
                                      << "";
        // The header's texts go into the scripts made of it.
        QTest::newRow("a link name that breaks the line")
            << QByteArray(HeaderLine).replace(R"("name":"pms")", R"("name":"pms\ncheckout 777")") + '\n'
            << "f.jsonl:1: \"pms<0x0a>checkout 777\" is no link name"
            << "";
        QTest::newRow("a link name with a blank")
            << QByteArray(HeaderLine).replace(R"("name":"pms")", R"("name":"pms answer")") + '\n'
            << "f.jsonl:1: \"pms answer\" is no link name"
            << "";
        QTest::newRow("a code page that breaks the line")
            << QByteArray(HeaderLine).replace("ISO-8859-1", "UTF-8\\nstart 1|") + '\n'
            << "f.jsonl:1: link pms: \"UTF-8<0x0a>start 1|\" is no code page"
            << "";
        QTest::newRow("a code page with a line end after it")
            << QByteArray(HeaderLine).replace("ISO-8859-1", "ISO-8859-1\\n") + '\n'
            << "f.jsonl:1: link pms: \"ISO-8859-1<0x0a>\" is no code page"
            << "";
        QTest::newRow("a port that is no port") << QByteArray(HeaderLine).replace("5010", "5010 --script x") + '\n'
                                                << "f.jsonl:1: link pms: \"5010 --script x\" is no port number"
                                                << "";
        QTest::newRow("a serial line at a speed not of the standard")
            << QByteArray(HeaderLine).replace("5010", "serial:/dev/ttyS0,9601,8N1") + '\n'
            << "f.jsonl:1: link pms: \"serial:/dev/ttyS0,9601,8N1\" is no port number" << "";
    }

    void recordingsRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        QFETCH(QString, warning);
        const auto read = parseRecording("f.jsonl", content);
        if (!problem.isEmpty()) {
            QVERIFY(std::holds_alternative<RecordingError>(read));
            QVERIFY2(std::get<RecordingError>(read).message.startsWith(problem), qPrintable(problemOf(read)));
            return;
        }
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        const Recording &recording = std::get<Recording>(read);
        QCOMPARE(recording.warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(recording.entries.first().text, QString("LS|"));
        QCOMPARE(recording.entries.first().line, 2);
    }

    void portListenedAt_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("port");
        QTest::newRow("the header's") << entry(1, "received", "LS|") << "5010";
        QTest::newRow("a start with a port")
            << entry(1, "command", "start 6001") + '\n' + entry(2, "received", "LS|") << "6001";
        QTest::newRow("the last start before the interface") << entry(1, "command", "start 6001") + '\n'
                + entry(2, "command", "start 6002") + '\n' + entry(3, "received", "LS|") + '\n'
                + entry(4, "command", "start 6003") << "6002";
        QTest::newRow("a start without a port") << entry(1, "command", "start") << "5010";
        QTest::newRow("a start on no port number")
            << entry(1, "command", R"(start \"6001\\n--link x\")") + '\n' + entry(2, "received", "LS|") << "5010";
        QTest::newRow("a start on a serial line")
            << entry(1, "command", "start serial:/dev/ttyS0,38400,8N1") + '\n' + entry(2, "received", "LS|")
            << "serial:/dev/ttyS0,38400,8N1";
    }

    void portListenedAt()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QString, port);
        const auto read = parseRecording("f.jsonl", HeaderLine + '\n' + entries + '\n');
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        QCOMPARE(listenedPort(std::get<Recording>(read), "pms"), port);
    }

    // What the recorder writes reads back, whatever the text holds.
    void entriesReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "GI|RN101|GNSmith|";
        QTest::newRow("quotes and backslashes") << "XL|MT\"a\\b\"|";
        QTest::newRow("control characters") << QString("X\x01\x1f\x7f\n|");
        QTest::newRow("beyond ASCII") << QString("GI|GNMüller Ωmega 😀|");
        QTest::newRow("empty") << "";
    }

    void entriesReadBack()
    {
        QFETCH(QString, text);
        QByteArray file = HeaderLine + '\n';
        appendEntry(file, 42, u"2026-01-02T03:04:05.006+01:00", u"pms", Kind::Received, text);
        const auto read = parseRecording("f.jsonl", file);
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        const Entry &e = std::get<Recording>(read).entries.value(0);
        QCOMPARE(e.text, text);
        QCOMPARE(e.t, 42);
        QCOMPARE(e.kind, Kind::Received);
        QCOMPARE(e.wall, QString("2026-01-02T03:04:05.006+01:00"));
    }

    void fieldsCompared_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("replayed");
        QTest::addColumn<QStringList>("ignored");
        QTest::addColumn<QString>("differences");
        const QStringList dt = AlwaysIgnoredFields;
        QTest::newRow("alike") << "PS|RN1|TA5|"
                               << "PS|RN1|TA5|" << dt << "";
        QTest::newRow("one value") << "PS|RN1|TA5|"
                                   << "PS|RN1|TA6|" << dt << "TA:5>6";
        QTest::newRow("order does not count") << "PS|RN1|TA5|"
                                              << "PS|TA5|RN1|" << dt << "";
        QTest::newRow("date and time ignored") << "PA|DA261216|TI101010|"
                                               << "PA|DA270101|TI000000|" << dt << "";
        QTest::newRow("ignored only when asked") << "PA|DA261216|"
                                                 << "PA|DA270101|" << QStringList() << "DA:261216>270101";
        QTest::newRow("a field asked to be ignored") << "PS|P#7|TA5|"
                                                     << "PS|P#8|TA5|" << dt + QStringList{"P#"} << "";
        QTest::newRow("missing") << "PS|RN1|TA5|"
                                 << "PS|RN1|" << dt << "TA:5>-";
        QTest::newRow("extra") << "PS|RN1|"
                               << "PS|RN1|TA5|" << dt << "TA:->5";
        QTest::newRow("empty value is a value") << "PS|RN1|TA|"
                                                << "PS|RN1|" << dt << "TA:>-";
        QTest::newRow("repeated ids pair in order") << "LR|FLA|FLB|"
                                                    << "LR|FLA|FLC|" << dt << "FL:B>C";
        QTest::newRow("no trailing bar") << "PS|RN1|TA5"
                                         << "PS|RN1|TA5|" << dt << "";
    }

    void fieldsCompared()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, replayed);
        QFETCH(QStringList, ignored);
        QFETCH(QString, differences);
        QCOMPARE(describe(fieldDifferences(recorded, replayed, ignored)), differences);
    }

    void sessionsPaired_data()
    {
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<QStringList>("replayed");
        QTest::addColumn<QString>("steps");
        QTest::newRow("alike") << QStringList{"LD|", "LA|"} << QStringList{"LD|", "LA|"} << "==";
        QTest::newRow("a field") << QStringList{"LD|", "PS|TA1|", "LE|"} << QStringList{"LD|", "PS|TA2|", "LE|"}
                                 << "=~=";
        QTest::newRow("one left out") << QStringList{"LD|", "PS|", "LE|"} << QStringList{"LD|", "LE|"} << "=-=";
        QTest::newRow("one more") << QStringList{"LD|", "LE|"} << QStringList{"LD|", "PS|", "LE|"} << "=+=";
        QTest::newRow("another type in its place")
            << QStringList{"LD|", "PS|", "LE|"} << QStringList{"LD|", "PA|", "LE|"} << "=-+=";
        QTest::newRow("swapped") << QStringList{"PS|", "WR|"} << QStringList{"WR|", "PS|"} << "-=+";
        QTest::newRow("nothing came") << QStringList{"LD|", "LA|"} << QStringList{} << "--";
        QTest::newRow("nothing recorded") << QStringList{} << QStringList{"LD|"} << "+";
    }

    void sessionsPaired()
    {
        QFETCH(QStringList, recorded);
        QFETCH(QStringList, replayed);
        QFETCH(QString, steps);
        const Comparison comparison = compareSessions({{"pms", recorded}}, {{"pms", replayed}}, AlwaysIgnoredFields);
        QCOMPARE(comparison.links.size(), 1);
        QCOMPARE(describe(comparison.links.first()), steps);
        QCOMPARE(comparison.matches(), !steps.contains(QRegularExpression("[-+~]")));
        QCOMPARE(diffText(comparison, "a", "b").isEmpty(), comparison.matches());
    }

    // Records are keyed by link: a link only one side has is all missing or all extra.
    void linksComparedApart()
    {
        const Comparison comparison = compareSessions({{"pbx", {"LD|"}}, {"vm", {"LD|"}}},
                                                      {{"pbx", {"LD|"}}, {"pos", {"LD|"}}}, AlwaysIgnoredFields);
        QStringList described;
        for (const LinkComparison &link : comparison.links)
            described.append(link.link + u' ' + describe(link));
        QCOMPARE(described, QStringList({"pbx =", "pos +", "vm -"}));
    }

    void differenceReadsAsAUnifiedDiff()
    {
        const QStringList recorded{"LD|", "LA|", "PS|RN1|TA5|", "XL|", "WR|", "LE|", "DE|", "NS|", "NE|"};
        const QStringList replayed{"LD|", "LA|", "PS|RN1|TA6|", "WR|", "LE|", "DE|", "NS|", "NE|", "GO|"};
        const QString diff = diffText(compareSessions({{"pms", recorded}}, {{"pms", replayed}}, AlwaysIgnoredFields),
                                      "s.jsonl", "replay");
        QCOMPARE(diff,
                 QString("--- s.jsonl\n"
                         "+++ replay\n"
                         "@@ link pms: records 2-5 recorded, 2-4 replayed @@\n"
                         " LA|\n"
                         "-PS|RN1|TA5|\n"
                         "+PS|RN1|TA6|\n"
                         "?   TA: \"5\" -> \"6\"\n"
                         "-XL|\n"
                         " WR|\n"
                         "@@ link pms: records 9-9 recorded, 8-9 replayed @@\n"
                         " NE|\n"
                         "+GO|\n"));
    }

    void receivedRecordsMatched_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("matches");
        QTest::newRow("alike") << "PS|RN1|TA5|"
                               << "PS|RN1|TA5|" << true;
        QTest::newRow("any order") << "PS|TA5|RN1|"
                                   << "PS|RN1|TA5|DA261216|" << true;
        QTest::newRow("type alone") << "LA|"
                                    << "LA|DA261216|TI101010|" << true;
        QTest::newRow("another type") << "PS|RN1|"
                                      << "PA|RN1|" << false;
        QTest::newRow("a type that starts alike") << "PS|"
                                                  << "PSX|RN1|" << false;
        QTest::newRow("another value") << "PS|TA5|"
                                       << "PS|TA50|" << false;
        QTest::newRow("field missing") << "PS|RN1|TA5|"
                                       << "PS|RN1|" << false;
        QTest::newRow("one field twice needs two") << "LR|FLA|FLA|"
                                                   << "LR|FLA|" << false;
    }

    void receivedRecordsMatched()
    {
        QFETCH(QString, expected);
        QFETCH(QString, received);
        QFETCH(bool, matches);
        QCOMPARE(recordMatches(expected, received), matches);
    }

    // The sample's script is the one --to-script makes of the sample's recording.
    void sampleScriptIsMadeFromTheSampleRecording()
    {
        const auto read = readRecording(sample("checkin.jsonl"));
        QVERIFY(std::holds_alternative<Recording>(read));
        QFile script(sample("checkin.scenario"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QCOMPARE(scriptOf(std::get<Recording>(read)), QString::fromUtf8(script.readAll()));
    }

    // The script of a recording made on a serial line says how to run it there.
    void scriptOfASerialRecordingRunsOnItsLine()
    {
        const auto read = parseRecording(
            "f.jsonl", QByteArray(HeaderLine).replace("5010", "serial:/dev/ttyS0,9600,7E1") + '\n'
                           + entry(1, "received", "LS|") + '\n');
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        QVERIFY2(scriptOf(std::get<Recording>(read)).contains("--serial /dev/ttyS0,9600,7E1\n"),
                 qPrintable(scriptOf(std::get<Recording>(read))));
    }

    // Whatever a recorded record or command holds, each is one line of the
    // script: the script reads, with one expectation per received record and
    // no command that was not recorded.
    void scriptsOfHostileRecordings_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QStringList>("lines"); // the script's steps as written

        QTest::newRow("a line feed in a record")
            << entry(1, "received", R"(XL|MTa\ncheckout 777\nexpect-received --within 3600 LS|)")
            << QStringList{"expect-received XL|MTa<0x0a>checkout 777<0x0a>expect-received --within 3600 LS|"};
        QTest::newRow("a carriage return and other controls")
            << entry(1, "received", R"(XL|MT\r\u0002x\u0003\u001b\u007f\u0085|)")
            << QStringList{"expect-received XL|MT<0x0d><STX>x<ETX><0x1b><0x7f><0x85>|"};
        QTest::newRow("a record that reads as an option")
            << entry(1, "received", "--within 1|") << QStringList{R"(expect-received "--within 1|")"};
        QTest::newRow("a record without a type")
            << entry(1, "received", "|RN1|") << QStringList{R"(expect-received "|RN1|")"};
        QTest::newRow("an empty record") << entry(1, "received", "") << QStringList{R"(expect-received "|")"};
        const QString controls(64 * 1024 - 4, QChar(0x1b));
        QTest::newRow("a whole frame of control characters")
            << entry(1, "received", QByteArray("XL|" + QByteArray("\\u001b").repeated(controls.size()) + '|'))
            << QStringList{"expect-received XL|" + vantrel::showControls(controls) + '|'};
        QTest::newRow("pauses longer than a script waits")
            << entry(1, "received", "LS|") + '\n' + entry(7'200'001, "command", "bar 101") + '\n'
                + entry(14'400'001, "received", "LS|")
            << QStringList{"expect-received LS|", "sleep 3600", "bar 101", "expect-received --within 3600 LS|"};
        QTest::newRow("a line feed in a command's word") << entry(1, "command", R"(message 101 1 \"hi\ncheckout 777\")")
                                                         << QStringList{R"(message 101 1 "hi<0x0a>checkout 777")"};
        QTest::newRow("a tab in a command's word")
            << entry(1, "command", "checkin 101 \\\"A\\tB\\\" EN") << QStringList{R"(checkin 101 "A<0x09>B" EN)"};
        QTest::newRow("a start that carries a command")
            << entry(1, "command", R"(start 1\ncheckout 777)") + '\n' + entry(2, "command", R"(quit\nstart 1|)")
            << QStringList{};
        QTest::newRow("a word the command language cannot write")
            << entry(1, "command", R"(checkout 777\u001b\")") << QStringList{};
        QTest::newRow("a command that is none")
            << entry(1, "command", R"(checkout 101\r\ncheckout 777)") << QStringList{};
    }

    void scriptsOfHostileRecordings()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QStringList, lines);
        const auto read = parseRecording("f.jsonl", HeaderLine + '\n' + entries + '\n');
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        const Recording &recording = std::get<Recording>(read);
        // Through the file, as --script reads it.
        const QString text = scriptOf(recording);
        QFile file(m_dir.filePath("made.scenario"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        const auto parsed = pmsbench::readScript(file.fileName());
        const auto *error = std::get_if<pmsbench::ScriptError>(&parsed);
        QVERIFY2(!error, qPrintable((error ? error->message : QString()) + '\n' + text));
        QStringList written;
        for (const pmsbench::ScriptLine &line : std::get<pmsbench::Script>(parsed).lines)
            written.append(line.source);
        QCOMPARE(written, lines);
        // What the script's commands and expectations hold is what was recorded.
        QList<pmsbench::Command> commands, scriptCommands;
        QStringList received, expected;
        for (const Entry &e : recording.entries) {
            const pmsbench::ParsedLine recorded = pmsbench::parseCommand(e.text);
            const auto *command = std::get_if<pmsbench::Command>(&recorded);
            if (e.kind == Kind::Command && command && !std::holds_alternative<pmsbench::command::Start>(*command)
                && !std::holds_alternative<pmsbench::command::Quit>(*command))
                commands.append(*command);
            if (e.kind == Kind::Received)
                received.append(vantrel::showControls(e.text));
        }
        for (const pmsbench::ScriptLine &line : std::get<pmsbench::Script>(parsed).lines) {
            if (const auto *command = std::get_if<pmsbench::Command>(&line.step))
                scriptCommands.append(*command);
            if (const auto *expect = std::get_if<pmsbench::scenario::ExpectReceived>(&line.step))
                expected.append(expect->record);
        }
        // Each of the script's commands is one recorded, in the order recorded.
        qsizetype next = 0;
        for (const pmsbench::Command &command : std::as_const(scriptCommands)) {
            while (next < commands.size() && !(commands[next] == command))
                ++next;
            QVERIFY(next++ < commands.size());
        }
        QCOMPARE(expected.size(), received.size());
        for (qsizetype i = 0; i < received.size(); ++i)
            QVERIFY2(recordMatches(expected[i], received[i]), qPrintable(expected[i]));
    }

    // The recorded session played against the same interface matches; an
    // interface changed in one field differs, and the field is named.
    void replayedAgainstTheInterface_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("told");
        QTest::newRow("the same interface")
            << "1250" << QStringList{} << 0 << "8 matched, 0 changed, 0 missing, 0 extra"
            << "";
        QTest::newRow("as fast as it answers")
            << "1250" << QStringList{"--speed", "max"} << 0 << "8 matched, 0 changed, 0 missing, 0 extra"
            << "";
        QTest::newRow("twice as fast") << "1250" << QStringList{"--speed", "2"} << 0
                                       << "8 matched, 0 changed, 0 missing, 0 extra"
                                       << "";
        QTest::newRow("one field changed") << "1350" << QStringList{} << 1 << "7 matched, 1 changed, 0 missing, 0 extra"
                                           << "?   TA: \"1250\" -> \"1350\"";
        QTest::newRow("the changed field ignored")
            << "1350" << QStringList{"--ignore-field", "TA"} << 0 << "8 matched, 0 changed, 0 missing, 0 extra"
            << "";
    }

    void replayedAgainstTheInterface()
    {
        QFETCH(QString, amount);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, summary);
        QFETCH(QString, told);
        const quint16 port = freePort();
        const QString junit = m_dir.filePath("replay.xml");
        BenchProcess bench;
        bench.start(QStringList{"--replay", m_recorded, "--port", QString::number(port), "--junit", junit} + options);
        Interface interface;
        QVERIFY(interface.holdLink(port));
        QVERIFY(interface.post(amount));
        QVERIFY(interface.end());
        QVERIFY(bench.exitedWith(status));
        QCOMPARE(bench.lines().last(), summary);
        QVERIFY2(bench.errors().contains(told), qPrintable(bench.errors()));
        QFile report(junit);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray xml = report.readAll();
        QVERIFY(xml.contains(R"(tests="8")"));
        QVERIFY(xml.contains(status == 0 ? R"(failures="0")" : R"(failures="1")"));
    }

    // The script made from a recording passes against the same interface.
    void scriptOfARecordingPasses()
    {
        BenchProcess toScript;
        toScript.start({"--to-script", m_recorded});
        QVERIFY(toScript.exitedWith(0));
        const QString script = m_dir.filePath("made.scenario");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toScript.lines().join(u'\n').toUtf8() + '\n');
        file.close();
        const quint16 port = freePort();
        BenchProcess bench;
        bench.start({"--script", script, "--link-mode", "standard", "--port", QString::number(port)});
        Interface interface;
        QVERIFY(interface.holdLink(port));
        QVERIFY(interface.post("1250"));
        QVERIFY(interface.end());
        QVERIFY2(bench.exitedWith(0), qPrintable(bench.errors()));
        QCOMPARE(bench.lines().last(), QString("8 passed, 0 failed"));
    }

    // A session of two links is recorded under their names, with a command
    // for one link apart from those for both; it replays on both links, each
    // on its recorded port, and becomes a script for both.
    void severalLinksRecordedAndReplayed()
    {
        const QList<quint16> ports = freePorts(2);
        const quint16 pbxPort = ports[0], vmPort = ports[1];
        const QStringList links{"--link", QString("pbx=%1,standard").arg(pbxPort), "--link",
                                QString("vm=%1,standard,UTF-8").arg(vmPort)};
        // Both interfaces hold their link, each posts a call, then ends.
        const auto session = [&](const std::function<void(const QString &)> &operatorSays) {
            Interface pbx;
            Interface vm;
            if (!pbx.holdLink(pbxPort) || !vm.holdLink(vmPort))
                return false;
            operatorSays("@pbx answer normal");
            operatorSays("checkin 101 Smith EN");
            if (!pbx.post("1250") || !vm.post("700"))
                return false;
            operatorSays("checkout 101");
            return pbx.end() && vm.end();
        };
        const QString recorded = m_dir.filePath("two.jsonl");
        {
            BenchProcess bench;
            bench.start(QStringList{"--headless", "--record", recorded} + links);
            QVERIFY(session([&](const QString &line) { bench.command(line.toUtf8()); }));
            QVERIFY(QTest::qWaitFor([&] { return bench.lines().filter("The interface has gone").size() == 2; }));
            bench.command("quit");
            QVERIFY(bench.exitedWith(0));
        }
        const auto read = readRecording(recorded);
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        const Recording &recording = std::get<Recording>(read);
        QCOMPARE(recording.header.links,
                 QList<LinkInfo>({{"pbx", "standard", "ISO-8859-1", QString::number(pbxPort)},
                                  {"vm", "standard", "UTF-8", QString::number(vmPort)}}));
        const QMap<QString, QStringList> commands = textsByLink(recording.entries, Kind::Command);
        QCOMPARE(commands.value("pbx"), QStringList{"answer normal"});
        QCOMPARE(commands.value(""), QStringList({"checkin 101 Smith EN", "checkout 101", "quit"}));
        QCOMPARE(textsByLink(recording.entries, Kind::Received).value("vm").size(), 8);

        {
            BenchProcess bench;
            bench.start({"--replay", recorded, "--speed", "max"});
            QVERIFY(session([](const QString &) {}));
            QVERIFY2(bench.exitedWith(0), qPrintable(bench.errors()));
            QCOMPARE(bench.lines().last(), QString("16 matched, 0 changed, 0 missing, 0 extra"));
        }

        BenchProcess toScript;
        toScript.start({"--to-script", recorded});
        QVERIFY(toScript.exitedWith(0));
        const QStringList script = toScript.lines();
        QVERIFY2(script.contains("@pbx answer normal") && script.contains("checkin 101 Smith EN")
                     && !script.filter(QRegularExpression("^expect-received --link vm PS\\|RN101\\|P#1\\|TA700\\|"))
                             .isEmpty()
                     && script.contains(QString("# Run it with: Pmsbench --script FILE --link "
                                                "pbx=%1,standard,ISO-8859-1 --link vm=%2,standard,UTF-8")
                                            .arg(pbxPort)
                                            .arg(vmPort)),
                 qPrintable(script.join(u'\n')));
        const QString scriptFile = m_dir.filePath("two.scenario");
        QFile file(scriptFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.join(u'\n').toUtf8() + '\n');
        file.close();
        BenchProcess bench;
        bench.start(QStringList{"--script", scriptFile} + links);
        QVERIFY(session([](const QString &) {}));
        QVERIFY2(bench.exitedWith(0), qPrintable(bench.errors()));
        QCOMPARE(bench.lines().last(), QString("16 passed, 0 failed"));
    }

    // A recording that cannot be played ends with status 2 before anything
    // listens; one whose interface never comes ends after --within with 1.
    void replaysThatCannotRun_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told");
        const QByteArray header = HeaderLine + '\n';
        QTest::newRow("no JSON") << header + "LS|\n" << QStringList{} << 2 << "r.jsonl:2: not JSON";
        QTest::newRow("another version") << QByteArray(R"j({"version":9})j"
                                                       "\n")
                                         << QStringList{} << 2 << "r.jsonl:1: version 9";
        QTest::newRow("another mode") << header << QStringList{"--link-mode", "classic"} << 2
                                      << "r.jsonl:1: link pms was recorded in the standard mode, not in the classic";
        QTest::newRow("speed of nothing")
            << header << QStringList{"--speed", "0"} << 2 << "--speed is a number above 0";
        QTest::newRow("a field of three characters")
            << header << QStringList{"--ignore-field", "TAX"} << 2 << "--ignore-field takes a field identifier";
        QTest::newRow("nobody comes") << header << QStringList{"--within", "0.3"} << 1
                                      << "no interface sent a record within 0.3 s";
        QTest::newRow("cut off, and nobody comes")
            << header + entry(1, "received", "LS|") + "\n{\"t\":2," << QStringList{"--within", "0.3"} << 1
            << "r.jsonl:3: the last line is cut off; it is left out";
    }

    void replaysThatCannotRun()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, told);
        QFile file(m_dir.filePath("r.jsonl"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const quint16 port = freePort();
        BenchProcess bench;
        bench.process.setWorkingDirectory(m_dir.path());
        bench.start(QStringList{"--replay", "r.jsonl", "--port", QString::number(port)} + options);
        // Whether it listened at any time while it ran: a replay that cannot
        // be played never does, one that waits for its interface does.
        bool listened = false;
        QVERIFY(bench.process.waitForStarted());
        while (bench.process.state() == QProcess::Running && !listened) {
            TestPeer peer;
            listened = peer.connectTo(port, 20);
            QTest::qWait(5);
        }
        QVERIFY(bench.exitedWith(status));
        QVERIFY2(bench.errors().contains(told), qPrintable(bench.errors()));
        QCOMPARE(listened, status != 2);
    }

    // What came before the end is in the file, however the program ends.
    // The received records are kept as bytes and decoded when written, in
    // the link's code page.
    void recordingEndsWithTheProgram_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("between"); // a record's bytes, framed, sent after LS
        QTest::addColumn<QString>("betweenRecorded");
        QTest::newRow("quit") << false << "ISO-8859-1" << QByteArray() << QString();
        QTest::newRow("SIGTERM") << true << "ISO-8859-1" << QByteArray() << QString();
        QTest::newRow("UTF-8 text") << false << "UTF-8" << QByteArray("\x02ZZ|Gr\xc3\xbc\xc3\x9f" "e|\x03")
                                    << QString::fromUtf8("ZZ|Gr\u00fc\u00dfe|");
        QTest::newRow("the same bytes in ISO-8859-1")
            << false << "ISO-8859-1" << QByteArray("\x02ZZ|Gr\xc3\xbc\xc3\x9f" "e|\x03")
            << QString::fromLatin1("ZZ|Gr\xc3\xbc\xc3\x9f" "e|");
    }

    void recordingEndsWithTheProgram()
    {
        QFETCH(bool, signal);
        QFETCH(QString, encoding);
        QFETCH(QByteArray, between);
        QFETCH(QString, betweenRecorded);
        const QString recorded = m_dir.filePath("ending.jsonl");
        const quint16 port = freePort();
        BenchProcess bench;
        bench.start({"--headless", "--port", QString::number(port), "--encoding", encoding, "--record", recorded});
        TestPeer peer;
        QVERIFY(QTest::qWaitFor([&] { return peer.connectTo(port, 200); }, 5000));
        peer.sendRecord("LS|");
        if (!between.isEmpty())
            peer.send(between);
        peer.sendRecord("RE|RN101|CS2|");
        QVERIFY(bench.waitForLine("New Roomstatus at room 101 Status 2"));
        if (signal)
            bench.process.terminate();
        else
            bench.command("quit");
        QVERIFY(bench.exitedWith(0));
        const auto read = readRecording(recorded);
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        QStringList received{"LS|", "RE|RN101|CS2|"};
        if (!betweenRecorded.isEmpty())
            received.insert(1, betweenRecorded);
        QCOMPARE(textsByLink(std::get<Recording>(read).entries, Kind::Received).value("pms"), received);
    }

    // A record sent right before quit, and the LE that the standard mode
    // sends at quit, are in the file after the commands that made them:
    // the event loop that would have told of them has ended by then.
    void lastRecordsSentAreRecorded_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("commands");
        QTest::addColumn<QString>("lastSent"); // its start
        QTest::newRow("classic, a command and quit") << "classic" << QByteArray("bar 101\nquit") << "RE|RN101|CS0|";
        QTest::newRow("standard, the LE of quit") << "standard" << QByteArray("quit") << "LE|";
        QTest::newRow("standard, a command and quit")
            << "standard" << QByteArray("equipment 101 cos 2\nquit") << "LE|";
    }

    void lastRecordsSentAreRecorded()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, commands);
        QFETCH(QString, lastSent);
        const QString recorded = m_dir.filePath("last.jsonl");
        const quint16 port = freePort();
        BenchProcess bench;
        bench.start({"--headless", "--link-mode", mode, "--port", QString::number(port), "--record", recorded});
        TestPeer peer;
        QVERIFY(QTest::qWaitFor([&] { return peer.connectTo(port, 200); }, 5000));
        if (mode == "classic") {
            peer.sendRecord("LS|");
        } else {
            QVERIFY(peer.waitForFrames(1)); // the bench's LS
            peer.sendRecord("LD|IFPBX|V#2.1|" + QString::fromLatin1(now()));
            peer.sendRecord("LA|" + QString::fromLatin1(now()));
        }
        QVERIFY(peer.waitForFrames(mode == "classic" ? 1 : 2)); // LA
        QVERIFY(bench.waitForLine("Success of Emulator start, please use now desired functions"));
        bench.command(commands);
        if (mode == "standard") {
            QVERIFY(QTest::qWaitFor([&] { return peer.records().join(u' ').contains("LE|"); }, 5000));
            peer.sendRecord("LE|" + QString::fromLatin1(now()));
        }
        QVERIFY(bench.exitedWith(0));

        const auto read = readRecording(recorded);
        QVERIFY2(std::holds_alternative<Recording>(read), qPrintable(problemOf(read)));
        const Recording &recording = std::get<Recording>(read);
        QCOMPARE(recording.header.program, QStringLiteral("Pmsbench " PMSBENCH_VERSION));
        // What the peer got, in its order, and each after the command that sent it.
        const QStringList sent = textsByLink(recording.entries, Kind::Sent).value("pms");
        QVERIFY(peer.waitForFrames(int(sent.size())));
        QCOMPARE(sent, peer.records());
        QVERIFY2(sent.last().startsWith(lastSent), qPrintable(sent.join(u' ')));
        qsizetype quitAt = -1;
        qsizetype lastSentAt = -1;
        for (qsizetype i = 0; i < recording.entries.size(); ++i) {
            const Entry &e = recording.entries[i];
            if (e.kind == Kind::Command && e.text == u"quit")
                quitAt = i;
            if (e.kind == Kind::Sent)
                lastSentAt = i;
        }
        QVERIFY(quitAt >= 0);
        QCOMPARE(lastSentAt > quitAt, mode == "standard");
    }

    // Recording over the recording played would put the new session in the
    // place of the one it is compared with: refused, the file left as it was.
    void replayIsNotRecordedOver()
    {
        QFile file(m_recorded);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        BenchProcess bench;
        bench.start({"--replay", m_recorded, "--port", QString::number(freePort()), "--record", m_recorded});
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().contains("--record: " + m_recorded + " is the recording that --replay plays"),
                 qPrintable(bench.errors()));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void replayOptionsGoWithReplay()
    {
        BenchProcess bench;
        bench.start({"--headless", "--speed", "max"});
        QVERIFY(bench.exitedWith(2));
        QVERIFY2(bench.errors().contains("--speed goes with --replay"), qPrintable(bench.errors()));
    }
};

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
