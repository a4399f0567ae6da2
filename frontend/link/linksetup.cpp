#include "link/linksetup.h"

#include "hotel/rooms.h"
#include "standard/cryptogram.h"
#include "hotel/virtualnumbers.h"
#include "machine/linkmachine.h"
#include "serial/linesettings.h"
#include "wire/wirecodec.h"

#include <QFile>
#include <QLocale>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <algorithm>
#include <cstdio>

namespace pmsbench {

void LinkSetup::applyTo(vantrel::VANTREL2 &link) const
{
    link.setLinkMode(mode);
    link.setEncoding(encoding);
    link.setClockTolerance(clockToleranceMinutes);
    link.setResyncPace(resyncPace);
    link.setSilenceLimit(silenceLimitSeconds, closeSilent);
    link.setAuthenticationKey(mode == vantrel::LinkMode::Standard ? authKey : QByteArray());
    if (!hotelFile.isEmpty()) {
        // A large file takes a while: standard error tells how far it got.
        link.keepHotelIn(hotelFile, [file = hotelFile](qsizetype read, qsizetype all) {
            const QLocale numbers(QLocale::English);
            std::fprintf(stderr, "Pmsbench: loading the hotel file %s: %s of %s guests\n", qPrintable(file),
                         qPrintable(numbers.toString(qint64(read))), qPrintable(numbers.toString(qint64(all))));
        });
    }
    if (mode == vantrel::LinkMode::Standard && !rooms.isEmpty()) {
        if (const QString refused = link.AddRooms(rooms); !refused.isEmpty())
            throw vantrel::LinkError(QStringLiteral("--rooms: ") + refused);
    }
    if (mode == vantrel::LinkMode::Standard && !virtualNumbers.isEmpty()) {
        if (const QString refused = link.SetVirtualNumbers(virtualNumbers); !refused.isEmpty())
            throw vantrel::LinkError(QStringLiteral("--did-range: ") + refused);
    }
    if (const QString refused = link.SetLinkConfiguration(linkConfiguration); !refused.isEmpty())
        throw vantrel::LinkError(refused);
}

QString LinkSetup::readVirtualNumbers(const QString &range)
{
    const auto read = vantrel::standard::virtualNumberRangeOf(range);
    if (const auto *problem = std::get_if<QString>(&read))
        return QStringLiteral("--did-range: ") + *problem;
    virtualNumbers = range;
    return {};
}

QString LinkSetup::readLinkConfiguration(const std::optional<QString> &hotelId,
                                         const std::optional<QString> &paymentMethods,
                                         const std::optional<QString> &versions)
{
    // A value given empty is a slip, not the default.
    if (hotelId && hotelId->isEmpty())
        return QStringLiteral("--hotel-id: the hotel ID is empty");
    vantrel::LinkConfigurationSettings settings{hotelId.value_or(QString()), {}, {}};
    if (paymentMethods)
        settings.paymentMethods = paymentMethods->split(u',');
    if (versions)
        settings.versions = versions->split(u',');
    // Each checked alone as the control takes it, so that its problem names its option.
    using vantrel::standard::LinkConfiguration;
    for (const auto &[option, alone] :
         {std::pair{"hotel-id", LinkConfiguration::of(settings.hotelId, {}, {})},
          std::pair{"payment-methods", LinkConfiguration::of({}, settings.paymentMethods, {})},
          std::pair{"pms-versions", LinkConfiguration::of({}, {}, settings.versions)}}) {
        if (const auto *problem = std::get_if<QString>(&alone))
            return QStringLiteral("--%1: %2").arg(QLatin1StringView(option), *problem);
    }
    linkConfiguration = settings;
    return {};
}

QString LinkSetup::readRooms(const QString &list)
{
    auto read = vantrel::standard::roomsOfList(list);
    if (const auto *problem = std::get_if<QString>(&read))
        return QStringLiteral("--rooms: ") + *problem;
    rooms = std::get<QStringList>(std::move(read));
    return {};
}

std::variant<QByteArray, QString> authKeyFromFile(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("no file named");
    struct stat status
    { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a file").arg(path);
    // A key others can read is no secret any more.
    if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0)
        return QStringLiteral("%1 can be read by its group or by others (mode %2); keep the key for its owner "
                              "alone: chmod 600 %1")
            .arg(path)
            .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
    // A hand-over text is some 35 characters: a longer first line is no key.
    QByteArray line = file.readLine(1024);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    auto key = vantrel::standard::authKeyOf(line);
    if (const auto *problem = std::get_if<QString>(&key))
        return QStringLiteral("%1: the first line holds no key: %2").arg(path, *problem);
    return key;
}

std::variant<LinkSetup, QString> linkSetupOf(const QString &mode, const QString &encoding)
{
    LinkSetup setup;
    if (mode == u"standard")
        setup.mode = vantrel::LinkMode::Standard;
    else if (mode != u"classic")
        return QStringLiteral("--link-mode: \"%1\" is neither classic nor standard").arg(mode);
    const auto codec = vantrel::WireCodec::forName(encoding);
    if (!codec)
        return QStringLiteral("--encoding: unknown encoding \"%1\" (for example ISO-8859-1, UTF-8, CP850, CP437, "
                              "CP1252)")
            .arg(encoding);
    // The classic mode finds "|", STX and ETX in the bytes: a code page that
    // can put such a byte inside a character would cut fields apart.
    if (setup.mode == vantrel::LinkMode::Classic && !codec->keepsAsciiApart())
        return QStringLiteral("--encoding: %1 writes some characters with bytes that read as \"|\", STX, ETX or "
                              "other ASCII characters, and the classic link mode reads records byte by byte; use "
                              "it with --link-mode standard")
            .arg(codec->name());
    setup.encoding = codec->name();
    return setup;
}

bool isLinkName(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'_';
    });
}

