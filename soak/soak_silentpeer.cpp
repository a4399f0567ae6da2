// A peer connects and sends nothing; a storm of second peers tries to connect
// and is refused, each at once; the first stays served throughout.

#include "soak.h"
#include "testpeer.h"

#include <QCoreApplication>
#include <QTcpSocket>

using namespace soak;
using vantrel::VANTREL2;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int attempts = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    VANTREL2 control;
    const quint16 port = freePort();
    control.init(QString::number(port));
    TestPeer silent;
    require(silent.connectTo(port), QStringLiteral("the first peer cannot connect"));
    // The first peer has certainly been taken once a record of ours reaches it.
    require(waitUntil([&] {
                control.guestchange();
                return !silent.frames().isEmpty();
            }),
            QStringLiteral("the first peer is not served"));
    waitUntil([] { return false; }, 1000); // silence
    silent.clearReceived();

    const Figures before = measure();
    int refused = 0;
    for (int i = 0; i < attempts; ++i) {
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, port);
        require(waitUntil([&] {
                    return second.state() == QAbstractSocket::UnconnectedState
                        || second.state() == QAbstractSocket::ConnectedState;
                }),
                QStringLiteral("attempt %1 hangs").arg(i));
        if (second.state() == QAbstractSocket::UnconnectedState
            && second.error() == QAbstractSocket::ConnectionRefusedError)
            ++refused;
    }
    waitUntil([] { return false; }, 200);
    const Figures after = measure();

    silent.sendRecord(QStringLiteral("LS|"));
    control.CheckoutClient(QStringLiteral("101"), false);
    require(waitUntil([&] { return silent.frames().size() == 2; }),
            QStringLiteral("the first peer is no longer served"));
    require(silent.records().contains(QStringLiteral("GO|RN101|GSN|")),
            QStringLiteral("wrong record to the first peer"));

    std::printf("soak_silentpeer: %d of %d second peers refused, the silent first peer still served\n", refused,
                attempts);
    std::printf("  before: %s\n  after:  %s\n", qPrintable(show(before)), qPrintable(show(after)));
    require(refused == attempts, QStringLiteral("a second peer was not refused"));
    require(after.descriptors == before.descriptors, QStringLiteral("open descriptors grew"));
    return 0;
}
