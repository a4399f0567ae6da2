#include "soak.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace soak {

namespace {

qint64 statusKiB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

Figures measure()
{
    Figures figures;
    figures.descriptors = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    figures.residentKiB = statusKiB("VmRSS");
    figures.peakKiB = statusKiB("VmHWM");
    return figures;
}

QString show(const Figures &figures)
{
    return QStringLiteral("%1 descriptors, %2 KiB resident, %3 KiB peak")
        .arg(figures.descriptors)
        .arg(figures.residentKiB)
        .arg(figures.peakKiB);
}

bool memoryIsMeasurable()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return true;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the loop now and then to look at the deadline
    tick.start(20);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void fail(const QString &reason)
{
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(reason));
    std::exit(1);
}

void countEvents(vantrel::VANTREL2 &control, int &count)
{
    using vantrel::VANTREL2;
    auto add = [&count] { ++count; };
    QObject::connect(&control, &VANTREL2::RoomstatusChange, &control, add);
    QObject::connect(&control, &VANTREL2::WakeupRequestFromGuest, &control, add);
    QObject::connect(&control, &VANTREL2::WakeupCancelFromGuest, &control, add);
    QObject::connect(&control, &VANTREL2::WakeupAnswer, &control, add);
    QObject::connect(&control, &VANTREL2::PhoneChargeByValue, &control, add);
    QObject::connect(&control, &VANTREL2::PhoneChargeByPMS, &control, add);
    QObject::connect(&control, &VANTREL2::PhoneChargeByPulses, &control, add);
    QObject::connect(&control, &VANTREL2::MinibarCharge, &control, add);
    QObject::connect(&control, &VANTREL2::CommunicationStarted, &control, add);
    QObject::connect(&control, &VANTREL2::EndOfCommunication, &control, add);
    QObject::connect(&control, &VANTREL2::CommunicationStopped, &control, add);
}

namespace {
const char *const everyKind[] = {
    "LS|DA240315|TI063000|",
    "RE|RN101|CS2|",
    "WA|RN101|DA240315|TI063000|ASOK|",
    "WR|RN101|DA240315|TI063000|",
    "WC|RN101|DA240315|TI063000|",
    "PS|PTT|RN204|DA150614|TI093005|DD0612345678|DU000142|",
    "PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|",
    "PS|MP7|RN204|P#318|DA150614|TI094510|DD0612345678|",
    "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|",
};
} // namespace

QByteArray recordsOfEveryKind()
{
    QByteArray block;
    for (const char *record : everyKind)
        block += '\x02' + QByteArray(record) + '\x03';
    return block;
}

int eventsOfEveryKind()
{
    return int(std::size(everyKind));
}

} // namespace soak