std::variant<QString, QString> serialPortOf(const QString &line)
{
    const auto settings = vantrel::serial::lineSettingsOf(line);
    if (const QString *problem = std::get_if<QString>(&settings))
        return std::variant<QString, QString>(std::in_place_index<1>, *problem);
    return std::variant<QString, QString>(std::in_place_index<0>,
                                          vantrel::serial::SerialPrefix.toString()
                                              + std::get<vantrel::serial::LineSettings>(settings).text());
}

QString serialDevice(const QString &port)
{
    return port.mid(vantrel::serial::SerialPrefix.size()).section(u',', 0, 0);
}

std::variant<QList<NamedLink>, QString> linksOf(const QStringList &values, const LinkSetup &defaults)
{
    QList<NamedLink> links;
    for (const QString &value : values) {
        const auto problem = [&](const QString &why) {
            return QStringLiteral("--link %1: %2 (NAME=PORT[,classic|standard][,ENCODING][,auth=FILE], or "
                                  "NAME=serial:DEVICE[,BAUD][,LINE][,classic|standard][,ENCODING])")
                .arg(value, why);
        };
        const qsizetype equals = value.indexOf(u'=');
        if (equals <= 0)
            return problem(QStringLiteral("no name before \"=\""));
        NamedLink link{value.left(equals), {}, defaults};
        if (!isLinkName(link.name))
            return problem(QStringLiteral("a name is letters, digits, \"-\" and \"_\""));
        QStringList pieces = value.mid(equals + 1).split(u',');
        // The key file comes last, as its name may be anything but a comma.
        std::optional<QString> keyFile;
        if (pieces.size() > 1 && pieces.last().startsWith(u"auth="))
            keyFile = pieces.takeLast().mid(5);
        const QString where = pieces.takeFirst();
        if (isSerialPort(where)) {
            QStringList line{where.mid(vantrel::serial::SerialPrefix.size())};
            if (!pieces.isEmpty() && vantrel::serial::isSpeedWord(pieces.first()))
                line << pieces.takeFirst();
            if (!pieces.isEmpty() && vantrel::serial::isLineWord(pieces.first()))
                line << pieces.takeFirst();
            const auto port = serialPortOf(line.join(u','));
            if (port.index() == 1)
                return problem(std::get<1>(port));
            link.port = std::get<0>(port);
            // The standard authenticates connections over TCP only: the key
            // of every link is not this one's.
            if (keyFile)
                return problem(QStringLiteral("auth= authenticates a link over TCP, not a serial line"));
            link.setup.authKey.clear();
        } else {
            bool ok = false;
            const int port = where.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return problem(QStringLiteral("the port is a number from 1 to 65535"));
            link.port = QString::number(port);
        }
        QString mode
            = defaults.mode == vantrel::LinkMode::Standard ? QStringLiteral("standard") : QStringLiteral("classic");
        if (!pieces.isEmpty() && (pieces.first() == u"classic" || pieces.first() == u"standard"))
            mode = pieces.takeFirst();
        QString encoding = defaults.encoding;
        if (!pieces.isEmpty())
            encoding = pieces.takeFirst();
        if (!pieces.isEmpty())
            return problem(QStringLiteral("\"%1\" is more than the link takes").arg(pieces.join(u',')));
        const auto setup = linkSetupOf(mode, encoding);
        if (const auto *why = std::get_if<QString>(&setup))
            return problem(why->mid(why->indexOf(QStringLiteral(": ")) + 2));
        link.setup.mode = std::get<LinkSetup>(setup).mode;
        link.setup.encoding = std::get<LinkSetup>(setup).encoding;
        if (keyFile) {
            if (link.setup.mode != vantrel::LinkMode::Standard)
                return problem(QStringLiteral("auth= authenticates a link of the standard mode"));
            auto key = authKeyFromFile(*keyFile);
            if (const auto *why = std::get_if<QString>(&key))
                return problem(QStringLiteral("auth=: ") + *why);
            link.setup.authKey = std::get<QByteArray>(std::move(key));
        }
        for (const NamedLink &earlier : std::as_const(links)) {
            if (earlier.name == link.name)
                return problem(QStringLiteral("the name %1 is taken by another link").arg(link.name));
            if (isSerialPort(link.port) && isSerialPort(earlier.port)
                && serialDevice(link.port) == serialDevice(earlier.port))
                return problem(QStringLiteral("the device %1 is taken by link %2").arg(serialDevice(link.port), earlier.name));
            if (earlier.port == link.port)
                return problem(QStringLiteral("port %1 is taken by link %2").arg(link.port, earlier.name));
        }
        links.append(link);
    }
    return links;
}

QString linkValue(const NamedLink &link)
{
    const bool standard = link.setup.mode == vantrel::LinkMode::Standard;
    return QStringLiteral("%1,%2,%3")
        .arg(link.port, standard ? QStringLiteral("standard") : QStringLiteral("classic"), link.setup.encoding);
}

} // namespace pmsbench
