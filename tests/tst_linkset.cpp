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
