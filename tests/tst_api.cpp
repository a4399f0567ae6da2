/*
 * Drives the bench's HTTP and WebSocket control from outside and checks what comes back. Some
 * tests call the body, endpoint and grammar readers directly, others start the built program, and
 * the rest make a Bench, which ties a headless host, a journal and an API server together in the
 * test's own thread. In those, TestPeer plays the interface on the link's port: openStandardLink()
 * brings the link up, commands arrive over HTTP, and the records they cause are read at the peer,
 * in the journal or as events. The link has to be up before a command if its record is to be sent;
 * without an interface it is held.
 */
#include "api/apiserver.h"
#include "api/commandbody.h"
#include "commands/grammar.h"
#include "headless/headless.h"

#include "testpeer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace pmsbench;

namespace {

// A standard interface's link description: it declares what the bench may
// send it and what it posts.
const QList<QByteArray> Description = {
    "LD|IFPBX|V#2.1|",           "LR|RIGI|FLRNGNGLGSG#|",   "LR|RIGO|FLRNGSG#|",
    "LR|RIPS|FLRNP#DATIPTTADD|", "LR|RIPA|FLASP#RNCTDATI|", "LA|",
};

// The quoted parts of the format are literal text, so 3 January 2027 at 06:30:00 gives
// "DA270103|TI063000|". The closing bar lets a caller append further fields directly, as the
// postings below do with "PTC|".
QByteArray now()
{
    return QDateTime::currentDateTime().toString("'DA'yyMMdd'|TI'HHmmss'|'").toLatin1();
}

// A telephone system with a key encoder and virtual numbers besides: the
// families that keep something in the hotel.
const QList<QByteArray> KeysAndNumbersDescription = {
    "LD|IFPBX|V#2.1|",           "LR|RIGI|FLRNGNGLGSG#|",       "LR|RIGO|FLRNGSG#|",
    "LR|RIPS|FLRNP#DATIPTTADD|", "LR|RIPA|FLASP#RNCTDATI|",     "LR|RIKR|FLWSKCRNKTG#|",
    "LR|RIKA|FLWSKCASCTG#|",     "LR|RIVA|FLENASCTRNESEPG#GP|", "LA|",
};

// Plays the interface's side of the opening: wait for the bench's first frame, send the
// description, then wait for a second frame from the bench. Returns false when the connection or
// either wait fails, so callers wrap it in QVERIFY.
bool openStandardLink(TestPeer &interface, quint16 port, const QList<QByteArray> &description = Description)
{
    if (!interface.connectTo(port) || !interface.waitForFrames(1))
        return false;
    // Each record goes out between STX (0x02) and ETX (0x03). The LD and LA entries end in a bar
    // without date and time, so now() is added to those two at sending; the LR entries go as they
    // stand.
    for (const QByteArray &record : description)
        interface.send('\x02' + (record.startsWith("LD") || record.startsWith("LA") ? record + now() : record)
                       + '\x03');
    return interface.waitForFrames(2);
}

// What call() got back. The status stays 0 when no HTTP answer arrived, and body is a null
// document when the answer was not JSON, so raw is there for failure messages.
struct Reply
{
    int status = 0;
    QJsonDocument body;
    QByteArray raw;
    // Looks names up in lower case because call() stores them so; HTTP header names do not depend
    // on case. A header that is not there gives an empty array.
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

// A bench without a window, on one standard link, with its control on loopback.
struct Bench
{
    // With names, a link each (standard ones, on one hotel); without, the one link.
    explicit Bench(qsizetype journalLimit = Journal::DefaultLimit, const QString &token = {},
                   const QStringList &linkNames = {})
        : devNull(::open("/dev/null", O_WRONLY))
        , host(devNull, devNull)
        , journal(journalLimit)
    {
        // Each named link gets a port of its own, which a test reads back from host.links().
        // Without names the loop does nothing and the host's own link is used.
        for (const QString &name : linkNames)
            host.addLink(name, QString::number(freePort())).setLinkMode(vantrel::LinkMode::Standard);
        host.VANTREL1().setLinkMode(vantrel::LinkMode::Standard);
        // Watching starts after the links are added and before any of them is started, so the
        // journal covers them all from their first record.
        journal.watch(host.links());
        // The server names a link by its index, the host by its name. No index becomes an empty
        // name, which leaves the command without a particular link. The lambda holds this, so it
        // must not outlive the Bench.
        const auto run = [this](const Command &command, std::optional<qsizetype> link) {
            return host.runCommand(command, link ? host.links().at(*link).name : QString());
        };
        server = std::make_unique<api::Server>(api::Bench{host.links(), journal, run}, token);
        // Log lines of the host are passed on to the server. With the server as the receiver, the
        // connection ends by itself when the server is destroyed.
        QObject::connect(&host, &HeadlessHost::logged, server.get(), &api::Server::logLine);
        api::Endpoint endpoint;
        endpoint.port = freePort();
        // The error is kept instead of checked here, because a constructor cannot fail a test; an
        // empty string means the server listens.
        listenError = server->listen(endpoint);
        // Named links already have their ports and are started together. In that case linkPort
        // stays 0, so a test with names must take the port from the link itself.
        if (!linkNames.isEmpty()) {
            host.startLinks();
            return;
        }
        linkPort = freePort();
        host.start(QString::number(linkPort));
    }
    // The server goes first, while the host, the journal and the descriptor it works with are all
    // still there.
    ~Bench()
    {
        server.reset();
        ::close(devNull);
    }

    // Sends one request and blocks until it is answered. The nested event loop is what makes this
    // work: server and links live in this same thread and get their turn while loop.exec() runs.
    // Link traffic can therefore arrive during a call, too.
    Reply call(const QByteArray &method, const QString &path, const QByteArray &body = {},
               const QByteArray &authorization = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        // sendCustomRequest() takes the verb as it is, so tests can send methods a route does not
        // serve, such as PUT, and a body with any of them.
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after ten seconds, longer than the five the tests ask of /api/wait, so a
        // hanging request shows as status 0 and not as a stuck test. The loop is the timer's
        // receiver, so nothing fires once the call has returned.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.raw = reply->readAll();
        result.body = QJsonDocument::fromJson(result.raw);
        for (const auto &[name, value] : reply->rawHeaderPairs())
            result.headers.insert(name.toLower(), value);
        // The reply has just come out of its own finished signal's loop, so it is deleted later
        // from the event loop. Everything needed was copied into result before.
        reply->deleteLater();
        return result;
    }
    Reply post(const QString &path, const QByteArray &body) { return call("POST", path, body); }
    Reply get(const QString &path) { return call("GET", path); }

