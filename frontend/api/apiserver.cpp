#include "api/apiserver.h"

#include "api/hoteldocument.h"
#include "commands/grammar.h"
#include "headless/jsonlines.h"
#include "link/linkset.h"

#include <vantrel/vantrel2.h>

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace pmsbench::api {

namespace {

// What a request may hold besides its body: the request line and headers.
constexpr qint64 HeaderAllowance = 16 * 1024;
constexpr char Unanswered[] = "pmsbenchUnanswered";
constexpr char Streaming[] = "pmsbenchStreaming"; // a WebSocket now: its frames are no request
constexpr double DefaultWaitSeconds = 10;

// Hands each connection over to the HTTP server once it counts what
// arrives unanswered on it: a request that grows past the bound is answered
// 413 and its connection closed before the server holds more of it.
class BoundedListener : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the server's own slot: sees the bytes first.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (socket->property(Streaming).toBool())
                return;
            const qint64 total = socket->property(Unanswered).toLongLong() + socket->bytesAvailable();
            socket->setProperty(Unanswered, total);
            if (total <= Server::MaxBody + HeaderAllowance)
                return;
            const QByteArray body = QJsonDocument(QJsonObject{{"error",
                                                               QStringLiteral("the request is longer than %1 bytes")
                                                                   .arg(Server::MaxBody + HeaderAllowance)}})
                                        .toJson(QJsonDocument::Compact);
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: close\r\n"
                          "Content-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->read(socket->bytesAvailable());
            socket->disconnectFromHost();
        });
        addPendingConnection(socket);
    }
};

void replyBytes(QHttpServerResponder &responder, int status, const QByteArray &bytes);

// Qt tells of every upgrade the control refuses as if no stream were there;
// the client has its answer (401, 404 or 400), and the bench's output stays
// the bench's.
QLoggingCategory::CategoryFilter earlierFilter = nullptr;
void quietHttpServer(QLoggingCategory *category)
{
    if (earlierFilter)
        earlierFilter(category);
    if (qstrcmp(category->categoryName(), "qt.httpserver") == 0)
        category->setEnabled(QtWarningMsg, false);
}

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

void reply(QHttpServerResponder &responder, int status, const QJsonValue &body,
           const std::pair<QByteArray, QByteArray> &header)
{
    const QByteArray bytes = compact(body);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    if (!header.first.isEmpty())
        responder.writeHeader(header.first, header.second);
    responder.writeBody(bytes);
}

void reply(QHttpServerResponder &responder, int status, const QJsonValue &body)
{
    reply(responder, status, body, {});
}

QJsonObject error(const QString &message)
{
    return {{"error", message}};
}

const char *methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "";
    }
}

// Equal texts take as long to compare as unequal ones of the same length,
// so the time of a refusal tells nothing of the token.
bool sameSecret(const QByteArray &given, const QByteArray &secret)
{
    unsigned char differ = given.size() == secret.size() ? 0 : 1;
    for (qsizetype i = 0; i < given.size(); ++i)
        differ |= static_cast<unsigned char>(given[i] ^ secret[secret.isEmpty() ? 0 : i % secret.size()]);
    return differ == 0 && !secret.isEmpty();
}

// What the interface sent is "in", what the bench sent "out".
QLatin1StringView directionOf(Journal::Kind kind)
{
    return kind == Journal::Kind::Sent ? QLatin1StringView("out") : QLatin1StringView("in");
}

// "2024-03-15T06:30:00", as isoDateTime writes it, without its allocations.
void appendTime(QByteArray &out, const QDateTime &at)
{
    const QDate date = at.date();
    const QTime time = at.time();
    char text[24];
    const int n = std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", date.year(), date.month(),
                                date.day(), time.hour(), time.minute(), time.second());
    out.append(text, n);
}

// A standard record's fields by their identifiers, the first of each; a
// classic one has none.
void appendFields(QByteArray &out, QStringView record)
{
    out += '{';
    QVarLengthArray<QStringView, 16> seen;
    qsizetype at = record.indexOf(u'|');
    while (at >= 0) {
        const qsizetype end = record.indexOf(u'|', at + 1);
        const QStringView piece = record.mid(at + 1, (end < 0 ? record.size() : end) - at - 1);
        at = end;
        if (piece.size() < 2 || std::find(seen.begin(), seen.end(), piece.first(2)) != seen.end())
            continue;
        if (!seen.isEmpty())
            out += ',';
        seen.append(piece.first(2));
        appendJsonString(out, piece.first(2));
        out += ':';
        appendJsonString(out, piece.sliced(2));
    }
    out += '}';
}

