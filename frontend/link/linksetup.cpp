#include "link/linksetup.h"

#include "wire/wirecodec.h"

namespace pmsbench {

void LinkSetup::applyTo(vantrel::VANTREL2 &link) const
{
    link.setLinkMode(mode);
    link.setEncoding(encoding);
    link.setClockTolerance(clockToleranceMinutes);
    link.setResyncPace(resyncPace);
    link.setSilenceLimit(silenceLimitSeconds, closeSilent);
    if (!hotelFile.isEmpty())
        link.keepHotelIn(hotelFile);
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

} // namespace pmsbench
