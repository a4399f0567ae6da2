#include "link/linkset.h"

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
};

QTEST_MAIN(TestLinkSet)
#include "tst_linkset.moc"
