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

namespace {

// The first six characters of a DA or TI, all the readers look at, as
// bytes: anything beyond Latin-1 becomes "?" and fails to read.
struct SixBytes
{
    char bytes[6];
    qsizetype size;
    QByteArrayView view() const { return QByteArrayView(bytes, size); }
};

SixBytes firstSix(std::optional<QStringView> text)
{
    SixBytes six{};
    if (!text)
        return six;
    six.size = std::min<qsizetype>(text->size(), 6);
    for (qsizetype i = 0; i < six.size; ++i) {
        const char16_t c = (*text)[i].unicode();
        six.bytes[i] = c > 0xff ? '?' : char(c);
    }
    return six;
}

} // namespace

const std::optional<QDateTime> &RecordFields::timestamp() const
{
    if (!m_timestamp)
        m_timestamp = timestamps::readDateTimeFields(firstSix(view(u"DA")).view(), firstSix(view(u"TI")).view());
    return *m_timestamp;
}

std::optional<QDateTime> readTimestamp(const RecordFields &fields)
{
    return fields.timestamp();
}

} // namespace vantrel::standard