    // Declared before host on purpose: members are initialised in the order of declaration, and
    // the host is built with this descriptor for both of its outputs.
    int devNull;
    HeadlessHost host;
    Journal journal;
    // A pointer, because the server can be built only after the links are set up in the
    // constructor's body, and because the destructor has to take it down ahead of the other
    // members.
    std::unique_ptr<api::Server> server;
    QString listenError;
    // The port of the one link, for openStandardLink(). It stays 0 when the bench was made with
    // link names.
    quint16 linkPort = 0;
    QNetworkAccessManager network;
};

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills a table first,
// and the test of the same name then runs once per row, fetching the columns by name. Tests that
// need a bench make a fresh one, so no guest, journal entry or port carries over from one row to
// the next.
class TestApi : public QObject
{
    Q_OBJECT

private slots:
    // A kind with named fields reads as the line the grammar takes.
    void namedFieldsReadAsTheirLine_data()
    {
        // The columns are the JSON body, a command line that must mean the same, and the link the
        // body names apart from that line. An empty link stands for none.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("link");
        QTest::newRow("line") << QByteArray("{\"line\":\"checkin 101 \\\"Anna Berg\\\" EA\",\"link\":\"pbx\"}")
                              << "checkin 101 \"Anna Berg\" EA"
                              << "pbx";
        QTest::newRow("checkin") << QByteArray(
            "{\"command\":\"checkin\",\"room\":\"101\",\"name\":\"Anna Berg\",\"language\":\"EA\"}")
                                 << "checkin 101 \"Anna Berg\" EA"
                                 << "";
        // Covers several conversions at once: the room may be a number as well as a string, share
        // and nopost given as true become bare words, and the nested data follow as name and
        // value. QJsonObject keeps its keys sorted, hence departure, nopost, vip and not the order
        // of the body.
        QTest::newRow("checkin with data")
            << QByteArray("{\"command\":\"checkin\",\"room\":101,\"name\":\"Ann\",\"language\":\"EA\",\"share\":true,"
                          "\"data\":{\"vip\":\"2\",\"nopost\":true,\"departure\":\"270110\"}}")
            << "checkin 101 Ann EA share departure 270110 nopost vip 2"
            << "";
        QTest::newRow("wakeup") << QByteArray(
            "{\"command\":\"wakeup\",\"room\":\"7\",\"date\":\"270103\",\"time\":\"063000\"}")
                                << "wakeup 7 270103 063000"
                                << "";
        // A boolean that has to be said either way turns into on or off. A false value is thus not
        // the same as a field left out.
        QTest::newRow("dnd") << QByteArray("{\"command\":\"dnd\",\"room\":\"7\",\"on\":false}") << "dnd 7 off"
                             << "";
        QTest::newRow("equipment") << QByteArray("{\"command\":\"equipment\",\"room\":\"7\",\"lamp\":true,\"cos\":2}")
                                   << "equipment 7 cos 2 lamp on"
                                   << "";
        QTest::newRow("message") << QByteArray(
            "{\"command\":\"message\",\"room\":\"7\",\"number\":3,\"text\":\"Call home\"}")
                                 << "message 7 3 \"Call home\""
                                 << "";
        QTest::newRow("link elsewhere") << QByteArray("{\"command\":\"guests\",\"link\":\"vm\"}") << "guests"
                                        << "vm";
        // Here the link is part of the command's own grammar, so it goes into the line and the
        // separate link stays empty. Compare the guests row above, where "vm" stays outside the
        // line.
        QTest::newRow("stall names its link")
            << QByteArray("{\"command\":\"stall\",\"link\":\"pbx\",\"seconds\":5}") << "stall pbx 5"
            << "";
        QTest::newRow("answer") << QByteArray("{\"command\":\"answer\",\"postings\":\"NG\",\"count\":2}")
                                << "answer postings NG 2"
                                << "";
        // The action comes right after the word key, then the room, then the options. The flag
        // duplicate is a bare word with no value behind it.
        QTest::newRow("key new") << QByteArray("{\"command\":\"key\",\"action\":\"new\",\"room\":\"101\",\"count\":2,"
                                               "\"encoder\":\"E2\",\"duplicate\":true}")
                                 << "key new 101 count 2 encoder E2 duplicate"
                                 << "";
        QTest::newRow("key change") << QByteArray("{\"command\":\"key\",\"action\":\"change\",\"room\":\"101\","
                                                  "\"to\":\"102\",\"departure\":\"270110\",\"station\":\"FD2\"}")
                                    << "key change 101 to 102 departure 270110 station FD2"
                                    << "";
        QTest::newRow("key read") << QByteArray("{\"command\":\"key\",\"action\":\"read\"}") << "key read"
                                  << "";
        QTest::newRow("locator") << QByteArray(
            "{\"command\":\"locator\",\"room\":\"7\",\"text\":\"at the pool\",\"until\":\"1830\"}")
                                 << "locator 7 \"at the pool\" until 1830"
                                 << "";
        QTest::newRow("locator clear") << QByteArray("{\"command\":\"locator\",\"room\":\"7\",\"clear\":true}")
                                       << "locator 7 clear"
                                       << "";
        QTest::newRow("remote-checkout") << QByteArray("{\"command\":\"remote-checkout\",\"on\":false}")
                                         << "remote-checkout off"
                                         << "";
        // The opposite of stall: link enable has no place for a name in its line, so the link is
        // handed over separately.
        QTest::newRow("link enable") << QByteArray("{\"command\":\"link\",\"enable\":true,\"link\":\"vm\"}")
                                     << "link enable"
                                     << "vm";
        // As with stall, the name belongs in the line, between the fault and the count, and the
        // link column is empty.
        QTest::newRow("serial") << QByteArray("{\"command\":\"serial\",\"fault\":\"nak\",\"link\":\"pbx\",\"count\":3}")
                                << "serial nak pbx 3"
                                << "";
    }
    void namedFieldsReadAsTheirLine()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QFETCH(QString, link);
        const api::BodyReading read = api::commandBodyOf(QJsonDocument::fromJson(body).object());
        const auto *asked = std::get_if<api::CommandBody>(&read);
        // The message is built only for a reading that failed. std::get<BodyError> on a reading
        // that holds a CommandBody would throw, hence the test of asked inside the argument.
        QVERIFY2(asked, asked ? "" : qPrintable(std::get<api::BodyError>(read).message));
        // The parsed commands are compared, not the texts, so a line may quote or order its words
        // differently as long as it means the same.
        QCOMPARE(parseCommand(asked->line), parseCommand(line));
        // Two lines that both fail to parse could compare equal as well. This makes sure that the
        // match above is between real commands.
        QVERIFY(std::holds_alternative<Command>(parseCommand(asked->line)));
        // value_or() turns a missing link into the empty string the table uses for none.
        QCOMPARE(asked->link.value_or(QString()), link);
    }