void replyBytes(QHttpServerResponder &responder, int status, const QByteArray &bytes)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    responder.writeBody(bytes);
}

QString stateName(vantrel::LinkState state)
{
    switch (state) {
    case vantrel::LinkState::Closed:
        return QStringLiteral("closed");
    case vantrel::LinkState::Listening:
        return QStringLiteral("listening");
    case vantrel::LinkState::Handshake:
        return QStringLiteral("handshake");
    case vantrel::LinkState::Up:
        return QStringLiteral("up");
    case vantrel::LinkState::Off:
        return QStringLiteral("off");
    case vantrel::LinkState::Gone:
        break;
    }
    return QStringLiteral("gone");
}

std::variant<quint64, QString> sinceOf(const QString &name, const QString &text)
{
    bool ok = false;
    const quint64 since = text.toULongLong(&ok);
    if (!ok)
        return QStringLiteral("%1: \"%2\" is not a whole number of the sequence").arg(name, text);
    return since;
}

// The object of --format json, with its number first.
QByteArray eventJson(quint64 seq, const LogLine &line)
{
    QByteArray object;
    appendJsonLine(object, line);
    return "{\"seq\":" + QByteArray::number(seq) + ',' + object.sliced(1);
}

// The record's type, without a copy.
QStringView typeOf(const Journal::Entry &entry)
{
    return QStringView(entry.record).first(std::min<qsizetype>(2, entry.record.size()));
}

bool isRefusal(const LogLine &line)
{
    return line.event == u"commandRefused" || line.event == u"standardModeOnly" || line.event == u"commandError"
        || line.event == u"recordRefused";
}

} // namespace

bool EntryFilter::matches(const Journal::Entry &entry, const QString &linkName) const
{
    if (entry.seq <= since || (entry.kind == Journal::Kind::Warning) != warnings)
        return false;
    if ((type && typeOf(entry) != *type) || (link && linkName != *link) || (rule && entry.rule != *rule))
        return false;
    if (direction && directionOf(entry.kind) != *direction)
        return false;
    if (room && entry.field(u"RN") != *room)
        return false;
    return std::all_of(fields.begin(), fields.end(),
                       [&](const auto &field) { return entry.field(field.first) == field.second; });
}

std::variant<Endpoint, QString> readEndpoint(const QString &value, const std::optional<QString> &tokenFile)
{
    Endpoint endpoint;
    QString host;
    QString port = value;
    if (const qsizetype colon = value.lastIndexOf(u':'); colon >= 0) {
        host = value.left(colon);
        port = value.sliced(colon + 1);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.sliced(1, host.size() - 2);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number == 0 || number > 65535)
        return QStringLiteral("--api: \"%1\" is not a port from 1 to 65535").arg(port);
    endpoint.port = quint16(number);
    if (host == u"localhost")
        endpoint.address = QHostAddress::LocalHost;
    else if (!host.isEmpty() && !endpoint.address.setAddress(host))
        return QStringLiteral("--api: \"%1\" is not an IPv4 or IPv6 address").arg(host);
    if (tokenFile) {
        QFile file(*tokenFile);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("--api-token-file: cannot read %1: %2").arg(*tokenFile, file.errorString());
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        endpoint.token = QString::fromUtf8(line);
        if (endpoint.token.isEmpty())
            return QStringLiteral("--api-token-file: the first line of %1 is empty").arg(*tokenFile);
    } else if (!endpoint.address.isLoopback()) {
        return QStringLiteral("--api %1 listens beyond this machine: give --api-token-file FILE too").arg(value);
    }
    return endpoint;
}

struct Server::Route
{
    QHttpServerRequest::Method method;
    const char *path;
    const char *summary;
    Handler handle;
};

struct Server::Wait
{
    bool answered = false; // gone from the list once the event loop has come round
    EntryFilter filter;
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QHttpServerResponder> responder;
    QTimer timer;
};

struct Server::PendingCommand
{
    Command command;
    std::optional<qsizetype> target;
    std::vector<qsizetype> links; // those it goes to
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QHttpServerResponder> responder;
};

struct Server::Client
{
    std::unique_ptr<QWebSocket> socket;
    quint64 dropped = 0;
};

