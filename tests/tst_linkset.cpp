#include "link/journal.h"
#include "link/linkset.h"

#include "serialpeer.h"
#include "testpeer.h"

#include <QTest>

using namespace pmsbench;

class TestLinkSet : public QObject
{
    Q_OBJECT

private slots:
    // A link that cannot listen is named in the failure, and keeps none of
    // the links after it from listening.
    void startGoesOnPastALinkThatCannotListen()
    {
        QObject owner;
        LinkSet links(&owner);
        const quint16 port = freePort();
        links.add("pbx", "99999");
        links.add("vm", QString::number(port));
        QStringList lines;
        const LinkSet::Writer write
            = [&](qsizetype link, const LogLine &line) { lines.append(links.at(link).name + ": " + line.text()); };
        try {
            links.start(write);
            QFAIL("the start of a link on port 99999 did not fail");
        } catch (const vantrel::LinkError &error) {
            QVERIFY2(error.message().startsWith("pbx: port 99999"), qPrintable(error.message()));
        }
        QVERIFY2(lines.contains("vm: Please start now Corvane"), qPrintable(lines.join('\n')));
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
    }

    // The journal numbers what crosses a real link in order, keeps the
    // newest within its bound and counts what the bound let go.
    void journalKeepsTheNewestWithinItsBound()
    {
        QObject owner;
        LinkSet links(&owner);
        const quint16 port = freePort();
        links.add("pbx", QString::number(port));
        Journal journal(3);
        journal.watch(links);
        links.start([](qsizetype, const LogLine &) {});
        TestPeer peer;
        QVERIFY(peer.openLink(port));
        for (int i = 0; i < 4; ++i)
            peer.sendRecord(QStringLiteral("GARBAGE%1").arg(i));
        QTRY_VERIFY(journal.lastSeq() >= 6);
        QCOMPARE(qsizetype(journal.entries().size()), 3);
        QCOMPARE(journal.dropped(), journal.lastSeq() - 3);
        QCOMPARE(journal.entries().back().seq, journal.lastSeq());
        const auto newest = journal.since(journal.lastSeq() - 1);
        QCOMPARE(qsizetype(newest.size()), 1);
        QCOMPARE(newest.front().seq, journal.lastSeq());
        QCOMPARE(journal.since(journal.lastSeq()).size(), size_t(0));
        journal.clear({Journal::Kind::Received, Journal::Kind::Sent, Journal::Kind::Dropped});
        QCOMPARE(journal.entries().size(), size_t(0));
        QCOMPARE(journal.dropped(), quint64(0));
    }

    void journalField_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("value");
        QTest::newRow("room") << "PS|RN101|TA100|" << "RN" << "101";
        QTest::newRow("last, no closing bar") << "PS|TA100|RN102" << "RN" << "102";
        QTest::newRow("an id inside another's value") << "PS|XRN1|RN2|" << "RN" << "2";
        QTest::newRow("absent") << "PS|TA100|" << "RN" << "";
        QTest::newRow("a classic record") << "GI0101" << "RN" << "";
    }
    void journalField()
    {
        QFETCH(QString, record);
        QFETCH(QString, id);
        Journal::Entry entry;
        entry.record = record;
        QTEST(entry.field(id), "value");
    }

    // A serial link beside a TCP link on one hotel: a check-in goes out on
    // both, and a posting on the serial line lands on the hotel's folio.
    void serialLinkBesideATcpLink()
    {
        QObject owner;
        LinkSet links(&owner);
        SerialPeer line;
        QVERIFY(line.isOpen());
        const quint16 port = freePort();
        for (auto [name, where] : {std::pair{"pbx", line.port()}, std::pair{"vm", QString::number(port)}})
            links.add(name, where).setLinkMode(vantrel::LinkMode::Standard);
        links.start([](qsizetype, const LogLine &) {});
        QVERIFY(line.waitForRecords(1));
        for (const char *record : {"LD|IFPB|V#1|", "LR|RIGI|FLRNGNG#|", "LR|RIPS|FLRNPTTAP#|", "LR|RIPA|FLASP#RN|", "LA|"})
            line.sendRecord(QString::fromLatin1(record));
        TestPeer vm;
        QVERIFY(vm.connectTo(port));
        QVERIFY(vm.waitForFrames(1));
        for (const char *record : {"LD|IFVM|V#1|", "LR|RIGI|FLRNGN|", "LA|"})
            vm.sendRecord(QString::fromLatin1(record));
        QVERIFY(QTest::qWaitFor([&] {
            return links.at(0).control->linkState() == vantrel::LinkState::Up
                && links.at(1).control->linkState() == vantrel::LinkState::Up;
        }));
        QCOMPARE(links.run(command::CheckIn{"101", "Quendal", "EA", false, {}}, [](qsizetype, const LogLine &) {}),
                 QString());
        QVERIFY(line.waitForRecords(3));
        QVERIFY2(line.records().at(2).startsWith("GI|RN101|GNQuendal|G#"), qPrintable(line.records().at(2)));
        QVERIFY(vm.waitForFrames(3));
        QVERIFY(vm.records().at(2).startsWith("GI|RN101|GNQuendal|"));
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
        line.sendRecord("PS|RN101|PTC|TA250|P#1|" + stamp);
        QVERIFY(line.waitForRecords(4));
        QVERIFY2(line.records().at(3).startsWith("PA|ASOK|P#1|"), qPrintable(line.records().at(3)));
        QCOMPARE(links.at(1).control->hotel().guests.first().balance, 2.5);
        QVERIFY(!line.checksumsRight().contains(false));
    }
};

QTEST_MAIN(TestLinkSet)
#include "tst_linkset.moc"
