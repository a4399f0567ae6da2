#pragma once

#include <vantrel/vantrel2.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// How the program holds the link, from its command line: the link mode and
// the code page of the wire.
namespace pmsbench {

struct LinkSetup
{
    vantrel::LinkMode mode = vantrel::LinkMode::Classic;
    QString encoding = QStringLiteral("ISO-8859-1");
    int clockToleranceMinutes = 5; // how far the interface's clock may be off
    int resyncPace = 0; // resync records a second; 0: at once
    int silenceLimitSeconds = 0; // an up link silent this long is warned about; 0: never
    bool closeSilent = false; // and ended
    QString hotelFile; // standard mode: where the hotel is kept beyond the run; empty: in memory
    QStringList rooms; // standard mode: rooms the hotel knows besides its guests' (--rooms)
    QByteArray authKey; // standard mode: the interface's AES-128 key; empty: no authentication. Never shown
    QString virtualNumbers; // standard mode: the range FROM-TO of --did-range; empty: none
    vantrel::LinkConfigurationSettings linkConfiguration; // standard mode: what an LC tells

    // Gives the control the mode and the code page, the hotel's file and
    // rooms: throws LinkError for a file that cannot be the hotel's, or
    // rooms it cannot take.
    void applyTo(vantrel::VANTREL2 &link) const;
    // Reads the value of --rooms into rooms: empty, or the problem, naming
    // the option.
    QString readRooms(const QString &list);
    // Reads --did-range, --hotel-id, --payment-methods and --pms-versions
    // (each where given): empty, or the problem, naming the option.
    QString readVirtualNumbers(const QString &range);
    QString readLinkConfiguration(const std::optional<QString> &hotelId, const std::optional<QString> &paymentMethods,
                                  const std::optional<QString> &versions);
};

// The interface's AES-128 key from the first line of a file that only its
// owner may read: "FidCrypt0S|" and the key in Base64, or the Base64 alone.
// The key, or the problem (which never quotes the file's text).
std::variant<QByteArray, QString> authKeyFromFile(const QString &path);

// Reads the values of --link-mode and --encoding; a problem is told as the
// operator reads it, naming the option.
std::variant<LinkSetup, QString> linkSetupOf(const QString &mode, const QString &encoding);

// A link's name: ASCII letters, digits, "-" and "_", so that it stands as
// one word wherever it is written (a command line, a script, a log line).
bool isLinkName(QStringView name);

// Where a link is for its control (init) when it is a serial line:
// "serial:DEVICE,BAUD,LINE" from DEVICE[,BAUD][,LINE], or why that does not
// read (a speed not of the standard, a line setting that is not 8N1, 7E1 ...).
std::variant<QString, QString> serialPortOf(const QString &line);
inline bool isSerialPort(const QString &port)
{
    return port.startsWith(u"serial:");
}
// The device of a serial link's port, for telling it.
QString serialDevice(const QString &port);

// One link of several: --link NAME=PORT[,classic|standard][,ENCODING][,auth=FILE], or
// NAME=serial:DEVICE[,BAUD][,LINE][,classic|standard][,ENCODING][,auth=FILE].
struct NamedLink
{
    QString name;
    QString port;
    LinkSetup setup;
};
// Reads the values of --link, in order; what a value does not give is
// taken from defaults. A name or a port given twice, a name that is not
// letters, digits, "-" and "_", a port out of range, an unknown mode or
// code page, a key file that does not read: the problem, naming the option.
// auth=FILE gives a standard link its own key, in place of defaults'.
std::variant<QList<NamedLink>, QString> linksOf(const QStringList &values, const LinkSetup &defaults);
// What --link takes after "NAME=" to hold the link: "5011,standard,CP850".
QString linkValue(const NamedLink &link);

} // namespace pmsbench