const Server::Route *Server::routeTable(qsizetype &count)
{
    using M = QHttpServerRequest::Method;
    static const Route Routes[] = {
        {M::Post, "/api/commands",
         "Carries out one command: a line of the command language or a kind with named fields", &Server::commands},
        {M::Post, "/api/answers", "Sets how postings are answered", &Server::answers},
        {M::Post, "/api/faults", "Causes a fault on a link", &Server::faults},
        {M::Get, "/api/links",
         "Each link: its mode, port, state, the interface's declaration, held records and "
         "conformance counts",
         &Server::links},
        {M::Get, "/api/hotel", "The hotel as data", &Server::hotel},
        {M::Get, "/api/journal", "The records sent and received, filtered", &Server::journal},
        {M::Delete, "/api/journal", "Forgets the records kept", &Server::clearJournal},
        {M::Get, "/api/warnings", "The conformance warnings, filtered", &Server::warnings},
        {M::Delete, "/api/warnings", "Forgets the warnings kept", &Server::clearWarnings},
        {M::Post, "/api/wait", "Waits for a record or a warning that matches", &Server::wait},
        {M::Get, "/api/openapi.json", "This interface's description", &Server::openApi},
        {M::Get, "/api/events", "A WebSocket of every log line, record and warning", nullptr},
    };
    count = std::size(Routes);
    return Routes;
}

QList<Server::RouteInfo> Server::routes()
{
    qsizetype count = 0;
    const Route *table = routeTable(count);
    QList<RouteInfo> infos;
    for (qsizetype i = 0; i < count; ++i)
        infos.append({methodName(table[i].method), table[i].path, table[i].summary});
    return infos;
}

Server::Server(Bench bench, QString token, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_bench(std::move(bench))
    , m_token(std::move(token))
{
    connect(&m_bench.journal, &Journal::appended, this, &Server::appended);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &Server::takeWebSockets);
    static const bool quiet = (earlierFilter = QLoggingCategory::installFilter(quietHttpServer), true);
    Q_UNUSED(quiet);
}

Server::~Server()
{
    // The waits' responders need their sockets, which the server owns.
    m_waits.clear();
    m_commands.clear();
    // A WebSocket tells of its end as it goes: not to this server any more.
    for (const std::unique_ptr<Client> &client : m_clients)
        client->socket->disconnect(this);
    m_clients.clear();
}

QString Server::listen(const Endpoint &endpoint)
{
    m_listener = new BoundedListener(this);
    if (!m_listener->listen(endpoint.address, endpoint.port))
        return QStringLiteral("--api: cannot listen on %1 port %2: %3")
            .arg(endpoint.address.toString())
            .arg(endpoint.port)
            .arg(m_listener->errorString());
    bind(m_listener);
    return {};
}

quint16 Server::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

bool Server::authorized(const QByteArray &header) const
{
    if (m_token.isEmpty())
        return true;
    const QByteArray prefix = "Bearer ";
    const QByteArray given = header.startsWith(prefix) ? header.sliced(prefix.size()) : QByteArray();
    return sameSecret(given, m_token.toUtf8());
}

bool Server::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    socket->setProperty(Unanswered, 0);
    const QUrlQuery query(request.url());
    const auto since = sinceOf(QStringLiteral("since"), query.queryItemValue(QStringLiteral("since")));
    // An upgrade to the event stream, with the token and a since that reads,
    // is taken: it becomes a WebSocket. Any other goes to missingHandler.
    if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        const bool taken = request.url().path() == u"/api/events" && authorized(request.value("Authorization"))
            && (!query.hasQueryItem(QStringLiteral("since")) || std::holds_alternative<quint64>(since));
        socket->setProperty(Streaming, taken);
        return taken;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    if (!authorized(request.value("Authorization"))) {
        reply(responder, 401, error(QStringLiteral("unauthorized")), {"WWW-Authenticate", "Bearer"});
        return true;
    }
    const QString path = request.url().path();
    qsizetype count = 0;
    const Route *table = routeTable(count);
    QByteArrayList allowed;
    const Route *route = nullptr;
    for (qsizetype i = 0; i < count; ++i) {
        if (path != QLatin1StringView(table[i].path))
            continue;
        allowed.append(methodName(table[i].method));
        if (table[i].method == request.method())
            route = &table[i];
    }
    if (allowed.isEmpty()) {
        reply(responder, 404, error(QStringLiteral("no route %1").arg(path)));
        return true;
    }
    if (route && !route->handle) {
        reply(responder, 400, error(QStringLiteral("%1 is a WebSocket: ask for the upgrade").arg(path)));
        return true;
    }
    if (!route) {
        reply(responder, 405, error(QStringLiteral("%1 takes %2").arg(path, QString::fromLatin1(allowed.join(", ")))),
              {"Allow", allowed.join(", ")});
        return true;
    }
    QJsonObject body;
    if (request.method() == QHttpServerRequest::Method::Post) {
        if (request.body().size() > MaxBody) {
            reply(responder, 413, error(QStringLiteral("the body is longer than %1 bytes").arg(MaxBody)));
            return true;
        }
        QJsonParseError problem;
        const QJsonDocument document = QJsonDocument::fromJson(request.body(), &problem);
        if (!request.body().trimmed().isEmpty() && !document.isObject()) {
            reply(responder, 400,
                  error(problem.error != QJsonParseError::NoError ? QStringLiteral("the body is no JSON: %1 at byte %2")
                                                                        .arg(problem.errorString())
                                                                        .arg(problem.offset)
                                                                  : QStringLiteral("the body is no JSON object")));
            return true;
        }
        body = document.object();
    }
    (this->*route->handle)(request, body, responder);
    return true;
}

