// A link on a serial line: the device opened in place of a listener, what
// its acknowledgements find told as the control tells the rest, and its
// faults on demand. Everything above the line is the link as on TCP.

#include "control/vantrel2_p.h"

#include "control/serialline.h"
#include "rules/conformance.h"
#include "wire/wire.h"

namespace vantrel {

namespace {

standard::Rule ruleOf(serial::LineFault::Kind kind)
{
    switch (kind) {
    case serial::LineFault::NotAcknowledged:
        return standard::Rule::RecordNotAcknowledged;
    case serial::LineFault::ChecksumWrong:
        return standard::Rule::ChecksumWrong;
    case serial::LineFault::Repeated:
        break;
    }
    return standard::Rule::RecordRepeated;
}

} // namespace

void VANTREL2::Private::openSerialLine(QStringView text)
{
    const auto settings = serial::lineSettingsOf(text);
    if (const QString *problem = std::get_if<QString>(&settings))
        throw LinkError(QStringLiteral("serial line %1: %2").arg(text, *problem));
    socket->openSerial(std::get<serial::LineSettings>(settings));
    SerialLine *line = socket->serialLine();
    const auto recordOf = [this](const QByteArray &frame) {
        return codec.decode(QByteArrayView(frame).sliced(1, frame.size() - 2));
    };
    // Told from the event loop: the line may find these while a method of
    // ours waits for the link's last words.
    QObject::connect(line, &SerialLine::givenUp, q, [this, recordOf](const QByteArray &frame, int transmissions) {
        qCDebug(lcWire).noquote() << "given up after" << transmissions << "transmissions:" << showControls(frame);
        QMetaObject::invokeMethod(
            q, [control = q, record = recordOf(frame), transmissions] { emit control->RecordGivenUp(record, transmissions); },
            Qt::QueuedConnection);
    });
    QObject::connect(line, &SerialLine::lost, q, [this, line](const QString &reason) {
        QMetaObject::invokeMethod(
            q, [control = q, device = line->settings().device, reason] { emit control->SerialLineLost(device, reason); },
            Qt::QueuedConnection);
    });
    QObject::connect(line, &SerialLine::fault, q, [this, recordOf](const serial::LineFault &fault) {
        qCDebug(lcWire).noquote() << "serial line:" << fault.detail + u':' << showControls(fault.frame);
        if (isStandard())
            apply(machine.lineFault(ruleOf(fault.kind), fault.detail, recordOf(fault.frame)), true);
    });
    QObject::connect(line, &SerialLine::notSent, q, [this, recordOf](const QByteArray &frame) {
        notSent(recordOf(frame), QStringLiteral("the serial line closed before it was acknowledged"), frame);
    });
    QObject::connect(line, &SerialLine::modemLinesChanged, q, [this] { stateTouched(); });
}

QString VANTREL2::InjectSerialFault(SerialFault fault, int count)
{
    SerialLine *line = d->socket->serialLine();
    if (!line)
        return QStringLiteral("the link is not on a serial line");
    if (count < 1 || count > MaxSerialFaultCount)
        return QStringLiteral("a count is 1 to %1, not %2").arg(MaxSerialFaultCount).arg(count);
    line->inject(fault == SerialFault::Nak     ? serial::Fault::Nak
                 : fault == SerialFault::NoAck ? serial::Fault::NoAck
                                               : serial::Fault::BadChecksum,
                 count);
    return {};
}

QString VANTREL2::serialLineState() const
{
    const SerialLine *line = d->socket->serialLine();
    return line ? line->stateText() : QString();
}

} // namespace vantrel
