// The classic link's own rules: the link as this bench has always held it.
// LS is answered LA and starts the link, LE ends it and stops listening,
// and every other record is an event for the host.

#include "control/vantrel2_p.h"

#include "classic/decoder.h"
#include "classic/records.h"
#include "wire/wire.h"

namespace vantrel {

QString classicCodePageProblem(const QString &codePage)
{
    return QStringLiteral("the classic link mode reads records byte by byte, and %1 writes some characters with "
                          "bytes that read as \"|\", STX, ETX or other ASCII characters; use it in the standard "
                          "link mode")
        .arg(codePage);
}

void VANTREL2::Private::classicReceived(QByteArrayView frame)
{
    const inbound::Event event = inbound::decodeRecord(frame, codec);
    if (const auto *dropped = std::get_if<inbound::Dropped>(&event)) {
        qCDebug(lcWire).noquote() << "dropped" << showControls(frame) << "-" << dropped->reason;
    } else if (std::holds_alternative<inbound::LinkStart>(event)) {
        classicStarted = true;
        stateTouched();
        transmit(records::linkAlive(QDateTime::currentDateTime()));
        emit q->CommunicationStarted();
    } else if (std::holds_alternative<inbound::LinkEnd>(event)) {
        const quint64 started = generation;
        emit q->EndOfCommunication();
        // A host that restarted the link from its handler keeps its new listener.
        if (started == generation) {
            q->resetLink();
            interfaceLeft = true;
        }
    } else {
        emitEvent(*q, event);
    }
}

void VANTREL2::Private::classicGone()
{
    ++generation;
    socket->closePeer();
    framer.reset();
    peerClosed = false;
    stoppedRaised = false;
    classicStarted = false;
    interfaceLeft = true;
    QMetaObject::invokeMethod(
        q, [control = q] { emit control->CommunicationStopped(); }, Qt::QueuedConnection);
    stateTouched();
}

} // namespace vantrel