void Server::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Only an upgrade that handleRequest did not take comes here.
    QHttpServerResponder responder = makeResponder(request, socket);
    const QString path = request.url().path();
    const auto since
        = sinceOf(QStringLiteral("since"), QUrlQuery(request.url()).queryItemValue(QStringLiteral("since")));
    if (!authorized(request.value("Authorization")))
        reply(responder, 401, error(QStringLiteral("unauthorized")), {"WWW-Authenticate", "Bearer"});
    else if (path != u"/api/events")
        reply(responder, 404, error(QStringLiteral("no event stream at %1").arg(path)));
    else
        reply(responder, 400, error(std::get<QString>(since)));
    socket->disconnectFromHost();
}

const QString &Server::linkName(qsizetype index) const
{
    const QString &name = m_bench.links.at(index).name;
    return name.isEmpty() ? m_defaultLinkName : name;
}

// The journal leaves out the name while there is one link: the API never does.
const QString &Server::entryLink(const Journal::Entry &entry) const
{
    return entry.link.isEmpty() ? linkName(0) : entry.link;
}

std::optional<qsizetype> Server::linkIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_bench.links.size(); ++i)
        if (linkName(i) == name)
            return i;
    return std::nullopt;
}

void Server::runBody(const BodyReading &reading, QHttpServerResponder &responder)
{
    if (const auto *problem = std::get_if<BodyError>(&reading)) {
        QJsonObject body = error(problem->message);
        if (!problem->field.isEmpty())
            body.insert(QStringLiteral("field"), problem->field);
        reply(responder, 400, body);
        return;
    }
    const CommandBody &asked = std::get<CommandBody>(reading);
    QString text = asked.line;
    std::optional<qsizetype> target;
    // "@NAME command", as the operator writes it.
    if (text.startsWith(u'@')) {
        const QString name = text.section(u' ', 0, 0).mid(1);
        target = linkIndex(name);
        if (!target)
            return reply(responder, 422, error(QStringLiteral("no link is named \"%1\"; nothing sent").arg(name)));
        text = text.section(u' ', 1);
    }
    if (asked.link) {
        target = linkIndex(*asked.link);
        if (!target)
            return reply(
                responder, 422,
                QJsonObject{{"error", QStringLiteral("no link is named \"%1\"; nothing sent").arg(*asked.link)},
                            {"field", "link"}});
    }
    const ParsedLine parsed = parseCommand(text);
    if (const auto *problem = std::get_if<CommandError>(&parsed))
        return reply(responder, 422, QJsonObject{{"error", problem->message}, {"line", text}});
    if (std::holds_alternative<NoCommand>(parsed))
        return reply(responder, 400,
                     QJsonObject{{"error", QStringLiteral("line: holds no command")}, {"field", "line"}});
    const Command &command = std::get<Command>(parsed);
    const auto carried = m_bench.links.carriers(command, target);
    if (const auto *problem = std::get_if<QString>(&carried))
        return reply(responder, 422, error(*problem));
    if (qsizetype(m_commands.size()) >= MaxWaits)
        return reply(responder, 503, error(QStringLiteral("%1 commands wait already").arg(MaxWaits)));
    auto pending = std::make_unique<PendingCommand>();
    pending->command = command;
    pending->target = target;
    pending->links = std::get<std::vector<qsizetype>>(carried);
    pending->socket = responder.socket();
    pending->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    m_commands.push_back(std::move(pending));
    runNextCommand();
}

