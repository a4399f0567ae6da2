// 100 MB without ETX, then a valid record, which must be handled; resident
// memory stays bounded. Once inside an open frame (after an STX), once outside
// any frame (no STX at all).

#include "soak.h"
#include "testpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace soak;
using vantrel::VANTREL2;

namespace {

constexpr qint64 FloodBytes = 100 * 1000 * 1000;

// Writes the flood no faster than loopback takes it, so that the test peer's
// own buffer stays small and what grows is the control's.
void flood(TestPeer &peer, const QByteArray &start, char filler)
{
    const QByteArray chunk(256 * 1024, filler);
    peer.socket().write(start);
    for (qint64 sent = 0; sent < FloodBytes; sent += chunk.size()) {
        require(waitUntil([&] { return peer.socket().bytesToWrite() < 1024 * 1024; }), QStringLiteral("flood stalled"));
        require(peer.isConnected(), QStringLiteral("the control dropped the connection"));
        peer.socket().write(chunk);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    VANTREL2 control;
    int wakeups = 0;
    QObject::connect(&control, &VANTREL2::CommunicationStarted, &control, [&] { ++wakeups; });
    const quint16 port = freePort();
    control.init(QString::number(port));
    TestPeer peer;
    require(peer.connectTo(port), QStringLiteral("cannot connect"));
    peer.sendRecord(QStringLiteral("LS|"));
    require(waitUntil([&] { return wakeups == 1; }), QStringLiteral("first link start not handled"));

    const Figures before = measure();
    std::printf("soak_noetx: before:             %s\n", qPrintable(show(before)));
    struct Phase
    {
        const char *name;
        QByteArray start;
    };
    const Phase phases[] = {{"open frame", QByteArray("\x02LS|")}, {"outside a frame", QByteArray("junk")}};
    for (const Phase &phase : phases) {
        QElapsedTimer clock;
        clock.start();
        flood(peer, phase.start, 'A');
        peer.sendRecord(QStringLiteral("LS|"));
        const int expected = wakeups + 1;
        require(waitUntil([&] { return wakeups == expected; }, 60000),
                QStringLiteral("%1: the record after 100 MB was not handled").arg(phase.name));
        const Figures after = measure();
        std::printf("  100 MB %-15s %s, record handled, %.0f MB/s\n", phase.name, qPrintable(show(after)),
                    FloodBytes / 1e3 / double(clock.elapsed()));
        if (memoryIsMeasurable())
            require(after.peakKiB - before.peakKiB < 16 * 1024,
                    QStringLiteral("peak resident memory grew by 16 MiB or more"));
    }
    require(peer.isConnected(), QStringLiteral("the link did not stay up"));
    return 0;
}
