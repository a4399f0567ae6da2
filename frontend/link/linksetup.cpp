#include "link/linksetup.h"

#include "wire/wirecodec.h"

namespace pmsbench {

void LinkSetup::applyTo(vantrel::VANTREL2 &link) const
{
    link.setLinkMode(mode);
    link.setEncoding(encoding);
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
    setup.encoding = codec->name();
    return setup;
}

} // namespace pmsbench
