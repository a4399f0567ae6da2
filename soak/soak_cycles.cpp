// 1,000 cycles of start, connect, link start, records of every kind, then
// link end, a clean close or an abrupt reset by the peer, and reconnect.
// Every record must raise its event; descriptors and resident memory must not
// grow from the first cycles to the last.

#include "soak.h"
#include "testpeer.h"

#include <QCoreApplication>

#include <sys/socket.h>

using namespace soak;
using vantrel::VANTREL2;

namespace {

enum class Ending { LinkEnd, PeerCloses, PeerResets };

void resetConnection(TestPeer &peer)
{
    // Lingering with a zero timeout makes close() send a reset instead of a FIN.
    const linger abortive{1, 0};
    ::setsockopt(int(peer.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    peer.socket().abort();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    constexpr int WarmUp = 20; // Qt and the allocator settle in the first cycles

    VANTREL2 control;
    int events = 0;
    countEvents(control, events);
    const QByteArray records = recordsOfEveryKind();
    const QString port = QString::number(freePort());

    const Figures before = measure();
    Figures settled = before;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == WarmUp)
            settled = measure();
        const Ending ending = Ending(cycle % 3);
        control.init(port);
        TestPeer peer;
        require(peer.connectTo(port.toUShort()), QStringLiteral("cycle %1: cannot connect").arg(cycle));
        events = 0;
        peer.send(records);
        if (!waitUntil([&] { return events == eventsOfEveryKind(); }))
            fail(QStringLiteral("cycle %1: %2 of %3 events").arg(cycle).arg(events).arg(eventsOfEveryKind()));
        require(waitUntil([&] { return peer.frames().size() == 1; }),
                QStringLiteral("cycle %1: no link-alive reply").arg(cycle));
        switch (ending) {
        case Ending::LinkEnd:
            peer.sendRecord(QStringLiteral("LE|DA240315|TI070000|"));
            require(waitUntil([&] { return !peer.isConnected(); }),
                    QStringLiteral("cycle %1: link end did not close").arg(cycle));
            break;
        case Ending::PeerCloses:
            peer.close();
            require(waitUntil([&] { return events == eventsOfEveryKind() + 1; }),
                    QStringLiteral("cycle %1: peer's close not reported").arg(cycle));
            break;
        case Ending::PeerResets:
            resetConnection(peer);
            require(waitUntil([&] { return events == eventsOfEveryKind() + 1; }),
                    QStringLiteral("cycle %1: peer's reset not reported").arg(cycle));
            break;
        }
    }
    control.StopCom();
    waitUntil([] { return false; }, 200); // let closed sockets go
    const Figures after = measure();

    std::printf("soak_cycles: %d cycles, every record handled\n", cycles);
    std::printf("  before:        %s\n", qPrintable(show(before)));
    std::printf("  after %2d:      %s\n", WarmUp, qPrintable(show(settled)));
    std::printf("  after %d:    %s\n", cycles, qPrintable(show(after)));
    require(after.descriptors == settled.descriptors, QStringLiteral("open descriptors grew"));
    if (memoryIsMeasurable())
        require(after.residentKiB - settled.residentKiB < 2048, QStringLiteral("resident memory grew"));
    return 0;
}
