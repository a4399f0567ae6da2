#include "api/apiserver.h"

#include "commands/kinds.h"

#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>

// The interface's description: OpenAPI 3, its paths made from the route
// table, so that it lists exactly the routes served.
namespace pmsbench::api {

namespace {

QJsonObject ref(const char *schema)
{
    return {{"$ref", QStringLiteral("#/components/schemas/%1").arg(QLatin1StringView(schema))}};
}

QJsonObject json(const QJsonObject &schema)
{
    return {{"application/json", QJsonObject{{"schema", schema}}}};
}

QJsonObject response(const char *description, const QJsonObject &schema = {})
{
    QJsonObject o{{"description", description}};
    if (!schema.isEmpty())
        o.insert(QStringLiteral("content"), json(schema));
    return o;
}

QJsonObject queryParameter(const char *name, const char *description, const char *type = "string")
{
    return {{"name", name},
            {"in", "query"},
            {"required", false},
            {"description", description},
            {"schema", QJsonObject{{"type", type}}}};
}

QJsonArray filterParameters(bool warnings)
{
    QJsonArray parameters{
        queryParameter("type", "The record type, such as PS"),
        queryParameter("link", "The link's name"),
        queryParameter("direction", "in (from the interface) or out (from the bench)"),
        queryParameter("room", "The room (RN) of a standard record"),
        queryParameter("since", "Only entries with a seq greater than this", "integer"),
        queryParameter("limit", "At most this many entries, the oldest (1000 unless given)", "integer"),
    };
    if (warnings)
        parameters.append(queryParameter("rule", "The rule warned of"));
    return parameters;
}

QJsonObject object(const QJsonObject &properties, const QStringList &required = {})
{
    QJsonObject o{{"type", "object"}, {"properties", properties}};
    if (!required.isEmpty())
        o.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return o;
}

QJsonObject type(const char *name, const char *description = nullptr)
{
    QJsonObject o{{"type", name}};
    if (description)
        o.insert(QStringLiteral("description"), description);
    return o;
}

// A value that is null where the hotel has none.
QJsonObject nullable(QJsonObject schema, const char *description)
{
    schema.insert(QStringLiteral("nullable"), true);
    schema.insert(QStringLiteral("description"), description);
    return schema;
}

QJsonObject schemas()
{
    QJsonArray kinds;
    QStringList fields;
    for (const KindFields &kind : commandKinds()) {
        kinds.append(kind.kind);
        for (const QString &field : kind.fields)
            if (!fields.contains(field))
                fields.append(field);
    }
    QJsonObject commandProperties{
        {"line", type("string", "One line of the command language")},
        {"command", QJsonObject{{"type", "string"}, {"enum", kinds}, {"description", "A command kind"}}},
        {"link", type("string", "The one link the command goes to")},
    };
    for (const QString &field : fields)
        if (!commandProperties.contains(field))
            commandProperties.insert(field, QJsonObject{{"description", "A named field of the command kind"}});
    const QJsonObject entry = object({{"seq", type("integer")},
                                      {"link", type("string")},
                                      {"direction", QJsonObject{{"type", "string"}, {"enum", QJsonArray{"in", "out"}}}},
                                      {"time", type("string", "Local time, ISO 8601 without zone")},
                                      {"type", type("string")},
                                      {"fields", type("object", "A standard record's fields by identifier")},
                                      {"record", type("string")},
                                      {"rule", type("string", "A warning's rule")},
                                      {"detail", type("string", "What a warning is about")},
                                      {"dropped", type("string", "Why the bench dropped the record")}});
    return {
        {"Error", object({{"error", type("string")}, {"field", type("string")}}, {QStringLiteral("error")})},
        {"CommandBody", object(commandProperties)},
        {"AnswerBody",
         object({{"postings",
                  QJsonObject{{"type", "string"}, {"enum", QJsonArray{"OK", "NG", "NP", "NA", "RY", "UR", "normal"}}}},
                 {"count", type("integer")},
                 {"delay", type("integer", "Seconds")},
                 {"none", type("boolean")},
                 {"normal", type("boolean")},
                 {"link", type("string")}})},
        {"FaultBody",
         object({{"fault", QJsonObject{{"type", "string"}, {"enum", QJsonArray{"drop", "end", "stall", "garble"}}}},
                 {"link", type("string")},
                 {"seconds", type("integer")}},
                {QStringLiteral("fault")})},
        {"WaitBody",
         object({{"type", type("string")},
                 {"warning", type("string", "A rule, in place of type")},
                 {"link", type("string")},
                 {"direction", type("string")},
                 {"room", type("string")},
                 {"fields", type("object")},
                 {"since", type("integer", "Default: now")},
                 {"timeout", type("number", "Seconds, 10 by default")}})},
        {"CommandAnswer",
         QJsonObject{
             {"type", "array"},
             {"items",
              object({{"link", type("string")},
                      {"sent", QJsonObject{{"type", "array"}, {"items", type("string")}}},
                      {"held", QJsonObject{{"type", "array"}, {"items", type("string")}}},
                      {"refused",
                       QJsonObject{{"type", "array"},
                                   {"items", object({{"record", type("string")}, {"reason", type("string")}})}}}})}}},
        {"Entry", entry},
        {"Entries",
         object({{"entries", QJsonObject{{"type", "array"}, {"items", ref("Entry")}}},
                 {"dropped", type("integer", "Entries the journal's bound let go")},
                 {"more", type("boolean", "More followed past the limit: ask again since the last seq")}})},
        {"Links", object({{"links", QJsonObject{{"type", "array"}, {"items", type("object")}}}})},
        {"Guest",
         object({{"room", type("string")},
                 {"name", type("string")},
                 {"language", type("string")},
                 {"share", type("boolean")},
                 {"reservation", type("integer", "G#")},
                 {"noPost", type("boolean")},
                 {"data", type("object", "The guest's data by field identifier (GA, GD, GV, ...)")},
                 {"balance", type("number")},
                 {"folio", QJsonObject{{"type", "array"}, {"items", type("object")}}},
                 {"messages", QJsonObject{{"type", "array"}, {"items", type("object")}}},
                 {"locator",
                  nullable(object({{"text", type("string")}, {"until", type("string")}}),
                           "Where the guest can be found, until when; null: nowhere")},
                 {"virtualNumber", nullable(type("string"), "The virtual number (EN) the hotel gave the guest")},
                 {"virtualPin", nullable(type("string"), "Its PIN (GP), as the interface's VA gave it")}})},
        {"Key",
         object({{"type", type("string", "KT: N new, D duplicate, O one-shot")},
                 {"reservation", nullable(type("integer"), "G# the key was made for")},
                 {"encoder", type("string", "KC")},
                 {"station", type("string", "WS")},
                 {"made", type("string", "When the encoder answered OK")}})},
        {"Hotel",
         object({{"businessDate", type("string")},
                 {"auditRunning", type("boolean")},
                 {"guests", QJsonObject{{"type", "array"}, {"items", ref("Guest")}}},
                 {"wakeups", QJsonObject{{"type", "array"}, {"items", type("object")}}},
                 {"equipment", type("object")},
                 {"rooms", QJsonObject{{"type", "array"}, {"items", type("string")}}},
                 {"keys",
                  QJsonObject{{"type", "object"},
                              {"description", "The keys made, oldest first, by room"},
                              {"additionalProperties", QJsonObject{{"type", "array"}, {"items", ref("Key")}}}}},
                 {"remoteCheckout", type("boolean", "Whether guests may check out from their room (XC)")},
                 {"virtualNumbers", nullable(type("string"), "The range FROM-TO the guests' numbers come from")},
                 {"link", type("string")}})},
    };
}

// What each route takes and gives beyond its path and method.
QJsonObject operation(const QString &method, const QString &path)
{
    const QJsonObject refused = response("The body does not read", ref("Error"));
    const QJsonObject notCarried = response("The bench refused the command", ref("Error"));
    const auto command = [&](const char *body) {
        return QJsonObject{
            {"requestBody", QJsonObject{{"required", true}, {"content", json(ref(body))}}},
            {"responses",
             QJsonObject{{"200", response("One object per link the command went to", ref("CommandAnswer"))},
                         {"400", refused},
                         {"422", notCarried}}}};
    };
    if (path == u"/api/commands")
        return command("CommandBody");
    if (path == u"/api/answers")
        return command("AnswerBody");
    if (path == u"/api/faults")
        return command("FaultBody");
    if (path == u"/api/links")
        return {{"responses", QJsonObject{{"200", response("The links", ref("Links"))}}}};
    if (path == u"/api/hotel")
        return {{"parameters",
                 QJsonArray{queryParameter("link", "A link of the hotel; the first standard one by default")}},
                {"responses",
                 QJsonObject{{"200", response("The hotel", ref("Hotel"))},
                             {"404", response("No such link", ref("Error"))}}}};
    if ((path == u"/api/journal" || path == u"/api/warnings") && method == u"get")
        return {{"parameters", filterParameters(path == u"/api/warnings")},
                {"responses",
                 QJsonObject{{"200", response("The entries, oldest first", ref("Entries"))}, {"400", refused}}}};
    if (path == u"/api/journal" || path == u"/api/warnings")
        return {{"responses", QJsonObject{{"200", response("Forgotten; the sequence goes on", type("object"))}}}};
    if (path == u"/api/wait")
        return {{"requestBody", QJsonObject{{"required", true}, {"content", json(ref("WaitBody"))}}},
                {"responses",
                 QJsonObject{{"200", response("The first entry that matched", ref("Entry"))},
                             {"400", refused},
                             {"408", response("Nothing matched in time", ref("Error"))},
                             {"503", response("Too many waits are open", ref("Error"))}}}};
    if (path == u"/api/events")
        return {{"description",
                 "Upgrade to a WebSocket: one text message per event, each the object of "
                 "--format json with its seq; {\"event\":\"dropped\",\"count\":N} where a client "
                 "that did not read lost events."},
                {"parameters", QJsonArray{queryParameter("since", "First the kept events after this seq", "integer")}},
                {"responses", QJsonObject{{"101", response("Switching to the WebSocket")}}}};
    return {{"responses", QJsonObject{{"200", response("This document", type("object"))}}}};
}

} // namespace

void Server::openApi(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &responder)
{
    QJsonObject paths;
    for (const RouteInfo &route : routes()) {
        const QString method = QString::fromLatin1(route.method).toLower();
        const QString path = QLatin1StringView(route.path);
        QJsonObject item = paths.value(path).toObject();
        QJsonObject op = operation(method, path);
        op.insert(QStringLiteral("summary"), QLatin1StringView(route.summary));
        op.insert(QStringLiteral("responses"), [&] {
            QJsonObject responses = op.value(QStringLiteral("responses")).toObject();
            responses.insert(QStringLiteral("401"), response("No token, or not the bench's", ref("Error")));
            return responses;
        }());
        item.insert(method, op);
        paths.insert(path, item);
    }
    const QJsonObject document{
        {"openapi", "3.0.3"},
        {"info", QJsonObject{{"title", "Pmsbench control"}, {"version", PMSBENCH_VERSION}}},
        {"paths", paths},
        {"components",
         QJsonObject{
             {"schemas", schemas()},
             {"securitySchemes", QJsonObject{{"bearer", QJsonObject{{"type", "http"}, {"scheme", "bearer"}}}}}}},
        {"security", QJsonArray{QJsonObject{{"bearer", QJsonArray{}}}}},
    };
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Compact);
    responder.writeStatusLine();
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    responder.writeBody(bytes);
}

} // namespace pmsbench::api
