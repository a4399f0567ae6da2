#include "log/logfile.h"
#include "window/activitylog.h"
#include "window/emulatorform.h"
#include "windowbench.h"
#include "workedrecords.h"

#include <vantrel/vantrel2.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace pmsbench::names::window;
namespace names = pmsbench::names;

namespace {

const QString Requested = QStringLiteral("Request of Emulator start, please wait for success message\r\n");
const QString Hint = QStringLiteral("Please start now Corvane\r\n");
const QString Succeeded = QStringLiteral("Success of Emulator start, please use now desired functions\r\n");
const QString Ended = QStringLiteral("End of communication\r\n");
const QString ChangeRoomRecord = QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|");

const QString IdleButtons = QStringLiteral("Command1 Command7 Command9 Command10");
const QString StartedButtons
    = QStringLiteral("Command1 Command2 Command3 Command4 Command5 Command6 Command7 Command8 Command9 Command10");

// Closes every message box that comes up modally and keeps its title and
// text, so that a test can click a button that shows one and assert after
// the box's exec() has returned.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown.append(box->windowTitle() + QLatin1String(": ") + box->text());
                box->accept();
            }
        });
        m_poll.start(10);
    }

    QStringList shown;

private:
    QTimer m_poll;
};

// The main window with a test peer beside it.
struct Bench : WindowBench
{
    template <typename T = QWidget>
    T *control(const QString &name)
    {
        return &::control<T>(form, qPrintable(name));
    }

    void setPort(const QString &text) { control<QLineEdit>(QLatin1String(names::window::Port))->setText(text); }
    void click(const char *name) { ::click(form, name); }
    QString log() { return form.log().text(); }

    // The names of the enabled buttons, in number order.
    QString enabledButtons()
    {
        QStringList names;
        for (int n = 1; n <= 10; ++n) {
            if (control<QPushButton>(QStringLiteral("Command%1").arg(n))->isEnabled())
                names.append(QStringLiteral("Command%1").arg(n));
        }
        return names.join(QLatin1Char(' '));
    }
};

} // namespace

class TestEmulatorForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Slash, colon and point: the separators the expected lines are written with.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void window()
    {
        EmulatorForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvane PMS Simulator"));
        // 10380 x 8745 twips.
        const QSize client = atThisDpi(form, QSize(692, 583), QSize(865, 729));
        QCOMPARE(form.minimumSize(), client);
        QCOMPARE(form.maximumSize(), client);
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.VANTREL1().objectName(), QStringLiteral("VANTREL1"));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("at96dpi");
        QTest::addColumn<QRect>("at120dpi");
        QTest::addColumn<bool>("enabled");
        // The place in twips, as the form gives it, in the comment; the
        // pixels at 96 and 120 dpi (15 and 12 twips a pixel, rounded).
        auto row = [](const char *name, const char *caption, QRect at96dpi, QRect at120dpi, bool enabled) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << at96dpi << at120dpi
                                << enabled;
        };
        row("Label1", "TCP-Port", {8, 8, 57, 17}, {10, 10, 71, 21}, true); // {120, 120, 855, 255}
        row("port", "5010", {64, 8, 49, 19}, {80, 10, 61, 24}, true); // {960, 120, 735, 285}
        row("Command1", "Start Emulator", {120, 8, 105, 25}, {150, 10, 131, 31}, true); // {1800, 120, 1575, 375}
        row("Command2", "Guest Check In ", {8, 48, 105, 33}, {10, 60, 131, 41}, false); // {120, 720, 1575, 495}
        row("Command3", "Guest Check Out", {120, 48, 105, 33}, {150, 60, 131, 41}, false); // {1800, 720, 1575, 495}
        row("Command7", "Guest Change Room", {232, 48, 105, 33}, {290, 60, 131, 41}, true); // {3480, 720, 1575, 495}
        row("Command10", "Generate Voice Mail", {344, 48, 105, 33}, {430, 60, 131, 41}, true); // {5160, 720, 1575, 495}
        row("Command6", "Telephone Barring", {8, 88, 105, 33}, {10, 110, 131, 41}, false); // {120, 1320, 1575, 495}
        row("Command8", "Set Do not Disturb", {120, 88, 105, 33}, {150, 110, 131, 41},
            false); // {1800, 1320, 1575, 495}
        row("Command4", "Set Wakeup Call", {232, 88, 105, 33}, {290, 110, 131, 41}, false); // {3480, 1320, 1575, 495}
        row("Command5", "Cancel Wakeup", {344, 88, 105, 33}, {430, 110, 131, 41}, false); // {5160, 1320, 1575, 495}
        row("Label2", "Log Window", {8, 136, 121, 17}, {10, 170, 151, 21}, true); // {120, 2040, 1815, 255}
        row("Text1", "", {0, 160, 681, 297}, {0, 200, 851, 371}, true); // {0, 2400, 10215, 4455}
        row("Command9", "Clear Log", {8, 472, 89, 33}, {10, 590, 111, 41}, true); // {120, 7080, 1335, 495}
        row("Picture1", "", {136, 472, 263, 97}, {170, 590, 329, 121}, true); // {2040, 7080, 3945, 1455}
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, at96dpi);
        QFETCH(QRect, at120dpi);
        QFETCH(bool, enabled);
        EmulatorForm form;
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), &form);
        QString text;
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            text = button->text();
            QVERIFY2(button->sizeHint().width() <= button->width(), "the caption is cut off");
        } else if (auto *label = qobject_cast<QLabel *>(control))
            text = label->text();
        else if (auto *field = qobject_cast<QLineEdit *>(control))
            text = field->text();
        else if (auto *log = qobject_cast<ActivityLog *>(control))
            text = log->text();
        QCOMPARE(text, caption);
        QCOMPARE(control->geometry(), atThisDpi(form, at96dpi, at120dpi));
        QCOMPARE(control->isEnabled(), enabled);
    }

    void logIsEditableAndLogoShown()
    {
        EmulatorForm form;
        QVERIFY(!form.log().isReadOnly());
        const auto *logo = form.findChild<QLabel *>(QStringLiteral("Picture1"));
        QCOMPARE(logo->pixmap().size(), QSize(258, 91));
    }

    void startWritesBothLinesThenSuccessOnLinkStart()
    {
        Bench bench;
        QCOMPARE(bench.enabledButtons(), IdleButtons);
        bench.startOnFreePort();
        QCOMPARE(bench.log(), Requested + Hint);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        QCOMPARE(bench.form.log().textCursor().position(), bench.form.log().document()->characterCount() - 1);

        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().first().startsWith(QStringLiteral("LA|")));
        QTRY_COMPARE(bench.log(), Requested + Hint + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }

    void linkEndWritesItsLineWithoutMovingTheCaret()
    {
        Bench bench;
        QVERIFY(bench.startAndOpen());
        const int caret = bench.form.log().textCursor().position();
        bench.peer.sendRecord(QStringLiteral("LE|"));
        QTRY_VERIFY(bench.log().endsWith(Ended));
        QCOMPARE(bench.log(), Requested + Hint + Succeeded + Ended);
        QCOMPARE(bench.form.log().textCursor().position(), caret);
        QCOMPARE(bench.enabledButtons(), IdleButtons);
        QVERIFY(bench.control(QStringLiteral("port"))->isEnabled());
        QVERIFY(bench.peer.waitForClosed());

        // Start again: the buttons come back and a new peer may connect.
        bench.click(Start);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        TestPeer second;
        QVERIFY(second.connectTo(bench.port));
        second.sendRecord(QStringLiteral("LS|"));
        QTRY_COMPARE(bench.log(), Requested + Hint + Succeeded + Ended + Requested + Hint + Succeeded);
    }

    // The standard mode names itself in the caption; after the interface's
    // link end the bench listens again, so the commands stay available.
    void standardLinkListensAgainWithButtonsOn()
    {
        Bench bench;
        bench.form.useLinkSetup({vantrel::LinkMode::Standard, QStringLiteral("CP850")});
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator (standard link)"));
        bench.startOnFreePort();
        QVERIFY(bench.peer.connectTo(bench.port));
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().first().startsWith(u"LS|DA"));
        for (const char *record : {"LD|IFPBX|V#1|", "LR|RIGI|FLRNGN|", "LA|"})
            bench.peer.sendRecord(QLatin1StringView(record));
        QTRY_VERIFY(bench.log().endsWith(Succeeded));
        bench.peer.sendRecord(QStringLiteral("LE|"));
        QTRY_VERIFY(
            bench.log().endsWith(QStringLiteral("The interface has gone; listening again on the same port\r\n")));
        QVERIFY(bench.log().contains(Ended));
        QCOMPARE(bench.enabledButtons(), StartedButtons);

        TestPeer again;
        QVERIFY(again.connectTo(bench.port));
        QVERIFY(again.waitForFrames(1));
        QVERIFY(again.records().first().startsWith(u"LS|DA"));
    }

    void startTwiceListensAgain()
    {
        Bench bench;
        bench.startOnFreePort();
        bench.click(Start);
        QCOMPARE(bench.log(), Requested + Hint + Requested + Hint);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QTRY_COMPARE(bench.log(), Requested + Hint + Requested + Hint + Succeeded);
    }

    void startWithEmptyPortShowsTheControlsMessageThenGoesOn()
    {
        Bench bench;
        MessageBoxCatcher catcher;
        bench.setPort(QString());
        bench.click(Start);
        QCOMPARE(catcher.shown,
                 QStringList{QStringLiteral("vantrelctl2: Failed to init: no remote port or ip address")});
        QCOMPARE(bench.log(), Requested + Hint);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }

    void startThatFailsSaysTheLinkIsClosed_data()
    {
        QTest::addColumn<QString>("port"); // "busy" stands for a port another program listens on
        QTest::addColumn<bool>("startedBefore");
        QTest::newRow("port in use") << "busy" << false;
        QTest::newRow("port in use, after a start") << "busy" << true;
        QTest::newRow("not a number") << "50x0" << false;
        QTest::newRow("out of range") << "70000" << true;
    }

    void startThatFailsSaysTheLinkIsClosed()
    {
        QFETCH(QString, port);
        QFETCH(bool, startedBefore);
        Bench bench;
        QTcpServer other;
        if (port == QLatin1String("busy")) {
            QVERIFY(other.listen(QHostAddress::Any, 0));
            port = QString::number(other.serverPort());
        }
        if (startedBefore)
            QVERIFY(bench.startAndOpen());
        const QString logBefore = bench.log();
        const QString buttonsBefore = bench.enabledButtons();

        // What init itself says about this port.
        QString error;
        try {
            vantrel::VANTREL2 probe;
            probe.init(port);
        } catch (const vantrel::LinkError &e) {
            error = e.message();
        }
        QVERIFY(!error.isEmpty());

        MessageBoxCatcher catcher;
        bench.setPort(port);
        bench.click(Start);
        // init closes the link before it tries the port: the message says so.
        QCOMPARE(catcher.shown,
                 QStringList{QStringLiteral("Corvane PMS Simulator: ") + error
                             + QStringLiteral(". The link is closed and nothing listens now.")});
        QCOMPARE(bench.log(), logBefore);
        QCOMPARE(bench.enabledButtons(), buttonsBefore);
        if (startedBefore)
            QVERIFY(bench.peer.waitForClosed());
    }

    void changeRoomSendsItsRecordOnly()
    {
        Bench bench;
        bench.click(ChangeRoom); // before Start: nobody to send to, nothing to log
        QCOMPARE(bench.log(), QString());
        QCOMPARE(bench.enabledButtons(), IdleButtons);

        QVERIFY(bench.startAndOpen());
        bench.peer.clearReceived();
        bench.click(VoiceMail); // no action
        bench.click(ChangeRoom);
        QVERIFY(bench.peer.waitForFrames(1));
        QTest::qWait(50);
        QCOMPARE(bench.peer.records(), QStringList{ChangeRoomRecord});
        QCOMPARE(bench.log(), Requested + Hint + Succeeded);
    }

    // What the operator does in the window is told as commands, for a recording.
    void commandsOfTheWindowAreTold()
    {
        Bench bench;
        QStringList told;
        QObject::connect(&bench.form, &EmulatorForm::commandGiven,
                         [&told](const pmsbench::Command &command) { told.append(pmsbench::commandLine(command)); });
        bench.startOnFreePort();
        bench.click(ChangeRoom);
        QCOMPARE(told, QStringList({QStringLiteral("start %1").arg(bench.port), "roomchange"}));
    }

    void typedTextIsFollowedDirectlyByTheNextLine()
    {
        Bench bench;
        bench.startOnFreePort();
        QTest::keyClicks(&bench.form.log(), QStringLiteral("note"));
        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QTRY_COMPARE(bench.log(), Requested + Hint + QStringLiteral("note") + Succeeded);
    }

    void clearLogEmptiesTheLog()
    {
        Bench bench;
        bench.startOnFreePort();
        bench.click(ClearLog);
        QCOMPARE(bench.log(), QString());
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QTRY_COMPARE(bench.log(), Succeeded);
    }

    // Every line the log is given goes to a log file as well: the operator's,
    // the interface's reports and the end of communication; clearing the log
    // leaves the file as it is.
    void logFileTakesEveryLineOfTheLog()
    {
        QTemporaryDir dir;
        pmsbench::LogFile file;
        QVERIFY(file.open(dir.filePath("window.log")));
        Bench bench;
        QObject::connect(&bench.form, &EmulatorForm::lineLogged, &file, &pmsbench::LogFile::write);
        QVERIFY(bench.startAndOpen());
        bench.peer.sendRecord(QStringLiteral("RE|RN101|CS2|"));
        QTRY_COMPARE(bench.logLines().size(), 4);
        const QStringList shown = bench.logLines();
        bench.click(ClearLog);
        bench.peer.sendRecord(QStringLiteral("LE|"));
        QTRY_COMPARE(bench.log(), Ended);
        file.flush();
        QFile written(dir.filePath("window.log"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts),
                 shown + QStringList{QStringLiteral("End of communication")});
    }

    void peerLeavingWithoutLinkEndChangesNothing()
    {
        Bench bench;
        QVERIFY(bench.startAndOpen());
        QSignalSpy stopped(&bench.form.VANTREL1(), &vantrel::VANTREL2::CommunicationStopped);
        bench.peer.close();
        QVERIFY(stopped.wait());
        QCOMPARE(bench.log(), Requested + Hint + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }

    void reportsFromTheWire_data()
    {
        addWorkedReportRows(); // "line" empty: the record writes no line
        auto row = [](const char *name, const char *record, const char *line) {
            QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(line);
        };
        row("room status, empty room", "RE|RN|CS2|", "New Roomstatus at room  Status 2");
        row("wakeup request at midnight", "WR|RN101|DA240316|TI000000|",
            "Wake Up Request from Room 101 at 2024/03/16 00:00:00");
        row("wakeup answer ok", "WA|RN101|DA240315|TI063000|ASok|",
            "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00");
        row("wakeup answer NR", "WA|RN101|DA240315|TI063000|ASNR|",
            "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00");
        row("wakeup answer without AS", "WA|RN101|DA240315|TI063000|",
            "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00");
        row("phone charge 0, negative posting", "PS|PTC|RN204|P#-7|DA150614|TI093005|DD0612345678|TA000|",
            "New Phone Charge on room 204 Charge :0 Date: 2015/06/14 09:30:05 Dialed Number :0612345678 "
            "Posting No :-7");
    }

    void reportsFromTheWire()
    {
        QFETCH(QString, record);
        QFETCH(QString, line);
        Bench bench;
        QVERIFY(bench.startAndOpen());
        // A second link start after the record shows when the record has been handled.
        bench.peer.sendRecord(record);
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QTRY_VERIFY(bench.log().count(Succeeded) == 2);
        const QString written = line.isEmpty() ? QString() : line + QStringLiteral("\r\n");
        QCOMPARE(bench.log(), Requested + Hint + Succeeded + written + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }
};

QTEST_MAIN(TestEmulatorForm)
#include "tst_emulatorform.moc"