// One command at a time: the lines and records of each are its own.
void Server::runNextCommand()
{
    if (m_capturing || m_commands.empty())
        return;
    m_capturing = true;
    m_lines.clear();
    const quint64 before = m_bench.journal.lastSeq();
    const PendingCommand &next = *m_commands.front();
    const QString problem = m_bench.run(next.command, next.target);
    // What the links tell of it (held, not sent) comes from the event loop:
    // the answer follows once that has gone round.
    QMetaObject::invokeMethod(
        this, [this, before, problem] { answerCommand(before, problem); }, Qt::QueuedConnection);
}

void Server::answerCommand(quint64 before, const QString &problem)
{
    m_capturing = false;
    const std::unique_ptr<PendingCommand> done = std::move(m_commands.front());
    m_commands.pop_front();
    const auto answer = [&] {
        QHttpServerResponder &responder = *done->responder;
        if (!problem.isEmpty())
            return reply(responder, 422, error(problem));
        // Each link it went to, with what went out, waits for the link and
        // was left out.
        QJsonArray links;
        bool carriedOut = false;
        QStringList refusals;
        for (const LogLine &line : std::as_const(m_lines))
            if (isRefusal(line))
                refusals.append(line.text());
        const std::vector<Journal::Entry> sent = m_bench.journal.since(before);
        for (const qsizetype i : done->links) {
            const QString shown = m_bench.links.shownName(i);
            QJsonArray records, held, refused;
            for (const Journal::Entry &entry : sent)
                if (entry.kind == Journal::Kind::Sent && entry.link == shown)
                    records.append(entry.record);
            for (const LogLine &line : std::as_const(m_lines)) {
                if (line.link != shown)
                    continue;
                if (line.event == u"recordHeld")
                    held.append(line.string(0));
                else if (line.event == u"recordRefused")
                    refused.append(QJsonObject{{"record", line.string(0)}, {"reason", line.string(1)}});
            }
            carriedOut = carriedOut || !records.isEmpty() || !held.isEmpty();
            links.append(QJsonObject{{"link", linkName(i)}, {"sent", records}, {"held", held}, {"refused", refused}});
        }
        if (!refusals.isEmpty() && !carriedOut)
            return reply(responder, 422, error(refusals.join(QStringLiteral("; "))));
        reply(responder, 200, links);
    };
    if (done->socket)
        answer();
    m_lines.clear();
    runNextCommand();
}

void Server::commands(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &responder)
{
    runBody(commandBodyOf(body), responder);
}

void Server::answers(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &responder)
{
    runBody(answerBodyOf(body), responder);
}

void Server::faults(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &responder)
{
    runBody(faultBodyOf(body), responder);
}

void Server::links(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &responder)
{
    QJsonArray links;
    for (qsizetype i = 0; i < m_bench.links.size(); ++i) {
        const vantrel::VANTREL2 &control = *m_bench.links.at(i).control;
        const bool standard = control.linkMode() == vantrel::LinkMode::Standard;
        const QString port
            = m_bench.links.at(i).port.isEmpty() ? m_ports.value(m_bench.links.shownName(i)) : m_bench.links.at(i).port;
        QJsonObject link{{"name", linkName(i)},
                         {"mode", standard ? "standard" : "classic"},
                         {"port", port.isEmpty() ? QJsonValue() : QJsonValue(port)},
                         {"state", stateName(control.linkState())},
                         {"held", control.heldRecords()}};
        if (standard) {
            const vantrel::LinkDeclaration declared = control.linkDeclaration();
            QJsonArray records;
            for (const vantrel::DeclaredRecord &record : declared.records)
                records.append(
                    QJsonObject{{"type", record.type}, {"fields", QJsonArray::fromStringList(record.fieldIds)}});
            link.insert(QStringLiteral("interface"),
                        QJsonObject{{"up", declared.up},
                                    {"name", declared.interfaceName},
                                    {"version", declared.version},
                                    {"records", records}});
        }
        QJsonObject counts;
        for (const auto &[rule, count] : control.conformanceCounts())
            counts.insert(rule, count);
        link.insert(QStringLiteral("conformance"), counts);
        links.append(link);
    }
    reply(responder, 200, QJsonObject{{"links", links}});
}

