#include "standard/recordtext.h"

#include "classic/timestamps.h"

#include <algorithm>

namespace vantrel::standard {

QString recordText(const QString &type, const QStringList &fields)
{
    QString text = type;
    for (const QString &field : fields)
        text += u'|' + field;
    return text + u'|';
}

QString fieldValue(QString text)
{
    const auto ends = [](QChar c) { return c == u'|' || c.category() == QChar::Other_Control; };
    // A text that needs nothing stays shared, as nearly every one does.
    if (std::none_of(text.cbegin(), text.cend(), ends))
        return text;
    std::replace_if(text.begin(), text.end(), ends, QChar(u' '));
    return text;
}

QString stampFields(const QDateTime &at)
{
    return QStringLiteral("DA") + at.toString(QStringLiteral("yyMMdd")) + QStringLiteral("|TI")
        + at.toString(QStringLiteral("HHmmss")) + u'|';
}

QStringList stampFieldList(const QDateTime &at)
{
    return stampFields(at).chopped(1).split(u'|');
}

QString stamped(const char *type, const QDateTime &now)
{
    return QLatin1StringView(type) + u'|' + stampFields(now);
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Y") : QStringLiteral("N");
}

std::optional<QDateTime> readTimestamp(const RecordFields &fields)
{
    return timestamps::readDateTimeFields(fields.bytes(u"DA"), fields.bytes(u"TI"));
}

} // namespace vantrel::standard
