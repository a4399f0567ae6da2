#include "headless/jsonlines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pmsbench {

namespace {

template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

QJsonValue jsonValue(const LogValue &value)
{
    return std::visit(Overloaded{[](const QDateTime &v) { return QJsonValue(isoDateTime(v)); },
                                 [](const QStringList &v) { return QJsonValue(QJsonArray::fromStringList(v)); },
                                 [](const auto &v) { return QJsonValue(v); }},
                      value);
}

} // namespace

QString isoDateTime(const QDateTime &value)
{
    return value.date().toString(Qt::ISODate) + u'T' + value.time().toString(Qt::ISODate);
}

std::optional<OutputFormat> outputFormatNamed(const QString &name)
{
    if (name == u"text")
        return OutputFormat::Text;
    if (name == u"json")
        return OutputFormat::Json;
    return std::nullopt;
}

QString jsonLine(const LogLine &line)
{
    QJsonObject object;
    for (const LogField &field : line.values)
        object.insert(QLatin1String(field.name), jsonValue(field.value));
    object.insert(QStringLiteral("event"), line.event);
    object.insert(QStringLiteral("text"), line.text());
    // Outside strings a JSON text is ASCII already, so every character
    // escaped here lies inside a string, where \uXXXX stands for it.
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QString ascii;
    ascii.reserve(json.size() + 16);
    for (const QChar c : json) {
        if (c.unicode() < 0x7f)
            ascii += c;
        else
            ascii += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return ascii;
}

} // namespace pmsbench