void Server::hotel(const QHttpServerRequest &request, const QJsonObject &, QHttpServerResponder &responder)
{
    // The first standard link's hotel, or that of the link named.
    const QUrlQuery query(request.url());
    std::optional<qsizetype> index;
    if (query.hasQueryItem(QStringLiteral("link"))) {
        index = linkIndex(query.queryItemValue(QStringLiteral("link")));
        if (!index)
            return reply(
                responder, 404,
                error(
                    QStringLiteral("link: no link is named \"%1\"").arg(query.queryItemValue(QStringLiteral("link")))));
    }
    for (qsizetype i = 0; !index && i < m_bench.links.size(); ++i)
        if (m_bench.links.at(i).control->linkMode() == vantrel::LinkMode::Standard)
            index = i;
    QJsonObject document
        = hotelDocument(m_bench.links.at(index.value_or(0)).control->hotelData(), QDateTime::currentDateTime());
    document.insert(QStringLiteral("link"), linkName(index.value_or(0)));
    reply(responder, 200, document);
}

// Written by hand: a client that polls asks for thousands at a time.
void Server::appendEntry(QByteArray &out, const Journal::Entry &entry) const
{
    const auto member = [&out](const char *name, QStringView value) {
        out += ",\"";
        out += name;
        out += "\":";
        appendJsonString(out, value);
    };
    out += "{\"seq\":";
    out += QByteArray::number(entry.seq);
    member("link", entryLink(entry));
    out += ",\"time\":";
    appendTime(out, entry.time);
    member("type", typeOf(entry));
    member("record", entry.record);
    if (entry.kind == Journal::Kind::Warning) {
        member("rule", entry.rule);
        member("detail", entry.reason);
    } else {
        out += ",\"direction\":\"";
        out += directionOf(entry.kind);
        out += '"';
        out += ",\"fields\":";
        appendFields(out, entry.record);
        if (entry.kind == Journal::Kind::Dropped)
            member("dropped", entry.reason);
    }
    out += '}';
}

QByteArray Server::entryJson(const Journal::Entry &entry) const
{
    QByteArray out;
    appendEntry(out, entry);
    return out;
}

void Server::entries(const QHttpServerRequest &request, bool warnings, QHttpServerResponder &responder)
{
    EntryFilter filter;
    filter.warnings = warnings;
    qsizetype limit = PageLimit;
    const QUrlQuery query(request.url());
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == u"type")
            filter.type = value;
        else if (name == u"link")
            filter.link = value;
        else if (name == u"direction" && (value == u"in" || value == u"out"))
            filter.direction = value;
        else if (name == u"direction")
            return reply(responder, 400, error(QStringLiteral("direction: \"%1\" is neither in nor out").arg(value)));
        else if (name == u"room")
            filter.room = value;
        else if (name == u"rule" && warnings)
            filter.rule = value;
        else if (name == u"since") {
            const auto since = sinceOf(name, value);
            if (const auto *problem = std::get_if<QString>(&since))
                return reply(responder, 400, error(*problem));
            filter.since = std::get<quint64>(since);
        } else if (name == u"limit") {
            bool ok = false;
            limit = value.toLongLong(&ok);
            if (!ok || limit < 1 || limit > Journal::DefaultLimit)
                return reply(responder, 400,
                             error(QStringLiteral("limit: \"%1\" is not a count from 1 to %2")
                                       .arg(value)
                                       .arg(Journal::DefaultLimit)));
        } else {
            return reply(responder, 400,
                         error(QStringLiteral("%1: no such filter (type, link, direction, room, since, limit%2)")
                                   .arg(name, warnings ? QStringLiteral(", rule") : QString())));
        }
    }
    QByteArray out = "{\"entries\":[";
    qsizetype listed = 0;
    bool more = false;
    const std::deque<Journal::Entry> &kept = m_bench.journal.entries();
    for (auto it = m_bench.journal.after(filter.since); it != kept.end(); ++it) {
        if (!filter.matches(*it, entryLink(*it)))
            continue;
        if (listed == limit) {
            more = true;
            break;
        }
        if (listed++ > 0)
            out += ',';
        appendEntry(out, *it);
    }
    out += "],\"dropped\":" + QByteArray::number(m_bench.journal.dropped()) + ",\"more\":" + (more ? "true" : "false")
        + '}';
    replyBytes(responder, 200, out);
}

void Server::journal(const QHttpServerRequest &request, const QJsonObject &, QHttpServerResponder &responder)
{
    entries(request, false, responder);
}

void Server::warnings(const QHttpServerRequest &request, const QJsonObject &, QHttpServerResponder &responder)
{
    entries(request, true, responder);
}