    // Every command the language has can be given with named fields too.
    void everyCommandHasAKind()
    {
        const QList<api::KindFields> kinds = api::commandKinds();
        // A usage text starts with the command's word, so the part before the first space is the
        // name looked for among the kinds. A command added to the grammar without a kind fails
        // here under its name.
        for (const QString &usage : commandUsages()) {
            const QString name = usage.section(u' ', 0, 0);
            QVERIFY2(std::any_of(kinds.begin(), kinds.end(), [&](const api::KindFields &k) { return k.kind == name; }),
                     qPrintable(name));
        }
    }

    void answersAndFaultsReadAsTheirLine_data()
    {
        // The fault column picks the reader: faultBodyOf() for true, answerBodyOf() for false.
        // Both give the same variant as commandBodyOf().
        QTest::addColumn<bool>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("postings") << false << QByteArray("{\"postings\":\"OK\",\"count\":3}") << "answer postings OK 3";
        QTest::newRow("postings normal") << false << QByteArray("{\"postings\":\"normal\"}")
                                         << "answer postings normal";
        // A link named in the body lands inside the line, before the seconds: "answer delay pbx
        // 4". The stall row below does the same.
        QTest::newRow("delay") << false << QByteArray("{\"delay\":4,\"link\":\"pbx\"}") << "answer delay pbx 4";
        QTest::newRow("none") << false << QByteArray("{\"none\":true}") << "answer none";
        QTest::newRow("normal") << false << QByteArray("{\"normal\":true}") << "answer normal";
        QTest::newRow("drop") << true << QByteArray("{\"fault\":\"drop\"}") << "drop";
        QTest::newRow("stall") << true << QByteArray("{\"fault\":\"stall\",\"seconds\":2,\"link\":\"vm\"}")
                               << "stall vm 2";
    }
    void answersAndFaultsReadAsTheirLine()
    {
        QFETCH(bool, fault);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        const api::BodyReading read = fault ? api::faultBodyOf(o) : api::answerBodyOf(o);
        const auto *asked = std::get_if<api::CommandBody>(&read);
        QVERIFY2(asked, asked ? "" : qPrintable(std::get<api::BodyError>(read).message));
        // Compared as text this time, so the order of words and the spacing count, unlike in
        // namedFieldsReadAsTheirLine().
        QCOMPARE(asked->line, line);
    }

    // Nothing is carried out, and the answer names what is wrong.
    void refusals_data()
    {
        // The error column is a piece the message must contain, not the whole of it. The statuses
        // follow a pattern: 400 for a body or query that does not read, 422 for a command that was
        // understood as a request but cannot be carried out, and 404, 405 and 413 for route,
        // method and size.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no route") << QByteArray("GET") << "/api/nothing" << QByteArray() << 404 << "no route";
        // For a known path the error lists the methods it does take, so this row also fixes which
        // ones the journal serves.
        QTest::newRow("wrong method") << QByteArray("PUT") << "/api/journal" << QByteArray() << 405 << "GET, DELETE";
        QTest::newRow("no JSON") << QByteArray("POST") << "/api/commands" << QByteArray("{\"line\":") << 400
                                 << "no JSON";
        QTest::newRow("no object") << QByteArray("POST") << "/api/commands" << QByteArray("[1]") << 400
                                   << "no JSON object";
        QTest::newRow("unknown kind") << QByteArray("POST") << "/api/commands" << QByteArray("{\"command\":\"fly\"}")
                                      << 400 << "command: \"fly\" is no command kind";
        // A field the kind does not know is refused by its name and not passed over, so a slip in
        // typing cannot go unnoticed while the rest of the command runs.
        QTest::newRow("unknown field") << QByteArray("POST") << "/api/commands"
                                       << QByteArray("{\"command\":\"checkout\",\"room\":\"1\",\"rooom\":\"2\"}") << 400
                                       << "rooom: checkout takes no such field";
        QTest::newRow("missing field") << QByteArray("POST") << "/api/commands"
                                       << QByteArray("{\"command\":\"checkout\"}") << 400 << "room: checkout needs it";
        QTest::newRow("wrong type") << QByteArray("POST") << "/api/commands"
                                    << QByteArray("{\"command\":\"dnd\",\"room\":\"1\",\"on\":[]}") << 400
                                    << "on: takes true or false, not an array";
        // The date is a string, as the field asks, so the body reads. Its value, day 99 of January
        // 2027, is what fails, and that makes it a 422 and not a 400.
        QTest::newRow("value that does not read")
            << QByteArray("POST") << "/api/commands"
            << QByteArray("{\"command\":\"wakeup\",\"room\":\"1\",\"date\":\"270199\",\"time\":\"063000\"}") << 422
            << "\"270199\" is not a date YYMMDD";
        QTest::newRow("no such link") << QByteArray("POST") << "/api/commands"
                                      << QByteArray("{\"line\":\"guests\",\"link\":\"vm\"}") << 422
                                      << "no link is named \"vm\"";
        // The message quotes the record that would have gone out, followed by the reason for
        // holding it back.
        QTest::newRow("refused by the hotel")
            << QByteArray("POST") << "/api/commands" << QByteArray("{\"line\":\"checkout 999\"}") << 422
            << "Not sent: GO|RN999|GSN| - room 999 has no guest";
        QTest::newRow("answers: none asked") << QByteArray("POST") << "/api/answers" << QByteArray("{}") << 400
                                             << "none of postings, delay, none and normal";
        QTest::newRow("faults: unknown") << QByteArray("POST") << "/api/faults" << QByteArray("{\"fault\":\"burn\"}")
                                         << 400 << "fault: takes drop, end, stall or garble, not \"burn\"";
        // refusals() connects no interface to the link, so there is nothing the fault could act
        // on. The body itself is valid, hence 422.
        QTest::newRow("fault without interface")
            << QByteArray("POST") << "/api/faults" << QByteArray("{\"fault\":\"garble\"}") << 422 << "garble refused";
        QTest::newRow("journal filter") << QByteArray("GET") << "/api/journal?colour=red" << QByteArray() << 400
                                        << "colour: no such filter";
        QTest::newRow("journal since") << QByteArray("GET") << "/api/journal?since=x" << QByteArray() << 400
                                       << "since: \"x\" is not a whole number";
        QTest::newRow("wait field") << QByteArray("POST") << "/api/wait" << QByteArray("{\"tpye\":\"PS\"}") << 400
                                    << "tpye: no such field";
        QTest::newRow("wait timeout") << QByteArray("POST") << "/api/wait" << QByteArray("{\"timeout\":-1}") << 400
                                      << "timeout: takes seconds";
        // The wrapping adds 11 characters to the 70000, so the body is 70011 bytes of valid JSON.
        // It is refused for its length alone, which means the bound must stay below that.
        QTest::newRow("body too long") << QByteArray("POST") << "/api/commands"
                                       << QByteArray("{\"line\":\"") + QByteArray(70000, 'x') + "\"}" << 413
                                       << "longer than";
        // The events route exists, but a plain GET without the WebSocket handshake gets a 400.
        // openApiMatchesTheRoutes() relies on this not being a 404 or 405.
        QTest::newRow("events without upgrade")
            << QByteArray("GET") << "/api/events" << QByteArray() << 400 << "WebSocket";
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        Bench bench;
        QVERIFY2(bench.listenError.isEmpty(), qPrintable(bench.listenError));
        // Taken after the bench has started and before the request, so the check at the end sees
        // just the entries the request itself would have caused.
        const quint64 before = bench.journal.lastSeq();
        const Reply reply = bench.call(method, path, body);
        QCOMPARE(reply.status, status);
        const QString text = reply.body.object().value("error").toString();
        QVERIFY2(text.contains(error), qPrintable(QString::fromUtf8(reply.raw)));
        // Nothing went to the links: the journal is as it was.
        QCOMPARE(bench.journal.since(before).size(), size_t(0));
    }

