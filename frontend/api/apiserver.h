#pragma once

#include "api/commandbody.h"
#include "commands/kinds.h"
#include "link/journal.h"
#include "log/logline.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <variant>

class QHttpServerResponder;
class QTcpServer;
class QWebSocket;

namespace pmsbench {

class LinkSet;

namespace api {

// Where the control listens (--api [HOST:]PORT) and the token every request
// then carries, if any (--api-token-file).
struct Endpoint
{
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
    QString token; // empty: none asked for
};
// Reads --api's value and the token file: a host other than loopback needs
// a token. Gives the endpoint or why it cannot be used, naming the option.
std::variant<Endpoint, QString> readEndpoint(const QString &value, const std::optional<QString> &tokenFile);

// What the control works on: the host's links, the journal of their traffic
// and the host's way of carrying out an operator's command (on the link
// given, or on every link that can carry it), which gives why nothing was
// done, or nothing.
struct Bench
{
    const LinkSet &links;
    Journal &journal;
    std::function<QString(const Command &command, std::optional<qsizetype> link)> run;
};

// A filter over the journal: each criterion given must hold.
struct EntryFilter
{
    std::optional<QString> type, link, direction, room, rule;
    QList<std::pair<QString, QString>> fields; // a standard record's fields and their values
    quint64 since = 0;
    bool warnings = false; // the warnings, else the records
    bool matches(const Journal::Entry &entry, const QString &linkName) const;
};

// The HTTP control of a bench: JSON routes that run commands, show the
// links and the hotel, query and clear the journal, wait for a record, and
// a WebSocket of every log line, record and warning. A client that does
// not keep up loses events, never the links' time.
class Server : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // The longest body taken, as the longest command line.
    static constexpr qsizetype MaxBody = 64 * 1024;
    // Entries in one answer of the journal unless it asks for more: a
    // client that polls takes the rest with the next since.
    static constexpr qsizetype PageLimit = 1000;
    // Log lines kept for a client that asks for the events since N; the
    // records and warnings are the journal's.
    static constexpr qsizetype EventHistory = 100000;
    // What may wait unsent for one client of the event stream before
    // events for it are dropped and counted.
    static constexpr qint64 ClientBacklog = 4 * 1024 * 1024;
    // Waits at once, and the longest one.
    static constexpr qsizetype MaxWaits = 256;
    static constexpr double MaxWaitSeconds = 3600;

    Server(Bench bench, QString token, QObject *parent = nullptr);
    ~Server() override;

    // Listens on the endpoint: empty, or why not.
    QString listen(const Endpoint &endpoint);
    quint16 port() const;

    // A line of the host's log: an event of the stream.
    void logLine(const pmsbench::LogLine &line);

    // Each route: its method, path and what it does, for the interface's
    // description, which lists exactly these.
    struct RouteInfo
    {
        const char *method;
        const char *path;
        const char *summary;
    };
    static QList<RouteInfo> routes();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Wait;
    struct PendingCommand;
    struct Client;
    struct Route;
    using Handler
        = void (Server::*)(const QHttpServerRequest &request, const QJsonObject &body, QHttpServerResponder &responder);
    static const Route *routeTable(qsizetype &count);

    bool authorized(const QByteArray &header) const;
    void runBody(const BodyReading &reading, QHttpServerResponder &responder);
    void runNextCommand();
    void answerCommand(quint64 before, const QString &problem);

    void commands(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &);
    void answers(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &);
    void faults(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &);
    void links(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void hotel(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void journal(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void warnings(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void clearJournal(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void clearWarnings(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void wait(const QHttpServerRequest &, const QJsonObject &body, QHttpServerResponder &);
    void openApi(const QHttpServerRequest &, const QJsonObject &, QHttpServerResponder &);
    void entries(const QHttpServerRequest &request, bool warnings, QHttpServerResponder &responder);

    const QString &linkName(qsizetype index) const;
    const QString &entryLink(const Journal::Entry &entry) const;
    std::optional<qsizetype> linkIndex(const QString &name) const;
    void appendEntry(QByteArray &out, const Journal::Entry &entry) const;
    QByteArray entryJson(const Journal::Entry &entry) const;

    void appended(const Journal::Entry &entry);
    static std::optional<LogLine> eventOf(const Journal::Entry &entry);
    void sendEvent(const LogLine &line, quint64 seq);
    void takeWebSockets();
    void send(Client &client, quint64 seq, const QByteArray &json);

    Bench m_bench;
    QString m_token;
    const QString m_defaultLinkName = QLatin1String(DefaultLinkName);
    QPointer<QTcpServer> m_listener;
    // The commands asked for, the first being carried out, and the lines
    // written since it began, for its answer.
    std::deque<std::unique_ptr<PendingCommand>> m_commands;
    bool m_capturing = false;
    QList<LogLine> m_lines;
    // Each link's port as its last start gave it, by link name.
    QHash<QString, QString> m_ports;
    std::deque<std::pair<quint64, LogLine>> m_history; // the log's lines, numbered
    std::list<std::unique_ptr<Client>> m_clients;
    std::list<std::unique_ptr<Wait>> m_waits;
};

} // namespace api
} // namespace pmsbench