void Server::clearJournal(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &responder)
{
    m_bench.journal.clear({Journal::Kind::Received, Journal::Kind::Sent, Journal::Kind::Dropped});
    reply(responder, 200, QJsonObject{{"seq", qint64(m_bench.journal.lastSeq())}});
}

void Server::clearWarnings(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &responder)
{
    m_bench.journal.clear({Journal::Kind::Warning});
    reply(responder, 200, QJsonObject{{"seq", qint64(m_bench.journal.lastSeq())}});
}

void Server::wait(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &responder)
{
    EntryFilter filter;
    filter.since = m_bench.journal.lastSeq();
    double seconds = DefaultWaitSeconds;
    const auto text = [&](const QString &name, std::optional<QString> &into) -> bool {
        const QJsonValue value = body.value(name);
        if (!value.isString()) {
            reply(responder, 400,
                  QJsonObject{{"error", QStringLiteral("%1: takes a string").arg(name)}, {"field", name}});
            return false;
        }
        into = value.toString();
        return true;
    };
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString &name = it.key();
        bool ok = true;
        if (name == u"type")
            ok = text(name, filter.type);
        else if (name == u"link")
            ok = text(name, filter.link);
        else if (name == u"room")
            ok = text(name, filter.room);
        else if (name == u"warning") {
            ok = text(name, filter.rule);
            filter.warnings = true;
        } else if (name == u"direction") {
            ok = text(name, filter.direction);
            if (ok && filter.direction != u"in" && filter.direction != u"out") {
                reply(responder, 400,
                      QJsonObject{{"error", QStringLiteral("direction: is neither in nor out")}, {"field", name}});
                return;
            }
        } else if (name == u"fields") {
            if (!it.value().isObject()) {
                reply(responder, 400,
                      QJsonObject{{"error", QStringLiteral("fields: takes an object of field identifiers and values")},
                                  {"field", name}});
                return;
            }
            const QJsonObject fields = it.value().toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f) {
                if (!f.value().isString()) {
                    reply(responder, 400,
                          QJsonObject{{"error", QStringLiteral("fields.%1: takes a string").arg(f.key())},
                                      {"field", QStringLiteral("fields.") + f.key()}});
                    return;
                }
                filter.fields.append({f.key(), f.value().toString()});
            }
        } else if (name == u"since" || name == u"timeout") {
            const double number = it.value().toDouble(-1);
            const bool whole = name == u"since";
            if (!it.value().isDouble() || number < 0 || (whole && std::floor(number) != number)
                || (!whole && number > MaxWaitSeconds)) {
                reply(responder, 400,
                      QJsonObject{{"error",
                                   whole ? QStringLiteral("since: takes a whole number of the sequence")
                                         : QStringLiteral("timeout: takes seconds from 0 to %1").arg(MaxWaitSeconds)},
                                  {"field", name}});
                return;
            }
            if (whole)
                filter.since = quint64(number);
            else
                seconds = number;
        } else {
            reply(responder, 400,
                  QJsonObject{{"error",
                               QStringLiteral("%1: no such field (type, warning, link, direction, room, "
                                              "fields, since, timeout)")
                                   .arg(name)},
                              {"field", name}});
            return;
        }
        if (!ok)
            return;
    }
    // What came already, after since, answers at once.
    const std::deque<Journal::Entry> &kept = m_bench.journal.entries();
    for (auto it = m_bench.journal.after(filter.since); it != kept.end(); ++it)
        if (filter.matches(*it, entryLink(*it)))
            return replyBytes(responder, 200, entryJson(*it));
    if (qsizetype(m_waits.size()) >= MaxWaits)
        return reply(responder, 503, error(QStringLiteral("%1 waits are open already").arg(MaxWaits)));
    auto waiting = std::make_unique<Wait>();
    waiting->filter = filter;
    waiting->socket = responder.socket();
    waiting->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    Wait *raw = waiting.get();
    // Not within its own timer's signal: the list lets it go a turn later.
    const auto forget = [this, raw] {
        raw->answered = true;
        QMetaObject::invokeMethod(
            this, [this, raw] { m_waits.remove_if([raw](const std::unique_ptr<Wait> &w) { return w.get() == raw; }); },
            Qt::QueuedConnection);
    };
    raw->timer.setSingleShot(true);
    connect(&raw->timer, &QTimer::timeout, this, [raw, seconds, forget] {
        if (raw->socket)
            reply(*raw->responder, 408, error(QStringLiteral("nothing matched within %1 s").arg(seconds)));
        forget();
    });
    // A client that goes away ends its wait.
    connect(raw->socket, &QObject::destroyed, &raw->timer, forget);
    raw->timer.start(int(std::lround(seconds * 1000)));
    m_waits.push_back(std::move(waiting));
}