    // A body that goes on past the bound is cut off as it comes, not held.
    void endlessBodyIsCutOff()
    {
        // A raw peer is used because QNetworkAccessManager would send a complete request, while
        // here the body must stay unfinished.
        Bench bench;
        TestPeer client;
        QVERIFY(client.connectTo(bench.server->port()));
        // The header announces 100 million bytes and the JSON string is left open, so the server
        // cannot have a complete body at any point of this test.
        client.send("POST /api/commands HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: 100000000\r\n\r\n{\"line\":\"");
        const QByteArray chunk(64 * 1024, 'x');
        // At most 16 chunks of 64 KiB go out, 1 MiB in all and far from the announced length. The
        // short wait runs the event loop, which gives the server its turn to read and close; the
        // loop ends early once it has.
        for (int i = 0; i < 16 && client.isConnected(); ++i) {
            client.send(chunk);
            QTest::qWait(5);
        }
        // The client does not close, so the end of the connection has to come from the server. The
        // request after it shows that other clients are still served.
        QVERIFY(client.waitForClosed());
        QCOMPARE(bench.get("/api/links").status, 200);
    }

    // A whole test: a guest checked in through the control, the interface
    // posts a charge, and the control shows the answer, the journal and the
    // folio; and the hotel shows the guest's data, locator, virtual number
    // and keys.
    void commandPostingAndFolio()
    {
        Bench bench;
        // An empty string means the range was accepted. It is set before the check-in because the
        // guest is given a number from it then: the first one, 4500, as checked further down.
        QCOMPARE(bench.host.VANTREL1().SetVirtualNumbers("4500-4599"), QString());
        TestPeer interface;
        QVERIFY(openStandardLink(interface, bench.linkPort, KeysAndNumbersDescription));
        Reply reply = bench.post("/api/commands",
                                 "{\"command\":\"checkin\",\"room\":\"101\",\"name\":\"Anna Berg\",\"language\":\"EA\","
                                 "\"data\":{\"arrival\":\"270103\",\"departure\":\"270106\",\"vip\":2}}");
        QCOMPARE(reply.status, 200);
        const QJsonArray links = reply.body.array();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0]["link"].toString(), "pms");
        QCOMPARE(links[0]["sent"].toArray().size(), 1);
        QVERIFY(links[0]["sent"][0].toString().startsWith("GI|RN101|GNAnna Berg|GLEA|"));
        // The link's opening took two frames, so the third is the GI record. Waiting for it shows
        // that the record reached the interface and was not just reported as sent.
        QVERIFY(interface.waitForFrames(3));
        // The mark is taken before the posting goes out. The wait below finds the answer whether
        // it was journaled before the request arrived or after.
        const quint64 since = bench.journal.lastSeq();
        interface.sendRecord("PS|RN101|P#42|" + QString::fromLatin1(now()) + "PTC|TA1250|DD0612345|");
        reply = bench.post("/api/wait",
                           QStringLiteral("{\"type\":\"PA\",\"since\":%1,\"timeout\":5}").arg(since).toUtf8());
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body["fields"]["AS"].toString(), "OK");
        QCOMPARE(reply.body["fields"]["P#"].toString(), "42");
        QCOMPARE(reply.body["direction"].toString(), "out");
        // The time of day here, as the log's lines have it.
        const QDateTime answered = QDateTime::fromString(reply.body["time"].toString(), Qt::ISODate);
        QVERIFY2(qAbs(answered.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(reply.body["time"].toString()));
        // Filters combine: an entry has to match the type, the direction and the room together.
        reply = bench.get("/api/journal?type=PS&direction=in&room=101");
        QCOMPARE(reply.body["entries"].toArray().size(), 1);
        QCOMPARE(reply.body["entries"][0]["fields"]["TA"].toString(), "1250");
        QCOMPARE(reply.body["dropped"].toInt(), 0);
        reply = bench.get("/api/hotel");
        QCOMPARE(reply.status, 200);
        const QJsonObject guest = reply.body["guests"][0].toObject();
        QCOMPARE(guest["room"].toString(), "101");
        // The posting's TA of 1250 counts in hundredths, so the balance is 12.50.
        QCOMPARE(guest["balance"].toDouble(), 12.5);
        QCOMPARE(guest["folio"][0]["postingNo"].toInt(), 42);
        // The names used at check-in come back as the fields of the record: arrival as GA,
        // departure as GD, vip as GV. The number 2 has become a string on the way.
        QCOMPARE(guest["data"].toObject(), (QJsonObject{{"GA", "270103"}, {"GD", "270106"}, {"GV", "2"}}));
        QCOMPARE(guest["virtualNumber"].toString(), "4500");
        // No PIN has been given yet. It is null until the interface's VA record brings one, which
        // happens in the next step.
        QVERIFY(guest["virtualPin"].isNull());
        QVERIFY(guest["locator"].isNull());
        QCOMPARE(reply.body["keys"].toObject(), QJsonObject());
        QCOMPARE(reply.body["remoteCheckout"].toBool(), true);
        QCOMPARE(reply.body["virtualNumbers"].toString(), "4500-4599");

        // The interface gives the number its PIN, an encoder makes a key, the
        // operator sets the guest's locator and bars remote check-outs.
        interface.sendRecord("VA|EN4500|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP3861|");
        // Drops the frames of the steps before, so that waitForFrames(1) and frames().last() below
        // speak of the key request alone.
        interface.clearReceived();
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"key new 101 encoder 7 station FD2\"}").status, 200);
        QVERIFY(interface.waitForFrames(1));
        QVERIFY(interface.frames().last().startsWith("\x02KR|WSFD2|KC7|RN101|KTN|G#1|"));
        interface.sendRecord("KA|WSFD2|KC7|ASOK|CTkey encoded|G#1|" + QString::fromLatin1(now()));
        // With since 0 the whole journal is searched, so a KA that is already there answers the
        // wait at once. This also makes sure that the key is recorded before the hotel is read.
        QCOMPARE(bench.post("/api/wait", "{\"type\":\"KA\",\"since\":0,\"timeout\":5}").status, 200);
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"locator 101 Pool until 1800\"}").status, 200);
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"remote-checkout off\"}").status, 200);
        // "until 1800" means the next time it is six o'clock. Run at 14:00 that is today; run at
        // 18:00 or later it is tomorrow, so the expected value is worked out the same way.
        QDateTime until(QDate::currentDate(), QTime(18, 0));
        if (until <= QDateTime::currentDateTime())
            until = until.addDays(1);
        reply = bench.get("/api/hotel");
        const QJsonObject known = reply.body["guests"][0].toObject();
        QCOMPARE(known["virtualPin"].toString(), "3861");
        QCOMPARE(known["locator"]["text"].toString(), "Pool");
        QCOMPARE(QDateTime::fromString(known["locator"]["until"].toString(), Qt::ISODate), until);
        // Keys are listed by room number. The one key carries the encoder and station of the
        // command, and the reservation 1 that the G# field had in the KR and KA records.
        const QJsonArray keys = reply.body["keys"]["101"].toArray();
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys[0]["type"].toString(), "N");
        QCOMPARE(keys[0]["encoder"].toString(), "7");
        QCOMPARE(keys[0]["station"].toString(), "FD2");
        QCOMPARE(keys[0]["reservation"].toInt(), 1);
        QCOMPARE(reply.body["remoteCheckout"].toBool(), false);
        reply = bench.get("/api/links");
        QCOMPARE(reply.body["links"][0]["state"].toString(), "up");
        QCOMPARE(reply.body["links"][0]["interface"]["name"].toString(), "PBX");
        QCOMPARE(reply.body["links"][0]["port"].toString(), QString::number(bench.linkPort));
        // Answers and faults on demand go through the same commands.
        reply = bench.post("/api/answers", "{\"postings\":\"NG\",\"count\":1}");
        QCOMPARE(reply.status, 200);
        interface.sendRecord("PS|RN101|P#43|" + QString::fromLatin1(now()) + "PTC|TA100|DD0612345|");
        // The first posting was answered OK under number 42 and is still in the journal. Without
        // the P# field a wait from 0 would match that answer; with it, the one for posting 43 is
        // meant.
        reply = bench.post("/api/wait", "{\"type\":\"PA\",\"fields\":{\"P#\":\"43\"},\"since\":0,\"timeout\":5}");
        QCOMPARE(reply.body["fields"]["AS"].toString(), "NG");
        // Afresh: the journal forgets, the sequence goes on.
        QCOMPARE(bench.call("DELETE", "/api/journal").status, 200);
        // The link is still up and the guest still in the house; the DELETE empties the list of
        // entries and nothing else is asked of it here.
        reply = bench.get("/api/journal");
        QCOMPARE(reply.body["entries"].toArray().size(), 0);
    }

    // Of several links, a command answers for each it went to, or for the one named.
    void severalLinks()
    {
        Bench bench(Journal::DefaultLimit, {}, {"pbx", "vm"});
        TestPeer pbx;
        // Just the first link gets an interface. The second has none for the whole test, which is
        // why its records show up as held below.
        QVERIFY(openStandardLink(pbx, bench.host.links().at(0).port.toUShort()));
        Reply reply = bench.post("/api/commands", "{\"line\":\"checkin 101 Bo EA\"}");
        QCOMPARE(reply.status, 200);
        const QJsonArray links = reply.body.array();
        QCOMPARE(links.size(), 2);
        QCOMPARE(links[0]["link"].toString(), "pbx");
        QCOMPARE(links[0]["sent"].toArray().size(), 1);
        QCOMPARE(links[1]["link"].toString(), "vm");
        QCOMPARE(links[1]["held"].toArray().size(), 1);
        // Naming the link narrows the answer to one element, and the checkout is held there like
        // the check-in before it.
        reply = bench.post("/api/commands", "{\"command\":\"checkout\",\"room\":\"101\",\"link\":\"vm\"}");
        QCOMPARE(reply.body.array().size(), 1);
        QCOMPARE(reply.body[0]["link"].toString(), "vm");
        QVERIFY(reply.body[0]["held"][0].toString().startsWith("GO|RN101|"));
        reply = bench.get("/api/journal?link=pbx&direction=out&type=GI");
        QCOMPARE(reply.body["entries"].toArray().size(), 1);
        // Held records are not journaled as outgoing, so the list for vm is empty although two
        // commands were meant for it.
        QCOMPARE(bench.get("/api/journal?link=vm&direction=out").body["entries"].toArray().size(), 0);
        reply = bench.get("/api/links");
        // The two are the GI of the check-in, which went to both links, and the GO of the
        // checkout, which went to this one.
        QCOMPARE(reply.body["links"][1]["held"].toInt(), 2);
        QCOMPARE(reply.body["links"][0]["state"].toString(), "up");
    }

    // A warning is found by its rule, waited for, and cleared on its own.
    void warningsAreJournaledAndWaitedFor()
    {
        Bench bench;
        TestPeer interface;
        QVERIFY(openStandardLink(interface, bench.linkPort));
        // The posting has a room and a number but no PT field, and that is what sets off the
        // warning waited for next.
        interface.sendRecord("PS|RN101|P#1|");
        // The wait takes the warning by its name, and the answer gives the rule it belongs to.
        // That rule is then used as the filter of /api/warnings.
        Reply reply = bench.post("/api/wait", "{\"warning\":\"posting-type-unknown\",\"since\":0,\"timeout\":5}");
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.body["rule"].toString().isEmpty());
        const QString rule = reply.body["rule"].toString();
        reply = bench.get("/api/warnings?rule=" + rule);
        QVERIFY(!reply.body["entries"].toArray().isEmpty());
        QCOMPARE(bench.call("DELETE", "/api/warnings").status, 200);
        QCOMPARE(bench.get("/api/warnings").body["entries"].toArray().size(), 0);
        // The posting that caused the warning is still in the journal, so clearing the warnings
        // must leave the records alone.
        QVERIFY(!bench.get("/api/journal?type=PS").body["entries"].toArray().isEmpty());
    }

    // A wait answers once the record comes, and 408 when none comes in time.
    void waitWakesOnTheRecord()
    {
        Bench bench;
        TestPeer interface;
        QVERIFY(openStandardLink(interface, bench.linkPort));
        // The request is built by hand because post() would block until the answer, and the answer
        // depends on a command that is sent later in this test.
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/wait").arg(bench.server->port())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *waiting = bench.network.post(request, "{\"type\":\"GI\",\"timeout\":10}");
        // Gives the server time to take the request in. It must still be open afterwards, since no
        // GI has been sent yet.
        QTest::qWait(200);
        QVERIFY(!waiting->isFinished());
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"checkin 102 Bo EA\"}").status, 200);
        // The server answers the waiting request from the event loop, so this checks repeatedly
        // and lets events run in between.
        QTRY_VERIFY(waiting->isFinished());
        QCOMPARE(waiting->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(waiting->readAll())["fields"]["RN"].toString(), "102");
        delete waiting;
        // The timeout may be a fraction of a second. No checkout is made in this test, so no GO
        // can end the wait early.
        const Reply none = bench.post("/api/wait", "{\"type\":\"GO\",\"timeout\":0.3}");
        QCOMPARE(none.status, 408);
        QVERIFY(none.body["error"].toString().contains("nothing matched"));
    }

    // The bound keeps the newest records and says how many went.
    void journalBound()
    {
        // Room for three entries. The link's opening and four check-ins make more than that, so
        // the oldest must go.
        Bench bench(3);
        TestPeer interface;
        QVERIFY(openStandardLink(interface, bench.linkPort));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(
                bench.post("/api/commands", QStringLiteral("{\"line\":\"checkin %1 Bo EA\"}").arg(110 + i).toUtf8())
                    .status,
                200);
        const Reply reply = bench.get("/api/journal");
        const QJsonArray entries = reply.body["entries"].toArray();
        QCOMPARE(entries.size(), 3);
        QVERIFY(reply.body["dropped"].toInt() > 0);
        // The rooms run from 110 to 113, so the last entry has to be the last check-in.
        QCOMPARE(entries.last()["fields"]["RN"].toString(), "113");
        QCOMPARE(reply.body["more"].toBool(), false);
        // A page at a time: the rest follows from the last seq given.
        const Reply page = bench.get("/api/journal?limit=2");
        // Of three entries a page of two leaves one, and more says so. Asking again with the seq
        // of the second entry gives the third, since the entry numbered by since is itself left
        // out.
        QCOMPARE(page.body["entries"].toArray().size(), 2);
        QCOMPARE(page.body["more"].toBool(), true);
        const Reply rest
            = bench.get(QStringLiteral("/api/journal?since=%1").arg(page.body["entries"][1]["seq"].toInteger()));
        QCOMPARE(rest.body["entries"].toArray().size(), 1);
        QCOMPARE(rest.body["entries"][0], entries.last());
    }

    // Every route of the description is served, and every route served is in it.
    void openApiMatchesTheRoutes()
    {
        Bench bench;
        const Reply reply = bench.get("/api/openapi.json");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body["openapi"].toString().left(2), "3.");
        const QJsonObject paths = reply.body["paths"].toObject();
        // Without this an empty or unreadable description would pass, as the loop below would have
        // nothing to check.
        QVERIFY(paths.size() >= 10);
        for (auto path = paths.begin(); path != paths.end(); ++path) {
            // Methods the description does not list are tried as well. A route that serves one of
            // them without saying so fails the comparison.
            for (const QByteArray method : {"get", "post", "delete", "put", "patch"}) {
                const bool described = path.value().toObject().contains(QString::fromLatin1(method));
                // A wait that would wait answers at once.
                const QByteArray body = method != "post" ? "" : path.key() == "/api/wait" ? "{\"timeout\":0}" : "{}";
                const Reply served = bench.call(method.toUpper(), path.key(), body);
                // Anything other than 404 and 405 counts as served. Most bodies sent here are an
                // empty object, and a 400 for a missing field shows that the route exists just as
                // well as a 200 does.
                const bool isServed = served.status != 404 && served.status != 405;
                QVERIFY2(described == isServed,
                         qPrintable(QStringLiteral("%1 %2: %3").arg(method, path.key()).arg(served.status)));
            }
        }
        // The other direction: the server's own list of routes is looked up in the description.
        // This also catches a route whose method is not among the five tried above.
        for (const api::Server::RouteInfo &route : api::Server::routes())
            QVERIFY2(paths.value(route.path).toObject().contains(QString::fromLatin1(route.method).toLower()),
                     route.path);
    }

    // With a token, every request carries it; no answer hints at it.
    void token_data()
    {
        // The wrong values are chosen to be near misses: one shares its beginning with the token,
        // one is merely its beginning, and one has the whole token under another scheme.
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray() << 401;
        QTest::newRow("wrong") << QByteArray("Bearer s3cret-no") << 401;
        QTest::newRow("shorter") << QByteArray("Bearer s3c") << 401;
        QTest::newRow("not bearer") << QByteArray("Basic s3cret-token") << 401;
        QTest::newRow("right") << QByteArray("Bearer s3cret-token") << 200;
    }
    void token()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        // A refused upgrade is the client's answer, not a warning of the bench's.
        QTest::failOnWarning(QRegularExpression("WebSocket"));
        Bench bench(Journal::DefaultLimit, "s3cret-token");
        const Reply reply = bench.call("GET", "/api/links", {}, authorization);
        QCOMPARE(reply.status, status);
        // Looks for the first three characters of the token, so an answer that gave away even a
        // part of it would fail, whatever the status.
        QVERIFY(!reply.raw.contains("s3c"));
        QWebSocket events;
        // since=0 asks for what happened before the socket opened. The test sends no commands, so
        // the accepted client depends on those earlier events for its first message.
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/events?since=0").arg(bench.server->port())));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QStringList messages;
        connect(&events, &QWebSocket::textMessageReceived, this, [&](const QString &m) { messages.append(m); });
        events.open(request);
        if (status == 200) {
            QTRY_VERIFY2(!messages.isEmpty(), qPrintable(events.errorString()));
        } else {
            // A refused handshake leaves the socket unconnected. The short wait after it gives a
            // stray message time to arrive before the list is checked to be empty.
            QTRY_COMPARE(events.state(), QAbstractSocket::UnconnectedState);
            QTest::qWait(100);
            QVERIFY(messages.isEmpty());
        }
    }

    // A host beyond loopback needs the token file; the token is its first line.
    void endpoint_data()
    {
        // An empty problem means the value must read as an endpoint; otherwise it is a piece of
        // the expected message. A bare port counts as loopback and needs no token.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("problem");
        QTest::newRow("port") << "8080" << false << "";
        QTest::newRow("loopback") << "127.0.0.1:8080" << false << "";
        QTest::newRow("IPv6 loopback") << "[::1]:8080" << false << "";
        QTest::newRow("every address") << "0.0.0.0:8080" << false << "give --api-token-file FILE too";
        QTest::newRow("every address, token") << "0.0.0.0:8080" << true << "";
        QTest::newRow("no port") << "127.0.0.1:x" << false << "\"x\" is not a port";
        QTest::newRow("no address") << "nowhere:80" << false << "\"nowhere\" is not an IPv4 or IPv6 address";
    }
    void endpoint()
    {
        QFETCH(QString, value);
        QFETCH(bool, withToken);
        QFETCH(QString, problem);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("tok-en\nsecond line\n");
        // readEndpoint() opens the file by its name, so the text must have left this object's
        // buffer before that.
        file.flush();
        // The file exists in each row, but its name is handed over only where withToken is set;
        // nullopt stands for the option not being given.
        const auto read = api::readEndpoint(value, withToken ? std::optional(file.fileName()) : std::nullopt);
        if (problem.isEmpty()) {
            QVERIFY(std::holds_alternative<api::Endpoint>(read));
            // The first line alone is the token, without its line break. With no file the token
            // stays empty.
            QCOMPARE(std::get<api::Endpoint>(read).token, withToken ? "tok-en" : "");
        } else {
            QVERIFY(std::holds_alternative<QString>(read));
            QVERIFY2(std::get<QString>(read).contains(problem), qPrintable(std::get<QString>(read)));
        }
    }

    // The program refuses, before any link listens, a control it cannot offer safely.
    void programRefusesWithStatusTwo_data()
    {
        // API, BUSY and TOKEN are placeholders. Ports and file names differ from run to run, so
        // the test fills them in, in the arguments as well as in the expected message.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("beyond loopback without a token")
            << QStringList{"--api", "0.0.0.0:API"} << "--api 0.0.0.0:API listens beyond this machine";
        QTest::newRow("a token file that cannot be read")
            << QStringList{"--api", "API", "--api-token-file", "/nonexistent/token"}
            << "--api-token-file: cannot read /nonexistent/token";
        QTest::newRow("a token file alone")
            << QStringList{"--api-token-file", "TOKEN"} << "--api-token-file goes with --api";
        QTest::newRow("a port in use") << QStringList{"--api", "BUSY"} << "--api: cannot listen on 127.0.0.1 port BUSY";
    }
    void programRefusesWithStatusTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTcpServer busy;
        // Port 0 lets the system choose a free one. The server holds it until the test ends, so
        // the program started below finds it taken.
        QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
        QTemporaryFile token;
        QVERIFY(token.open());
        token.write("secret\n");
        token.flush();
        const QString api = QString::number(freePort());
        // The text is taken by value because replace() changes it in place. The comparison minds
        // upper and lower case, so the "--api" of an option is left alone.
        const auto filled = [&](QString text) {
            return text.replace("API", api)
                .replace("BUSY", QString::number(busy.serverPort()))
                .replace("TOKEN", token.fileName());
        };
        QStringList given{"--headless", "--port", QString::number(freePort())};
        for (const QString &argument : arguments)
            given << filled(argument);
        QProcess process;
        process.start(QStringLiteral(PMSBENCH_BINARY), given);
        // The program has to stop by itself. One that went on to serve would still be running
        // after five seconds and fail here.
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.startsWith("Pmsbench: " + filled(message)), qPrintable(errors));
        // The content of the token file must not turn up in the error output, even though its name
        // may.
        QVERIFY(!errors.contains("secret"));
    }

    // Beside the window the control runs the window's commands, with its log lines.
    void windowTakesTheControl()
    {
        const quint16 apiPort = freePort();
        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Qt's offscreen platform draws without a display, so the window can be tested on a
        // machine that has none. The rest of the environment is passed on unchanged.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        window.setProcessEnvironment(environment);
        window.start(
            QStringLiteral(PMSBENCH_BINARY),
            {"--link-mode", "standard", "--port", QString::number(freePort()), "--api", QString::number(apiPort)});
        QVERIFY(window.waitForStarted());
        QNetworkAccessManager network;
        // Does what Bench::call() does, for a server in another process: it sends, runs a loop of
        // its own for at most five seconds, and gives status and body. The status is 0 while
        // nothing listens yet.
        const auto post = [&](const QByteArray &body) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/commands").arg(apiPort)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            std::unique_ptr<QNetworkReply> reply(network.post(request, body));
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            return std::pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                             QJsonDocument::fromJson(reply->readAll()));
        };
        // The program needs a moment before its port is open, so the post is repeated until it is
        // answered. Each try posts anew, so start may be carried out more than once and must be
        // answered with 200 then too.
        QTRY_COMPARE(post("{\"line\":\"start\"}").first, 200);
        const auto [status, answer]
            = post("{\"command\":\"checkin\",\"room\":\"101\",\"name\":\"Bo\",\"language\":\"EA\"}");
        QCOMPARE(status, 200);
        // No interface connects to the window's link in this test, so the check-in is accepted and
        // its record held.
        QVERIFY2(answer[0]["held"][0].toString().startsWith("GI|RN101|"), answer.toJson().constData());
        QCOMPARE(post("{\"line\":\"checkout 999\"}").first, 422);
        window.terminate();
        QVERIFY(window.waitForFinished(5000));
    }

    // Events come numbered in order; since=N resumes after N.
    void eventStreamOrderAndResume()
    {
        Bench bench;
        TestPeer interface;
        QVERIFY(openStandardLink(interface, bench.linkPort));
        const auto url = [&](const QString &query) {
            return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/events%2").arg(bench.server->port()).arg(query));
        };
        QWebSocket events;
        QList<QJsonObject> received;
        connect(&events, &QWebSocket::textMessageReceived, this,
                [&](const QString &m) { received.append(QJsonDocument::fromJson(m.toUtf8()).object()); });
        events.open(url({}));
        // The stream must be open before the first command, because this socket asked for no
        // earlier events and could miss some otherwise.
        QTRY_COMPARE(events.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"checkin 101 Bo EA\"}").status, 200);
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"guests\"}").status, 200);
        // The guests command comes last and gives a guest event, so once that is here the events
        // of the check-in have arrived before it.
        QTRY_VERIFY(
            std::any_of(received.begin(), received.end(), [](const QJsonObject &o) { return o["event"] == "guest"; }));
        QStringList kinds;
        // Numbers have to rise from one event to the next, but gaps are allowed.
        for (qsizetype i = 0; i < received.size(); ++i) {
            kinds.append(received[i]["event"].toString());
            if (i > 0)
                QVERIFY(received[i]["seq"].toInteger() > received[i - 1]["seq"].toInteger());
        }
        QVERIFY2(kinds.indexOf("recordSent") < kinds.indexOf("hotel"), qPrintable(kinds.join(',')));
        QCOMPARE(received[kinds.indexOf("recordSent")]["record"].toString().left(9), "GI|RN101|");
        QVERIFY(received[kinds.indexOf("guest")]["text"].toString().contains("Bo"));
        // Resumed after the record: the next events, in the same order.
        const qint64 after = received[kinds.indexOf("recordSent")]["seq"].toInteger();
        QWebSocket resumed;
        QList<QJsonObject> again;
        connect(&resumed, &QWebSocket::textMessageReceived, this,
                [&](const QString &m) { again.append(QJsonDocument::fromJson(m.toUtf8()).object()); });
        resumed.open(url(QStringLiteral("?since=%1").arg(after)));
        // All that came after the recordSent event: with six events received and that one at index
        // 1, four are expected.
        const qsizetype expected = received.size() - kinds.indexOf("recordSent") - 1;
        QTRY_COMPARE(again.size(), expected);
        // Whole objects are compared, seq included, so a resumed client sees the same events under
        // the same numbers as the one that was there live.
        for (qsizetype i = 0; i < expected; ++i)
            QCOMPARE(again[i], received[kinds.indexOf("recordSent") + 1 + i]);
    }

    // A client that does not read loses events, counted, and the link goes on.
    void slowClientLosesEventsNotTheLink()
    {
        Bench bench;
        TestPeer interface;
        QVERIFY(openStandardLink(interface, bench.linkPort));
        TestPeer slow;
        QVERIFY(slow.connectTo(bench.server->port()));
        // The handshake is written out by hand because a QWebSocket would keep reading on its own,
        // and this client has to be able to stop.
        slow.send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // Status 101 means the server has switched to WebSocket. Reading must not stop before
        // that, or the client would not yet be a listener.
        QTRY_VERIFY(slow.received().contains("101"));
        slow.setReading(false);
        // Each record comes back as an event of some 30 KB.
        const QString big = QString(30000, u'A');
        // 600 records of 30000 characters make about 18 MB for a client that takes none of it, so
        // its events pile up on the server's side.
        for (int i = 0; i < 600; ++i)
            interface.sendRecord(QStringLiteral("XX|RN101|A0%1%2|").arg(i).arg(big));
        // The link still answers at once.
        QCOMPARE(bench.post("/api/commands", "{\"line\":\"checkin 120 Bo EA\"}").body[0]["sent"].toArray().size(), 1);
        // The sequence must pass 1200, twice the number of records sent, within 20 seconds. The
        // bench thus works through them all while the client is still not reading.
        QTRY_VERIFY_WITH_TIMEOUT(bench.journal.lastSeq() > 1200, 20000);
        slow.setReading(true);
        // Reading has resumed, and this command makes a new event for the client, so there is
        // something to send behind the gap.
        bench.post("/api/commands", "{\"line\":\"guests\"}");
        // A server sends its WebSocket frames unmasked, so the JSON text can be searched for in
        // the raw bytes. The count itself depends on how much the buffers took and is left open.
        QTRY_VERIFY_WITH_TIMEOUT(slow.received().contains("{\"event\":\"dropped\",\"count\":"), 20000);
    }
};

// Makes the main function with an application object, which the event loops, sockets and timers
// above need. The moc file is included after it because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_MAIN(TestApi)
#include "tst_api.moc"
