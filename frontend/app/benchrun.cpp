/*
 * Covers what surrounds a run's event loop: trial openings of ports and serial devices before the
 * links start, the hand-over of the links to the journal and the HTTP control, and the judgement
 * of the interface once the loop has ended. The functions hold no state. A problem comes back as
 * text, empty for success, while a status passes through the links one after another and can only
 * rise.
 */
#include "app/benchrun.h"

#include "log/ruletexts.h"

#include <QHostAddress>
#include <QSerialPort>
#include <QTcpServer>

#include <algorithm>

namespace pmsbench {

namespace {

// The judgement of one link.
int judgedLinkStatus(vantrel::VANTREL2 &link, int status, bool strict, const std::function<void(const QString &)> &tell)
{
    if (link.linkMode() != vantrel::LinkMode::Standard)
        return status;
    const auto counts = link.conformanceCounts();
    tell(conformanceSummaryText(counts));
    // With strict, one counted rule lifts 0 to 1, while a status of 3 stays 3.
    return strict && !counts.isEmpty() ? std::max(status, 1) : status;
}

} // namespace

QString serialDeviceProblem(const QString &port)
{
    QSerialPort probe;
    probe.setPortName(serialDevice(port));
    if (probe.open(QIODevice::ReadWrite))
        return {};
    return QStringLiteral("cannot open the serial device %1: %2").arg(serialDevice(port), probe.errorString());
}

QString portsInUse(const QList<NamedLink> &links, const QString &address, bool hotels)
{
    for (const NamedLink &link : links) {
        if (isSerialPort(link.port)) {
            if (const QString problem = serialDeviceProblem(link.port); !problem.isEmpty())
                return QStringLiteral("--link %1: %2").arg(link.name, problem);
            continue;
        }
        // The probe dies at the end of each turn, which frees the port for the link that listens
        // on it later.
        QTcpServer probe;
        if (!probe.listen(address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address),
                          quint16(link.port.toUInt())))
            return (hotels ? QStringLiteral("--hotels: port %2 of %1 cannot be listened on: %3")
                           : QStringLiteral("--link %1: port %2 cannot be listened on: %3"))
                .arg(link.name, link.port, probe.errorString());
    }
    return {};
}

QString serveApi(std::unique_ptr<api::Server> &control, Journal &journal, const api::Endpoint &endpoint,
                 const LinkSet &links, const decltype(api::Bench::run) &run)
{
    // Watching comes first, so the journal follows the links before the control can take a
    // request.
    journal.watch(links);
    control = std::make_unique<api::Server>(api::Bench{links, journal, run}, endpoint.token);
    return control->listen(endpoint);
}

int judgedStatus(const LinkSet &links, int status, bool strict, const std::function<void(const QString &)> &tell)
{
    for (qsizetype i = 0; i < links.size(); ++i) {
        status = judgedLinkStatus(*links.at(i).control, status, strict,
                                  [&](const QString &text) { tell(linkText(links.shownName(i), text)); });
    }
    return status;
}

} // namespace pmsbench
