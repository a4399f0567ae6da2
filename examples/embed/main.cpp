// Hosts one link control on the port given and prints every event it raises,
// one line each, until it is interrupted.
#include <vantrel/linkerror.h>
#include <vantrel/vantrel2.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>

namespace {

void print(const QString &event, const QStringList &values = {})
{
    const QString line = values.isEmpty() ? event : event + u' ' + values.join(u' ');
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout); // a pipe would otherwise hold the lines back
}

// The interface's date and time, without a zone: it names none.
QString text(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: embed PORT\n");
        return 2;
    }

    vantrel::VANTREL2 link;
    using V = vantrel::VANTREL2;
    QObject::connect(&link, &V::CommunicationStarted, [] { print("CommunicationStarted"); });
    QObject::connect(&link, &V::EndOfCommunication, [] { print("EndOfCommunication"); });
    QObject::connect(&link, &V::CommunicationStopped, [] { print("CommunicationStopped"); });
    QObject::connect(&link, &V::RoomstatusChange, [](const QString &room, const QString &status) {
        print("RoomstatusChange", {room, status});
    });
    QObject::connect(&link, &V::WakeupRequestFromGuest, [](const QString &room, const QDateTime &time) {
        print("WakeupRequestFromGuest", {room, text(time)});
    });
    QObject::connect(&link, &V::WakeupCancelFromGuest, [](const QString &room, const QDateTime &time) {
        print("WakeupCancelFromGuest", {room, text(time)});
    });
    QObject::connect(&link, &V::WakeupAnswer, [](const QString &room, const QDateTime &time, const QString &success) {
        print("WakeupAnswer", {room, text(time), success});
    });
    QObject::connect(
        &link, &V::PhoneChargeByValue,
        [](const QString &room, double charge, const QDateTime &time, const QString &digits, qint32 posting) {
            print("PhoneChargeByValue",
                  {room, QString::number(charge, 'f', 2), text(time), digits, QString::number(posting)});
        });
    QObject::connect(&link, &V::PhoneChargeByPMS,
                     [](const QString &room, const QDateTime &time, const QString &digits, qint32 duration) {
                         print("PhoneChargeByPMS", {room, text(time), digits, QString::number(duration)});
                     });
    QObject::connect(
        &link, &V::PhoneChargeByPulses,
        [](const QString &room, qint32 pulses, const QDateTime &time, const QString &digits, qint32 posting) {
            print("PhoneChargeByPulses", {room, QString::number(pulses), text(time), digits, QString::number(posting)});
        });
    QObject::connect(
        &link, &V::MinibarCharge,
        [](const QString &room, const QString &article, qint32 amount, const QDateTime &time, const QString &posting) {
            print("MinibarCharge", {room, article, QString::number(amount), text(time), posting});
        });

    // init ends with a LinkError when the port is no number or cannot be used.
    try {
        link.init(QString::fromLocal8Bit(argv[1]));
    } catch (const vantrel::LinkError &error) {
        std::fprintf(stderr, "embed: %s\n", error.what());
        return 2;
    }
    print("listening", {QString::fromLocal8Bit(argv[1])});
    return QCoreApplication::exec();
}