// A record or a warning as the event it is: the object of --format json.
// A record dropped is none: it has its log line.
std::optional<LogLine> Server::eventOf(const Journal::Entry &entry)
{
    std::optional<LogLine> line;
    if (entry.kind == Journal::Kind::Sent)
        line = logline::recordSent(entry.record);
    else if (entry.kind == Journal::Kind::Received)
        line = logline::recordReceived(entry.record);
    else if (entry.kind == Journal::Kind::Warning)
        line = logline::conformanceWarning(entry.rule, entry.reason, entry.record);
    if (line)
        line->link = entry.link;
    return line;
}

void Server::appended(const Journal::Entry &entry)
{
    // The journal keeps it for a client that comes later: made into an
    // event only for those here now.
    if (!m_clients.empty())
        if (const std::optional<LogLine> line = eventOf(entry))
            sendEvent(*line, entry.seq);
    for (auto it = m_waits.begin(); it != m_waits.end();) {
        Wait &w = **it;
        if (!w.answered && w.socket && w.filter.matches(entry, entryLink(entry))) {
            replyBytes(*w.responder, 200, entryJson(entry));
            it = m_waits.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::logLine(const LogLine &line)
{
    if (m_capturing)
        m_lines.append(line);
    if (line.event == u"startRequested")
        m_ports.insert(line.link, line.string(0));
    // The journal's warnings are the events: each of them, past the few the log shows.
    if (line.event == u"conformance")
        return;
    const quint64 seq = m_bench.journal.nextSeq();
    m_history.emplace_back(seq, line);
    if (qsizetype(m_history.size()) > EventHistory)
        m_history.pop_front();
    if (!m_clients.empty())
        sendEvent(line, seq);
}

void Server::sendEvent(const LogLine &line, quint64 seq)
{
    // Written once for every client.
    const QByteArray json = eventJson(seq, line);
    for (const std::unique_ptr<Client> &client : m_clients)
        send(*client, seq, json);
}

void Server::send(Client &client, quint64, const QByteArray &json)
{
    if (client.socket->bytesToWrite() > ClientBacklog) {
        ++client.dropped;
        return;
    }
    if (client.dropped > 0) {
        client.socket->sendTextMessage(
            QStringLiteral("{\"event\":\"dropped\",\"count\":%1}").arg(std::exchange(client.dropped, 0)));
    }
    client.socket->sendTextMessage(QString::fromLatin1(json));
}

void Server::takeWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            continue;
        // Only the event stream's upgrade with the token comes this far,
        // its since read already (handleRequest).
        const QUrlQuery query(socket->request().url());
        const std::optional<quint64> since = query.hasQueryItem(QStringLiteral("since"))
            ? std::optional(query.queryItemValue(QStringLiteral("since")).toULongLong())
            : std::nullopt;
        QWebSocket *raw = socket.get();
        auto client = std::make_unique<Client>();
        client->socket = std::move(socket);
        Client *added = client.get();
        connect(raw, &QWebSocket::disconnected, this, [this, added] {
            const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                         [added](const std::unique_ptr<Client> &c) { return c.get() == added; });
            if (it == m_clients.end())
                return;
            (*it)->socket.release()->deleteLater();
            m_clients.erase(it);
        });
        m_clients.push_back(std::move(client));
        if (!since)
            continue;
        // The log's lines and the journal's records, in the order of their numbers.
        auto line = std::upper_bound(m_history.begin(), m_history.end(), *since,
                                     [](quint64 s, const auto &kept) { return s < kept.first; });
        auto entry = m_bench.journal.after(*since);
        const auto entriesEnd = m_bench.journal.entries().end();
        while (line != m_history.end() || entry != entriesEnd) {
            if (entry == entriesEnd || (line != m_history.end() && line->first < entry->seq)) {
                send(*added, line->first, eventJson(line->first, line->second));
                ++line;
            } else {
                if (const std::optional<LogLine> recorded = eventOf(*entry))
                    send(*added, entry->seq, eventJson(entry->seq, *recorded));
                ++entry;
            }
        }
    }
}

} // namespace pmsbench::api
