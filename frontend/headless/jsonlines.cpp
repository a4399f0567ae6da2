#include "headless/jsonlines.h"

#include "base/overloaded.h"

#include <QVarLengthArray>

#include <cmath>
#include <cstring>

namespace pmsbench {

namespace {

// What a reader of the objects may rely on: "event", these members in this
// order, "text". A new kind of line gets its row here.
constexpr JsonShape Shapes[] = {
    {"startRequested", {"port"}},
    {"startHint", {}},
    {"linkStarted", {}},
    {"linkEnded", {}},
    {"roomStatus", {"room", "status"}},
    {"wakeupRequest", {"room", "time"}},
    {"wakeupCancel", {"room", "time"}},
    {"wakeupAnswer", {"room", "time", "answer", "success"}},
    {"phoneCharge", {"room", "charge", "callTime", "dialedNumber", "postingNo"}},
    {"minibarCharge", {"room", "article", "amount", "callTime", "postingNo"}},
    {"wakeupCall", {"room", "time"}},
    {"wakeupCallCancel", {"room", "time"}},
    {"phoneBarring", {"room", "barred"}},
    {"doNotDisturb", {"room", "on"}},
    {"linkDeclared", {"interface", "version", "recordTypes"}},
    {"recordHeld", {"record", "held"}},
    {"recordRefused", {"record", "reason"}},
    {"heldReleased", {"count"}},
    {"interfaceGone", {"held"}},
    {"handshakeTimedOut", {}},
    {"connectionReplaced", {}},
    {"recordDropped", {"record", "reason"}},
    {"resyncSent", {"guests"}},
    {"resyncIncomplete", {"sent", "guests"}},
    {"declarationRefused", {"recordType", "reason"}},
    {"listeningFailed", {"reason"}},
    {"hotelNotSaved", {"file", "reason"}},
    {"conformance", {"rule", "detail", "record"}},
    {"conformanceCounted", {"rule"}},
    {"linkState", {"up", "interface", "version"}},
    {"declaredRecord", {"type", "fields"}},
    {"commandRefused", {"command", "reason"}},
    {"noPost", {"room", "on"}},
    {"roomsAdded", {"list", "rooms"}},
    {"postingAnswers", {"status", "count"}},
    {"answerDelay", {"seconds"}},
    {"answerNone", {}},
    {"fault", {"fault", "link", "seconds", "record"}},
    {"stallEnded", {"waited"}},
    {"answerNormal", {}},
    {"nightAudit", {"running", "businessDate"}},
    {"nightAuditRunning", {"businessDate"}},
    {"hotel", {"businessDate", "auditRunning", "guests"}},
    {"guest",
     {"room", "name", "language", "reservation", "share", "noPost", "wakeups", "messages", "balance", "keys",
      "locator", "virtualNumber", "virtualPin", "data"}},
    {"equipment", {"room", "classOfService", "doNotDisturb", "messageLamp"}},
    {"guestRequest", {"request", "room", "message", "status", "reason"}},
    {"guestService", {"room", "service", "user"}},
    {"roomReport", {"room", "persons", "user", "printer", "printText", "voiceMail", "fields"}},
    {"standardModeOnly", {"command"}},
    {"commandError", {"line", "error"}},
    {"recordSent", {"record"}},
    {"recordReceived", {"record"}},
    {"summary", {"passed", "failed"}},
    {"replaySummary", {"matched", "changed", "missing", "extra"}},
    {"interfaceAuthenticated", {}},
    {"interfaceNotAuthentic", {"reason"}},
    {"cryptogramNotChecked", {}},
    {"connectionClosedLinkOff", {}},
    {"linkEnabled", {"link"}},
    {"postingInquiry", {"workstation", "inquiry", "matches", "status", "reason"}},
    {"postingRequest", {"workstation", "room", "reservation", "payment", "amount", "status", "reason"}},
    {"remoteCheckout", {"room", "reservation", "balance", "status", "reason"}},
    {"remoteCheckoutSetting", {"on"}},
    {"keyRequest", {"request", "room", "count", "keyType", "encoder", "station", "to", "departure"}},
    {"keyAnswer", {"type", "request", "room", "reservation", "encoder", "station", "status", "answerText", "card"}},
    {"locator", {"request", "room", "reservation", "status", "place", "until"}},
    {"virtualNumberAnswer", {"room", "number", "status", "answerText", "pin"}},
    {"virtualNumberNotGiven", {"room", "reason"}},
    {"linkConfigurationSent", {"record"}},
    {"serialFault", {"fault", "link", "count"}},
    {"recordGivenUp", {"record", "transmissions"}},
    {"serialLineLost", {"device", "reason"}},
};

void appendString(QByteArray &out, QStringView text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f) {
            if (u == u'"' || u == u'\\')
                out += '\\';
            out += char(u);
            continue;
        }
        switch (u) {
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        default: {
            const char escaped[]
                = {'\\', 'u', Hex[(u >> 12) & 15], Hex[(u >> 8) & 15], Hex[(u >> 4) & 15], Hex[u & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out += '"';
}

void appendValue(QByteArray &out, const LogValue &value)
{
    std::visit(Overloaded{[&](const QString &v) { appendString(out, v); },
                          [&](qint64 v) { out += QByteArray::number(v); },
                          // JSON has no infinity and no NaN.
                          [&](double v) {
                              out += std::isfinite(v) ? QByteArray::number(v, 'g', QLocale::FloatingPointShortest)
                                                      : QByteArray("null");
                          },
                          [&](bool v) { out += v ? "true" : "false"; },
                          [&](const QDateTime &v) {
                              // No time at all (every wake-up of a room): null.
                              if (v.isValid())
                                  appendString(out, isoDateTime(v));
                              else
                                  out += "null";
                          },
                          [&](const QStringList &v) {
                              out += '[';
                              for (qsizetype i = 0; i < v.size(); ++i) {
                                  if (i > 0)
                                      out += ',';
                                  appendString(out, v[i]);
                              }
                              out += ']';
                          }},
               value);
}

void appendMember(QByteArray &out, const char *name, const LogValue &value)
{
    out += ",\"";
    out += name;
    out += "\":";
    appendValue(out, value);
}

const JsonShape *shapeOf(const QString &event)
{
    for (const JsonShape &shape : Shapes)
        if (event == QLatin1StringView(shape.event))
            return &shape;
    return nullptr;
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

std::span<const JsonShape> jsonShapes()
{
    return Shapes;
}

void appendJsonLine(QByteArray &out, const LogLine &line)
{
    out += "{\"event\":";
    appendString(out, line.event);
    if (!line.link.isEmpty()) {
        out += ",\"link\":";
        appendString(out, line.link);
    }
    // A value that its shape does not name still goes out, after the named ones.
    QVarLengthArray<bool, 8> written(line.values.size(), false);
    if (const JsonShape *shape = shapeOf(line.event)) {
        for (const char *member : shape->members) {
            if (!member)
                break;
            for (qsizetype i = 0; i < line.values.size(); ++i)
                if (!written[i] && std::strcmp(line.values[i].name, member) == 0) {
                    appendMember(out, member, line.values[i].value);
                    written[i] = true;
                    break;
                }
        }
    }
    for (qsizetype i = 0; i < line.values.size(); ++i)
        if (!written[i])
            appendMember(out, line.values[i].name, line.values[i].value);
    out += ",\"text\":";
    appendString(out, line.text());
    out += '}';
}

void appendJsonString(QByteArray &out, QStringView text)
{
    appendString(out, text);
}

QString jsonLine(const LogLine &line)
{
    QByteArray out;
    appendJsonLine(out, line);
    return QString::fromLatin1(out);
}

} // namespace pmsbench
