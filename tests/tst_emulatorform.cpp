#include "log/logfile.h"
#include "window/activitylog.h"
#include "window/emulatorform.h"
#include "window/hotelview.h"
#include "window/twips.h"
#include "serialpeer.h"
#include "windowbench.h"
#include "workedrecords.h"

#include <vantrel/vantrel2.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <tuple>

using namespace pmsbench::names::window;
namespace names = pmsbench::names;

namespace {

// The hotel view's column of the guest's balance.
constexpr int BalanceColumn = 8;

// The stay a guest gets without arrival and departure words, as the hotel
// view's last column shows it: today and the day after.
QString stayFromToday()
{
    const QDate today = QDate::currentDate();
    return " | GA" + today.toString("yyMMdd") + " GD" + today.addDays(1).toString("yyMMdd");
}

// Sets the mode and the encoding and leaves the rest of the setup at its defaults. A setup left
// wholly at its defaults is what the tests use for a classic link.
pmsbench::LinkSetup standardSetup(const QString &encoding)
{
    pmsbench::LinkSetup setup;
    setup.mode = vantrel::LinkMode::Standard;
    setup.encoding = encoding;
    return setup;
}

// These texts carry their own line ends, since the tests compare the whole log with a plain
// concatenation such as Requested + Hint + Succeeded. A missing or doubled line end therefore
// fails the test.
const QString Requested = QStringLiteral("Request of Emulator start, please wait for success message\r\n");
const QString Hint = QStringLiteral("Please start now Corvane\r\n");
const QString Succeeded = QStringLiteral("Success of Emulator start, please use now desired functions\r\n");
const QString Ended = QStringLiteral("End of communication\r\n");
// What the change-room button sends is fixed: the test enters no room or guest before the click
// and expects exactly these fields.
const QString ChangeRoomRecord = QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|");

// The button lists must have the form that enabledButtons() returns: number order, one blank
// between names, none at the end.
const QString IdleButtons = QStringLiteral("Command1 Command7 Command9 Command10");
const QString StartedButtons
    = QStringLiteral("Command1 Command2 Command3 Command4 Command5 Command6 Command7 Command8 Command9 Command10");

// Closes every message box that comes up modally and keeps its title and
// text, so that a test can click a button that shows one and assert after
// the box's exec() has returned.
class MessageBoxCatcher : public QObject
{
public:
    // Starts polling at once, so a catcher has to exist before the click that brings up a box. The
    // box's exec() runs an event loop of its own, and that loop is what lets the timer fire while
    // the click has not yet returned.
    MessageBoxCatcher()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            // Modal windows of other kinds are left alone; those are answered by whenModal
            // handlers.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Title and text are read before accept(), since the box may be gone once its
                // exec() returns.
                shown.append(box->windowTitle() + QLatin1String(": ") + box->text());
                box->accept();
            }
        });
        m_poll.start(10);
    }

    // One entry per closed box, in the order they came, in the form "title: text". Comparing the
    // whole list also shows that no further box came up.
    QStringList shown;

private:
    QTimer m_poll;
};

// The main window with a test peer beside it.
struct Bench : WindowBench
{
    // Finds a widget of the form by object name and gives it as a pointer. The global function of
    // the same name is hidden by this member, hence the leading colons.
    template <typename T = QWidget>
    T *control(const QString &name)
    {
        return &::control<T>(form, qPrintable(name));
    }

    void setPort(const QString &text) { control<QLineEdit>(QLatin1String(names::window::Port))->setText(text); }
    void click(const char *name) { ::click(form, name); }
    // The whole text, with line ends and anything typed by hand, so that comparisons cover what
    // lies between the lines too.
    QString log() { return form.log().text(); }

    // Gives a line to "Command..." through its dialog, opened with the
    // shortcut from the widget given, in its window made active.
    void giveCommand(QWidget &from, const QString &line)
    {
        // Qt delivers a shortcut to the active window, so the key press below would go unheard if
        // another window were in front. QVERIFY in this helper marks the test as failed and leaves
        // the helper, not its caller.
        from.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(from.window()));
        // Registered before the key press, because the dialog may already run its modal loop
        // inside keyClick. The line is captured by value, so the handler does not depend on the
        // caller's string.
        whenModal([line](QWidget &dialog) {
            QVERIFY(qobject_cast<QInputDialog *>(&dialog));
            QCOMPARE(dialog.objectName(), QLatin1String(names::extra::CommandLine));
            auto *edit = dialog.findChild<QLineEdit *>();
            QVERIFY(edit);
            // Typing then replaces whatever text the field opened with instead of adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, line);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::keyClick(&from, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        // Waits until the dialog has been dealt with, so that a caller may look at the log or give
        // the next command straight away.
        QVERIFY(dialogsSettled());
    }

    // Starts on a free port, and the peer describes itself with these
    // records, each stamped with now, until the link is up (LS, then LA).
    bool describedLink(std::initializer_list<const char *> records)
    {
        startOnFreePort();
        if (!peer.connectTo(port) || !peer.waitForFrames(1))
            return false;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
        for (const char *record : records)
            peer.sendRecord(QLatin1StringView(record) + stamp);
        return QTest::qWaitFor([&] { return log().endsWith(Succeeded); }) && peer.waitForFrames(2);
    }
    // Opens the hotel's window with its shortcut, from the form made active.
    bool openHotelView()
    {
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        QTest::keyClick(&form.log(), Qt::Key_H, Qt::ControlModifier);
        return hotelView() && QTest::qWaitForWindowActive(hotelView());
    }

    // The hotel's window, once "Hotel..." has made it.
    QWidget *hotelView() { return form.findChild<QWidget *>(QLatin1String(names::extra::HotelView)); }
    // Its table, a row per guest, each cell's text joined by " | ".
    QStringList hotelRows()
    {
        // Dereferences hotelView(), which is null until the hotel's window has been made, so
        // callers check it first. A row then reads like "101 | Quendal | EA | 1 | no | no | 0 | 0
        // | 12.5", with the balance last.
        auto &table = ::control<QTableView>(*hotelView(), names::extra::HotelGuests);
        const QAbstractItemModel &model = *table.model();
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells.append(model.index(r, c).data().toString());
            rows.append(cells.join(QStringLiteral(" | ")));
        }
        return rows;
    }
    // Needs the hotel's window to exist, as hotelRows() does.
    QString hotelSummary() { return ::control<QLabel>(*hotelView(), names::extra::HotelSummary).text(); }

    // The names of the enabled buttons, in number order.
    QString enabledButtons()
    {
        QStringList names;
        // Counting by number puts Command10 last; sorting the names as text would put it right
        // after Command1.
        for (int n = 1; n <= 10; ++n) {
            if (control<QPushButton>(QStringLiteral("Command%1").arg(n))->isEnabled())
                names.append(QStringLiteral("Command%1").arg(n));
        }
        return names.join(QLatin1Char(' '));
    }
};

// Three links in one window: a PBX and a voice mail on the standard link,
// each in its own code page, and an interface on the classic link.
struct ThreeLinks : Bench
{
    // The three peers stand in the same order as the ports and the links given to the form: pbx
    // uses ports[0], vm ports[1] and old ports[2].
    TestPeer pbx;
    TestPeer vm;
    TestPeer old;
    const QList<quint16> ports = freePorts(3);

    ThreeLinks()
    {
        // Runs after the base class has built the form and the ports have been chosen. The third
        // link gets a default setup, which makes it the classic one; the other two differ in
        // encoding, so one guest name yields different bytes on each.
        form.useLinks({{"pbx", QString::number(ports[0]), standardSetup("CP850")},
                       {"vm", QString::number(ports[1]), standardSetup("UTF-8")},
                       {"old", QString::number(ports[2]), pmsbench::LinkSetup{}}},
                      QString());
    }

    // The state lines under the log, in the links' order.
    QStringList states()
    {
        // Reads linkState1 to linkState3, the labels the form makes for several links. A window
        // with a single link has no such labels.
        QStringList lines;
        for (int n = 1; n <= 3; ++n)
            lines.append(control<QLabel>(QStringLiteral("linkState%1").arg(n))->text());
        return lines;
    }

    // A standard interface's link start, stamped as a well-behaved one does.
    static void declare(TestPeer &peer, const QByteArray &name, const QList<QByteArray> &records)
    {
        // The quoted parts of the format are literal, so 06:30:00 on 15 March 2024 gives
        // "DA240315|TI063000|". The stamp is taken once, which gives LD and LA the same time.
        const QByteArray stamp = QDateTime::currentDateTime().toString("'DA'yyMMdd'|TI'HHmmss'|'").toLatin1();
        // The order matters: LD names the interface, the LR records then say which fields it takes
        // for which record, and LA closes the declaration. In "LR|RIGI|FLRNGNG#|" the record is GI
        // and its fields are RN, GN and G#.
        peer.send(framed("LD|IF" + name + "|V#1|" + stamp));
        for (const QByteArray &record : records)
            peer.send(framed(record));
        peer.send(framed("LA|" + stamp));
    }

    // Starts the links; each interface connects and the link comes up.
    bool startAndOpenAll()
    {
        // Returns false as soon as a step times out, so a test wraps the call in QVERIFY. The
        // peers of the standard links wait for one frame, the bench's LS, before they declare
        // themselves.
        click(Start);
        if (!pbx.connectTo(ports[0]) || !pbx.waitForFrames(1) || !vm.connectTo(ports[1]) || !vm.waitForFrames(1))
            return false;
        declare(pbx, "PBX", {"LR|RIGI|FLRNGNGLGSG#|"});
        // The voice mail leaves out GL and GS, which the PBX declares. Tests use this difference
        // to see that a check-in is cut to the fields of the link it goes to.
        declare(vm, "VM", {"LR|RIGI|FLRNGNG#|"});
        // The bench's LA ends each standard link start.
        if (!old.openLink(ports[2]) || !pbx.waitForFrames(2) || !vm.waitForFrames(2))
            return false;
        // Drops the LS and LA of the link start, so that a test can count and compare frames from
        // zero.
        pbx.clearReceived();
        vm.clearReceived();
        // A frame that has reached a peer does not prove that the window has already shown the new
        // state, so the labels are waited for as well.
        return QTest::qWaitFor([this] {
            return states() == QStringList{"pbx: up with PBX", "vm: up with VM", "old: up"};
        });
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

    // Equal minimum and maximum sizes keep the operator from resizing the window. The height of
    // 8745 twips is 583 pixels at 96 dpi, and 728.75, rounded to 729, at 120 dpi.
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

    // One row per control as the window looks before any start. The buttons marked as enabled here
    // are Command1, 7, 9 and 10, the same ones that IdleButtons names.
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
        // A case where rounding goes both ways at 120 dpi: 735 / 12 = 61.25 becomes a width of 61,
        // and 285 / 12 = 23.75 becomes a height of 24. At 96 dpi both divide evenly, to 49 and 19.
        row("port", "5010", {64, 8, 49, 19}, {80, 10, 61, 24}, true); // {960, 120, 735, 285}
        row("Command1", "Start Emulator", {120, 8, 105, 25}, {150, 10, 131, 31}, true); // {1800, 120, 1575, 375}
        // The blank at the end belongs to the caption, and the comparison is exact.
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
        // Geometry is relative to the parent, so the rectangles of the table are places in the
        // form only for its direct children.
        QCOMPARE(control->parentWidget(), &form);
        // Stays empty for a widget of none of the kinds below. The logo is a label that shows a
        // picture, so its text is empty as its row expects.
        QString text;
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            text = button->text();
            // The control sizes are fixed by the table, so a caption too long for the font would
            // be clipped. The size hint tells the width that the button would like to have.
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
        // The picture is compared without atThisDpi, so it has the same pixels at either
        // resolution. It fits in its label, which is 263 x 97 at 96 dpi and larger at 120 dpi.
        QCOMPARE(logo->pixmap().size(), QSize(258, 91));
    }

    void startWritesBothLinesThenSuccessOnLinkStart()
    {
        Bench bench;
        QCOMPARE(bench.enabledButtons(), IdleButtons);
        bench.startOnFreePort();
        // The two lines and the enabled buttons are there as soon as the start has been given,
        // before any peer has connected.
        QCOMPARE(bench.log(), Requested + Hint);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        // The document counts its closing paragraph separator as a character, so the last place
        // for the caret is one less than the count. An empty log has a count of 1 and the caret at
        // 0.
        QCOMPARE(bench.form.log().textCursor().position(), bench.form.log().document()->characterCount() - 1);

        QVERIFY(bench.peer.connectTo(bench.port));
        bench.peer.sendRecord(QStringLiteral("LS|"));
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().first().startsWith(QStringLiteral("LA|")));
        // The peer's receipt of LA does not tell whether the window has written its line yet,
        // hence the retrying comparison.
        QTRY_COMPARE(bench.log(), Requested + Hint + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }

    void linkEndWritesItsLineWithoutMovingTheCaret()
    {
        Bench bench;
        QVERIFY(bench.startAndOpen());
        // Taken after the link start, whose lines may move the caret. What follows is to show that
        // the line for the link end leaves it alone.
        const int caret = bench.form.log().textCursor().position();
        bench.peer.sendRecord(QStringLiteral("LE|"));
        // Waits for the last line first; the plain comparison after it then shows that nothing
        // else was written on the way.
        QTRY_VERIFY(bench.log().endsWith(Ended));
        QCOMPARE(bench.log(), Requested + Hint + Succeeded + Ended);
        QCOMPARE(bench.form.log().textCursor().position(), caret);
        // On the classic link a link end puts the buttons back as they were before Start. The
        // standard link keeps them on, since it listens again by itself.
        QCOMPARE(bench.enabledButtons(), IdleButtons);
        QVERIFY(bench.control(QStringLiteral("port"))->isEnabled());
        // The peer sent LE but did not hang up, so the closing it sees comes from the bench.
        QVERIFY(bench.peer.waitForClosed());

        // Start again: the buttons come back and a new peer may connect.
        bench.click(Start);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        // A new peer is needed because the connection of the first is closed. The port is the
        // same, as the field was not changed between the starts.
        TestPeer second;
        QVERIFY(second.connectTo(bench.port));
        second.sendRecord(QStringLiteral("LS|"));
        QTRY_COMPARE(bench.log(), Requested + Hint + Succeeded + Ended + Requested + Hint + Succeeded);
    }

    // The caption tells where the link stands, through a fault of the
    // operator's: listening, handshake, up (with the interface's name where
    // it gave one), gone; the form keeps its size.
    // An interface that is not authentic turns the link off: the caption
    // says so, and "Command..." lets the interface in again.
    void notAuthenticTurnsTheLinkOff()
    {
        Bench bench;
        pmsbench::LinkSetup setup = standardSetup(QStringLiteral("ISO-8859-1"));
        setup.authKey = QByteArray::fromBase64("jC9KnhPQe2Xh8Eo8nSt+WA==");
        bench.form.useLinkSetup(setup);
        bench.startOnFreePort();
        const QString caption = "Corvane PMS Simulator (standard link)";
        QVERIFY(bench.peer.connectTo(bench.port));
        for (const QString &record : QStringList{"LD|IFPBX|V#1|RT4|", "LR|RIGI|FLRNGN|", "LA|"})
            bench.peer.sendRecord(record);
        QVERIFY(bench.peer.waitForClosed());
        QTRY_COMPARE(bench.form.windowTitle(), caption + " - pms: off, not authentic");
        QVERIFY(bench.logLines().contains("The interface is not authentic: no CG in the LD; no LC or LA sent, the link "
                                          "is off until \"link enable\""));
        bench.giveCommand(bench.form.log(), QStringLiteral("link enable"));
        QTRY_VERIFY(bench.logLines().contains("Link pms enabled: the next connection is taken"));
        QTRY_COMPARE(bench.form.windowTitle(), caption + " - pms: gone");
    }

    // The caption tells where the link stands, through a fault of the
    // operator's: listening, handshake, up (with the interface's name where
    // it gave one), gone; the form keeps its size.
    void captionShowsTheLinkState_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("caption");
        QTest::newRow("classic") << false << "Corvane PMS Simulator";
        QTest::newRow("standard") << true << "Corvane PMS Simulator (standard link)";
    }
    void captionShowsTheLinkState()
    {
        QFETCH(bool, standard);
        QFETCH(QString, caption);
        Bench bench;
        // Taken before the setup changes, so that the comparison at the end covers the longer
        // caption of the standard link as well.
        const QSize size = bench.form.size();
        if (standard)
            bench.form.useLinkSetup(standardSetup(QStringLiteral("ISO-8859-1")));
        QCOMPARE(bench.form.windowTitle(), caption);
        bench.startOnFreePort();
        // "pms" is the name the link goes by when the window has been given none.
        QTRY_COMPARE(bench.form.windowTitle(), caption + " - pms: listening");
        QVERIFY(bench.peer.connectTo(bench.port));
        QTRY_COMPARE(bench.form.windowTitle(), caption + " - pms: handshake");
        // The classic start carries no name, so its caption ends in "up". On the standard link
        // "IFPBX" in the LD record gives the "PBX" of "up with PBX".
        const QStringList handshake
            = standard ? QStringList{"LD|IFPBX|V#1|", "LR|RIGI|FLRNGN|", "LA|"} : QStringList{"LS|"};
        for (const QString &record : handshake)
            bench.peer.sendRecord(record);
        QTRY_COMPARE(bench.form.windowTitle(), caption + (standard ? " - pms: up with PBX" : " - pms: up"));
        // Cuts the connection with no LE sent, which the log then reports. The state becomes
        // "gone", and the window keeps its size through all of this.
        bench.form.runCommandLine(QStringLiteral("drop"));
        QVERIFY(bench.peer.waitForClosed());
        QTRY_COMPARE(bench.form.windowTitle(), caption + " - pms: gone");
        QVERIFY(bench.logLines().contains("Link pms: connection dropped without LE"));
        QCOMPARE(bench.form.size(), size);
    }

    // A serial line in the port field, as --serial puts it there: the
    // caption tells the device, its settings and that a pseudo-terminal has
    // no modem lines.
    void captionShowsTheSerialLine()
    {
        Bench bench;
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        bench.setPort(peer.port(QStringLiteral("19200")));
        bench.click(names::window::Start);
        const QString line = QStringLiteral(" (%1 19200 8N1, modem lines not available)").arg(peer.deviceName());
        QTRY_COMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator - pms: handshake") + line);
        peer.sendRecord(QStringLiteral("LS|"));
        QVERIFY(peer.waitForRecords(1));
        QVERIFY(peer.records().first().startsWith(QStringLiteral("LA|")));
        QTRY_COMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator - pms: up") + line);
        QVERIFY(!peer.checksumsRight().contains(false));
    }

    // With several links the caption tells how many there are, the port
    // field too, and a line per link under the log where each stands:
    // listening on its port, handshake, up with the interface's name, gone.
    // The form grows by these lines, its controls below the log move down.
    void severalLinksShowWhereEachStands()
    {
        ThreeLinks bench;
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator (3 links)"));
        // With several links there is no single port to edit, so the field shows their number, is
        // read-only, and lists the ports in its tool tip.
        auto *port = bench.control<QLineEdit>(QLatin1String(Port));
        QCOMPARE(port->text(), QStringLiteral("3 links"));
        QVERIFY(port->isReadOnly());
        const QString p0 = QString::number(bench.ports[0]);
        const QString p1 = QString::number(bench.ports[1]);
        const QString p2 = QString::number(bench.ports[2]);
        QCOMPARE(port->toolTip(), QStringLiteral("pbx: %1\nvm: %2\nold: %3").arg(p0, p1, p2));
        // Before Start a line gives the port alone; "listening on" appears once the link has been
        // started.
        QCOMPARE(bench.states(), (QStringList{"pbx: port " + p0, "vm: port " + p1, "old: port " + p2}));
        // 10380 x (8745 + 3 x 255) twips; the lines from 6915 twips down.
        QCOMPARE(bench.form.size(), atThisDpi(bench.form, QSize(692, 634), QSize(865, 793)));
        // The second line is measured because its place depends on the line height too: 6915 + 255
        // = 7170 twips, which is 478 pixels at 96 dpi and 597.5, rounded to 598, at 120 dpi.
        QCOMPARE(bench.control(QStringLiteral("linkState2"))->geometry(),
                 atThisDpi(bench.form, QRect(8, 478, 673, 17), QRect(10, 598, 841, 21)));
        // Moved down by the three lines: 7080 + 765 = 7845 twips, which is 523 pixels at 96 dpi
        // and 653.75, rounded to 654, at 120 dpi.
        QCOMPARE(bench.control(QLatin1String(ClearLog))->geometry(),
                 atThisDpi(bench.form, QRect(8, 523, 89, 33), QRect(10, 654, 111, 41)));
        QCOMPARE(bench.control(QLatin1String(Logo))->geometry(),
                 atThisDpi(bench.form, QRect(136, 523, 263, 97), QRect(170, 654, 329, 121)));
        QVERIFY(pmsbench::everyTextFits(bench.form));

        bench.click(Start);
        QTRY_COMPARE(bench.states(),
                     (QStringList{"pbx: listening on " + p0, "vm: listening on " + p1, "old: listening on " + p2}));
        QVERIFY(bench.pbx.connectTo(bench.ports[0]));
        // The state changes with the connection itself: this peer has not sent a record yet.
        QTRY_COMPARE(bench.states().first(), QStringLiteral("pbx: handshake"));
        QVERIFY(bench.vm.connectTo(bench.ports[1]) && bench.vm.waitForFrames(1));
        ThreeLinks::declare(bench.pbx, "PBX", {"LR|RIGI|FLRNGNGLGSG#|"});
        ThreeLinks::declare(bench.vm, "VM", {"LR|RIGI|FLRNGNG#|"});
        QVERIFY(bench.old.openLink(bench.ports[2]));
        QTRY_COMPARE(bench.states(), (QStringList{"pbx: up with PBX", "vm: up with VM", "old: up"}));
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator (3 links)"));

        // "drop" takes the name of a link here. The other two have to stay up, which the next
        // comparison of states shows.
        bench.giveCommand(bench.form.log(), QStringLiteral("drop vm"));
        QVERIFY(bench.vm.waitForClosed());
        QTRY_COMPARE(bench.states(), (QStringList{"pbx: up with PBX", "vm: gone", "old: up"}));
        // The link end of the classic link would turn the buttons off in a window that has no
        // other link. Here the standard links keep them on.
        bench.old.sendRecord(QStringLiteral("LE|"));
        QTRY_COMPARE(bench.states(), (QStringList{"pbx: up with PBX", "vm: gone", "old: gone"}));
        // The standard links go on: the buttons stay.
        QCOMPARE(bench.enabledButtons(), StartedButtons);
        QVERIFY(bench.pbx.isConnected());

        // Each line of a link names it.
        const QStringList lines = bench.logLines();
        for (const char *line :
             {"[pbx] Request of Emulator start, please wait for success message", "[vm] Please start now Corvane",
              "[old] Success of Emulator start, please use now "
              "desired functions",
              "[vm] Link vm: connection dropped without LE", "[old] End of communication"})
            QVERIFY2(lines.contains(QLatin1String(line)), line);
        // filter() keeps the lines that start with a link's name in brackets; if the result equals
        // the full list, no line was written without one.
        QCOMPARE(lines.filter(QRegularExpression("^\\[(pbx|vm|old)\\] ")), lines);
    }

    // One link from the command line is the window's one link under its
    // name: its port in the field, its state in the caption, its lines as
    // they always were.
    void oneLinkOfTheCommandLine()
    {
        Bench bench;
        const QSize size = bench.form.size();
        // The form is given the port through useLinks instead of the field, so the test chooses it
        // here and then expects the field to show it.
        bench.port = freePort();
        // The name given here takes the place of "pms" in the caption. The log lines get no
        // "[pbx]" in front, since there is just one link they can come from.
        bench.form.useLinks({{"pbx", QString::number(bench.port), standardSetup("CP850")}}, QString());
        QCOMPARE(bench.control<QLineEdit>(QLatin1String(Port))->text(), QString::number(bench.port));
        QVERIFY(!bench.control<QLineEdit>(QLatin1String(Port))->isReadOnly());
        bench.click(Start);
        QTRY_COMPARE(bench.form.windowTitle(),
                     QStringLiteral("Corvane PMS Simulator (standard link) - pbx: listening"));
        QCOMPARE(bench.log(), Requested + Hint);
        QCOMPARE(bench.form.size(), size);
        // State lines belong to a window with several links. Without them the window also keeps
        // the size it had.
        QVERIFY(!bench.form.findChild<QLabel *>(QStringLiteral("linkState1")));
    }

    // A check-in given through the form's dialog reaches every link, each in
    // its own dialect and code page: the PBX in CP850 with the fields it
    // declared, the voice mail in UTF-8 with its own, the classic link in
    // ISO 8859-1 with every field and no reservation number.
    void checkInReachesEveryLink()
    {
        ThreeLinks bench;
        QVERIFY(bench.startAndOpenAll());
        whenModal([](QWidget &dialog) {
            type(dialog, names::dialog::Room, QStringLiteral("101"));
            // Typed keys are ASCII only.
            control<QLineEdit>(dialog, names::dialog::GuestName).setText(QStringLiteral("M\u00fcller"));
            control<QComboBox>(dialog, names::dialog::Language).setCurrentIndex(2); // GE
            click(dialog, names::dialog::Confirm);
        });
        bench.click(CheckIn);
        QVERIFY(dialogsSettled());
        QVERIFY(bench.pbx.waitForFrames(1) && bench.vm.waitForFrames(1) && bench.old.waitForFrames(1));
        QCOMPARE(bench.pbx.frames(), QList<QByteArray>{framed("GI|RN101|GNM\x81ller|GLGE|GSN|G#1|")});
        QCOMPARE(bench.vm.frames(), QList<QByteArray>{framed("GI|RN101|GNM\xc3\xbcller|G#1|")});
        QCOMPARE(bench.old.frames(), QList<QByteArray>{framed("GI|RN101|GNM\xfcller|GLGE|GSN|")});

        // "Hotel..." shows the one hotel of the standard links.
        control<QAction>(bench.form, names::extra::HotelAction).trigger();
        QVERIFY(bench.hotelView());
        QTRY_COMPARE(bench.hotelRows(), QStringList{"101 | M\u00fcller | GE | 1 | no | no | 0 | 0 | 0.00 | 0 |  | " + stayFromToday()});
        QCOMPARE(bench.hotelView()->windowTitle(), QStringLiteral("Corvane PMS Simulator (3 links): hotel"));
    }

    // "end" through "Command..." ends a standard link as the standard does:
    // LE, the interface's LE awaited 2 s, then the connection closed, and the
    // log names an interface that did not answer.
    void commandLineEndAwaitsTheInterfacesEnd()
    {
        ThreeLinks bench;
        QVERIFY(bench.startAndOpenAll());
        bench.giveCommand(bench.form.log(), QStringLiteral("end pbx"));
        QVERIFY(bench.pbx.waitForFrames(1));
        QVERIFY(bench.pbx.frames().first().startsWith(framed("LE|").chopped(1)));
        QVERIFY(bench.pbx.waitForClosed(4000));
        QTRY_VERIFY(bench.log().contains(QStringLiteral("link-end-unanswered")));
        QCOMPARE(bench.vm.frames(), QList<QByteArray>{});
    }

    // "@NAME command" in "Command..." goes to that link alone; a name that no
    // link has, or a fault that names one, writes why and sends nothing.
    // The unbarring after it tells when all has arrived.
    void commandLineAddressesOneLink_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QByteArrayList>("pbx");
        QTest::addColumn<QByteArrayList>("vm");
        QTest::addColumn<QByteArrayList>("old");
        QTest::newRow("standard link") << "@vm checkin 103 Cleo EA" << QString() << QByteArrayList{}
                                       << QByteArrayList{"GI|RN103|GNCleo|G#1|"} << QByteArrayList{};
        QTest::newRow("classic link") << "@old checkin 104 Dana EA" << QString() << QByteArrayList{} << QByteArrayList{}
                                      << QByteArrayList{"GI|RN104|GNDana|GLEA|GSN|"};
        QTest::newRow("every link") << "checkin 105 Eve FR" << QString()
                                    << QByteArrayList{"GI|RN105|GNEve|GLFR|GSN|G#1|"}
                                    << QByteArrayList{"GI|RN105|GNEve|G#1|"}
                                    << QByteArrayList{"GI|RN105|GNEve|GLFR|GSN|"};
        QTest::newRow("no such link") << "@nobody checkin 102 Bo EA"
                                      << "no link is named \"nobody\"; nothing sent" << QByteArrayList{}
                                      << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("a fault for no such link")
            << "garble ghost"
            << "no link is named \"ghost\"; nothing sent" << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("a start with a port") << "start 5010"
                                             << "start: each link listens on its own port; give start without one"
                                             << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("an addressed line that is no command")
            << "@vm checkin 101"
            << "checkin: takes at least 3 words, not 1; usage: checkin ROOM NAME LANG [share] [GUESTDATA]"
            << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
    }

    void commandLineAddressesOneLink()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QFETCH(QByteArrayList, pbx);
        QFETCH(QByteArrayList, vm);
        QFETCH(QByteArrayList, old);
        ThreeLinks bench;
        QVERIFY(bench.startAndOpenAll());
        // The link starts have already written lines. Remembering their number lets the comparison
        // at the end look at the new ones alone.
        const int before = int(bench.logLines().size());
        bench.giveCommand(bench.form.log(), line);
        bench.giveCommand(bench.form.log(), QStringLiteral("@old unbar 101"));
        // One more than the row expects, for the unbarring. It is sent last on this connection, so
        // whatever the command sent to this peer has arrived before it.
        QVERIFY(bench.old.waitForFrames(int(old.size()) + 1));
        QVERIFY(bench.pbx.waitForFrames(int(pbx.size())) && bench.vm.waitForFrames(int(vm.size())));
        // The unbarring goes to the classic link and says nothing about the other two connections.
        // The short wait gives a record sent to them by mistake time to arrive and fail the
        // comparison.
        QTest::qWait(50);
        QCOMPARE(bench.pbx.records(), QStringList(pbx.begin(), pbx.end()));
        QCOMPARE(bench.vm.records(), QStringList(vm.begin(), vm.end()));
        QCOMPARE(bench.old.records(), QStringList(old.begin(), old.end()) + QStringList{"RE|RN101|CS3|"});
        QStringList expected;
        if (!logged.isEmpty())
            expected.append(logged);
        // The unbarring writes its line after that of the command, so the two also check the order
        // in the log.
        expected.append(QStringLiteral("[old] Phone unbarring on room 101"));
        QCOMPARE(bench.logLines().mid(before), expected);
    }

    // However the links are started, and however often, the hotel is one:
    // a message read on one link puts the lamp out once on each, not once
    // for each start, nor only on its own.
    void startsKeepOneHotel_data()
    {
        QTest::addColumn<QStringList>("starts");
        QTest::newRow("start twice") << QStringList{"start", "start"};
        QTest::newRow("each link alone") << QStringList{"@pbx start", "@vm start"};
        QTest::newRow("all, then each alone") << QStringList{"start", "@pbx start", "@vm start"};
    }
    void startsKeepOneHotel()
    {
        QFETCH(QStringList, starts);
        ThreeLinks bench;
        for (const QString &start : starts)
            bench.giveCommand(bench.form.log(), start);
        QCOMPARE(bench.logLines().count(QStringLiteral("[vm] Please start now Corvane")),
                 starts.count(QStringLiteral("start")) + starts.count(QStringLiteral("@vm start")));
        const QList<QByteArray> hotel{"LR|RIGI|FLRNGNGLGSG#|", "LR|RIRE|FLRNCSDNML|", "LR|RIXL|FLRNG#MIMTDATI|",
                                      "LR|RIXD|FLRNG#MIDATI|"};
        for (auto [peer, port, name] : {std::tuple{&bench.pbx, bench.ports[0], QByteArray("PBX")},
                                        std::tuple{&bench.vm, bench.ports[1], QByteArray("VM")}}) {
            QVERIFY(peer->connectTo(port) && peer->waitForFrames(1));
            ThreeLinks::declare(*peer, name, hotel);
            QVERIFY(peer->waitForFrames(2));
        }
        bench.giveCommand(bench.form.log(), QStringLiteral("checkin 101 Anna EA"));
        bench.giveCommand(bench.form.log(), QStringLiteral("message 101 7 \"Call home\""));
        const QByteArray lampOn = framed("RE|RN101|MLY|");
        QVERIFY(
            QTest::qWaitFor([&] { return bench.pbx.frames().contains(lampOn) && bench.vm.frames().contains(lampOn); }));
        bench.pbx.clearReceived();
        bench.vm.clearReceived();

        const QByteArray stamp = QDateTime::currentDateTime().toString("'DA'yyMMdd'|TI'HHmmss'|'").toLatin1();
        bench.pbx.send(framed("XD|RN101|G#1|MI7|" + stamp));
        const QByteArray lampOff = framed("RE|RN101|MLN|");
        // The reader has its XD answered, then the lamp as everyone.
        QVERIFY(bench.pbx.waitForFrames(2) && bench.vm.waitForFrames(1));
        QTest::qWait(50);
        QCOMPARE(bench.pbx.frames().size(), 2);
        QVERIFY(bench.pbx.frames().first().startsWith("\x02XD|RN101|G#1|MI7|"));
        QCOMPARE(bench.pbx.frames().last(), lampOff);
        QCOMPARE(bench.vm.frames(), QList<QByteArray>{lampOff});
    }

    // The standard mode names itself in the caption; after the interface's
    // link end the bench listens again, so the commands stay available.
    void standardLinkListensAgainWithButtonsOn()
    {
        Bench bench;
        bench.form.useLinkSetup(standardSetup(QStringLiteral("CP850")));
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator (standard link)"));
        bench.startOnFreePort();
        QVERIFY(bench.peer.connectTo(bench.port));
        // The standard link has the bench speak first, with a dated LS, so the peer waits for it
        // before sending its declarations.
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().first().startsWith(u"LS|DA"));
        for (const char *record : {"LD|IFPBX|V#1|", "LR|RIGI|FLRNGN|", "LA|"})
            bench.peer.sendRecord(QLatin1StringView(record));
        QTRY_VERIFY(bench.log().endsWith(Succeeded));
        bench.peer.sendRecord(QStringLiteral("LE|"));
        // The last line written is the one about listening again, and the line for the end of
        // communication is in the log too. With the classic link that line is the last.
        QTRY_VERIFY(
            bench.log().endsWith(QStringLiteral("The interface has gone; listening again on the same port\r\n")));
        QVERIFY(bench.log().contains(Ended));
        QCOMPARE(bench.enabledButtons(), StartedButtons);

        // Connects with no further click on Start and is greeted with a new LS, which shows that
        // the listening is real and not just a line in the log.
        TestPeer again;
        QVERIFY(again.connectTo(bench.port));
        QVERIFY(again.waitForFrames(1));
        QVERIFY(again.records().first().startsWith(u"LS|DA"));
    }

    void startTwiceListensAgain()
    {
        Bench bench;
        bench.startOnFreePort();
        // The second click comes while the first start still waits for a peer. It writes its lines
        // again, and the one peer that connects later brings a single success line.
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
        // Has to be there before the click: the box blocks the click until something closes it.
        MessageBoxCatcher catcher;
        bench.setPort(QString());
        bench.click(Start);
        // The title is that of the control, not of the window. After the box the start goes on as
        // if it had worked, with its lines in the log and the buttons on.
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
        // A port number has 16 bits and ends at 65535. This row also starts from an open link, so
        // the failed start has something to close.
        QTest::newRow("out of range") << "70000" << true;
    }

    void startThatFailsSaysTheLinkIsClosed()
    {
        QFETCH(QString, port);
        QFETCH(bool, startedBefore);
        Bench bench;
        QTcpServer other;
        if (port == QLatin1String("busy")) {
            // Port 0 lets the system choose a free port, which this server then holds until the
            // test ends. The word "busy" is replaced by its number.
            QVERIFY(other.listen(QHostAddress::Any, 0));
            port = QString::number(other.serverPort());
        }
        if (startedBefore)
            QVERIFY(bench.startAndOpen());
        const QString logBefore = bench.log();
        const QString buttonsBefore = bench.enabledButtons();

        // What init itself says about this port.
        QString error;
        // The text of the error can depend on the system, so a second control is asked to listen
        // on the same port and its message is used as the expected one.
        try {
            vantrel::VANTREL2 probe;
            probe.init(port);
        } catch (const vantrel::LinkError &e) {
            error = e.message();
        }
        // Guards the comparison below: if the probe had been able to listen, there would be no
        // error to compare with.
        QVERIFY(!error.isEmpty());

        MessageBoxCatcher catcher;
        bench.setPort(port);
        bench.click(Start);
        // init closes the link before it tries the port: the message says so.
        QCOMPARE(catcher.shown,
                 QStringList{QStringLiteral("Corvane PMS Simulator: ") + error
                             + QStringLiteral(". The link is closed and nothing listens now.")});
        // A failed start writes nothing to the log and leaves the buttons as they were, also on
        // when a start had worked before.
        QCOMPARE(bench.log(), logBefore);
        QCOMPARE(bench.enabledButtons(), buttonsBefore);
        // The peer of the earlier start loses its connection, although the new port could not be
        // opened.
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
        // The peer has the answer to the link start among its records, which would spoil the
        // comparison with a single record.
        bench.peer.clearReceived();
        bench.click(VoiceMail); // no action
        bench.click(ChangeRoom);
        QVERIFY(bench.peer.waitForFrames(1));
        // The voice mail button was clicked before the change of room and is to send nothing; the
        // wait also leaves time for a late record.
        QTest::qWait(50);
        QCOMPARE(bench.peer.records(), QStringList{ChangeRoomRecord});
        QCOMPARE(bench.log(), Requested + Hint + Succeeded);
    }

    // What the operator does in the window is told as commands, for a recording.
    void commandsOfTheWindowAreTold()
    {
        Bench bench;
        QStringList told;
        // Turns the command back into the line an operator would type, so the test compares text
        // instead of the command's fields.
        QObject::connect(&bench.form, &EmulatorForm::commandGiven,
                         [&told](const pmsbench::Command &command) { told.append(pmsbench::commandLine(command)); });
        bench.startOnFreePort();
        bench.click(ChangeRoom);
        // The start is told with its port even though it was given by a button, so that a
        // recording can be run again without the field.
        QCOMPARE(told, QStringList({QStringLiteral("start %1").arg(bench.port), "roomchange"}));
    }

    void typedTextIsFollowedDirectlyByTheNextLine()
    {
        Bench bench;
        bench.startOnFreePort();
        // Typed at the end of the log, without a line end. The next line from the link is appended
        // as it is, so "note" and the success line share one line.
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
        // Clearing touches the text alone: the link still listens, and the success line becomes
        // the first of the emptied log.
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
        file.start();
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
        // The window gives no sign of this event, so the test listens to the control itself. The
        // spy is made before the peer closes, or the signal could be missed.
        QSignalSpy stopped(&bench.form.VANTREL1(), &vantrel::VANTREL2::CommunicationStopped);
        bench.peer.close();
        QVERIFY(stopped.wait());
        QCOMPARE(bench.log(), Requested + Hint + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }

    // "Hotel...", "Command...", "Traffic..." and "Links..." follow "Save Log..." in the
    // log's menu, and their shortcuts are the window's: the log, an editable
    // text box, keeps its own keys and leaves these to the window.
    void logMenuOffersHotelAndCommand()
    {
        Bench bench;
        ActivityLog &log = bench.form.log();
        QStringList entries;
        withContextMenu(log, [&](QMenu &menu) {
            bool tail = false;
            for (const QAction *action : menu.actions()) {
                tail = tail || action->text() == u"Save Log...";
                if (tail)
                    entries.append(action->text() + u' ' + action->shortcut().toString(QKeySequence::PortableText));
            }
            menu.close();
        });
        QCOMPARE(entries,
                 (QStringList{"Save Log... ", "Hotel... Ctrl+H", "Command... Ctrl+Shift+K", "Traffic... Ctrl+T",
                              "Links... Ctrl+L"}));
        for (const QAction *action : bench.form.actions()) {
            QKeyEvent override(QEvent::ShortcutOverride, action->shortcut()[0].key(),
                               action->shortcut()[0].keyboardModifiers());
            override.ignore();
            QApplication::sendEvent(&log, &override);
            QVERIFY2(!override.isAccepted(), qPrintable(action->text() + " is taken by the log"));
        }
    }

    // With the focus in the log, where the operator has typed a note, each
    // shortcut and each entry of the menu opens its window and leaves the
    // note as it is.
    void entriesOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("entry"); // chosen from the menu, or empty: the shortcut pressed
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("window"); // the window's name, or the command line's dialog's
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto ctrlShift = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
        const QString hotel = QLatin1String(names::extra::HotelView);
        const QString command = QLatin1String(names::extra::CommandLine);
        const QString traffic = QLatin1String(names::traffic::View);
        const QString links = QLatin1String(names::links::View);
        QTest::newRow("Ctrl+H: hotel") << QString() << int(Qt::Key_H) << ctrl << hotel;
        QTest::newRow("Ctrl+Shift+K: command") << QString() << int(Qt::Key_K) << ctrlShift << command;
        QTest::newRow("Ctrl+T: traffic") << QString() << int(Qt::Key_T) << ctrl << traffic;
        QTest::newRow("Ctrl+L: links") << QString() << int(Qt::Key_L) << ctrl << links;
        QTest::newRow("menu: hotel") << QStringLiteral("Hotel...") << 0 << ctrl << hotel;
        QTest::newRow("menu: command") << QStringLiteral("Command...") << 0 << ctrl << command;
        QTest::newRow("menu: traffic") << QStringLiteral("Traffic...") << 0 << ctrl << traffic;
        QTest::newRow("menu: links") << QStringLiteral("Links...") << 0 << ctrl << links;
    }

    void entriesOpenTheirWindows()
    {
        QFETCH(QString, entry);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, window);
        const bool dialog = window == QLatin1String(names::extra::CommandLine);
        Bench bench;
        bench.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bench.form));
        ActivityLog &log = bench.form.log();
        log.setFocus();
        QTest::keyClicks(&log, QStringLiteral("note"));
        QString asked;
        if (dialog)
            whenModal([&](QWidget &dialog) {
                asked = dialog.objectName();
                static_cast<QDialog &>(dialog).reject();
            });
        if (entry.isEmpty()) {
            QTest::keyClick(&log, Qt::Key(key), modifiers);
        } else {
            withContextMenu(log, [&](QMenu &menu) {
                for (QAction *action : menu.actions()) {
                    if (action->text() == entry) {
                        menu.setActiveAction(action);
                        QTest::keyClick(&menu, Qt::Key_Return);
                        return;
                    }
                }
                menu.close();
            });
        }
        if (dialog) {
            QVERIFY(dialogsSettled());
            QCOMPARE(asked, window);
        } else {
            auto *opened = bench.form.findChild<QWidget *>(window);
            QVERIFY(opened);
            QTRY_VERIFY(opened->isVisible());
        }
        QCOMPARE(bench.log(), QStringLiteral("note"));
    }

    // "Command..." runs a line of the headless command language on the
    // window's link: its record goes out, or its error shows in the log and
    // nothing goes out. The unbarring after it tells when all has arrived.
    void commandLineRunsOnTheLink_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("check-in") << QStringLiteral("checkin 101 \"Anna Berg\" EA share") << QString()
                                  << QStringList{"GI|RN101|GNAnna Berg|GLEA|GSY|"};
        QTest::newRow("a command with its line")
            << QStringLiteral("bar 204") << QStringLiteral("Phone barring on room 204\r\n")
            << QStringList{"RE|RN204|CS0|"};
        QTest::newRow("too few words")
            << QStringLiteral("checkin 101")
            << QStringLiteral(
                   "checkin: takes at least 3 words, not 1; usage: checkin ROOM NAME LANG [share] [GUESTDATA]\r\n")
            << QStringList{};
        QTest::newRow("a wrong word") << QStringLiteral(
            "dnd 101 maybe") << QStringLiteral("dnd: \"maybe\" is neither on nor off; usage: dnd ROOM on|off\r\n")
                                      << QStringList{};
        QTest::newRow("an open quote") << QStringLiteral("checkin 101 \"Anna EA")
                                       << QStringLiteral(
                                              "cannot read \"checkin 101 \"Anna EA\": a double quote is not closed\r\n")
                                       << QStringList{};
        QTest::newRow("a blank line") << QStringLiteral("   ") << QString() << QStringList{};
        QTest::newRow("remote check-out, of the standard mode")
            << QStringLiteral("remote-checkout off")
            << QStringLiteral("remote-checkout belongs to the standard link mode (--link-mode standard)\r\n")
            << QStringList{};
    }

    void commandLineRunsOnTheLink()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QFETCH(QStringList, sent);
        Bench bench;
        QVERIFY(bench.startAndOpen());
        bench.peer.clearReceived();
        bench.giveCommand(bench.form.log(), line);
        // Records arrive in the order they were sent on the one connection, so once this one is
        // there, nothing of the command before it is still on its way.
        bench.giveCommand(bench.form.log(), QStringLiteral("unbar 101"));
        const QStringList expected = sent + QStringList{"RE|RN101|CS3|"};
        QVERIFY(bench.peer.waitForFrames(int(expected.size())));
        QCOMPARE(bench.peer.records(), expected);
        QCOMPARE(bench.log(),
                 Requested + Hint + Succeeded + logged + QStringLiteral("Phone unbarring on room 101\r\n"));
    }

    // "Command..." before Start: nothing listens yet, and the log says so
    // and what the command does once started; the standard link holds it,
    // the classic link sends nothing. After a start the link has it.
    void commandLineBeforeStart_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::newRow("classic") << false << "bar 101"
                                 << "bar 101: nothing is listening yet, so nothing is sent (press Start Emulator, or "
                                    "give start); once started, the classic link sends it only to an interface that "
                                    "has opened the link, and loses it before\r\n";
        QTest::newRow("standard") << true << "equipment 101 cos 2"
                                  << "equipment 101 cos 2: nothing is listening yet (press Start Emulator, or give "
                                     "start); once started, the standard link holds what it sends until an interface "
                                     "is up\r\nTelephone of room 101 set: class of service 2\r\nWaiting for the link: "
                                     "RE|RN101|CS2| (1 held)\r\n";
        QTest::newRow("a line that is no command")
            << false << "checkin 101"
            << "checkin: takes at least 3 words, not 1; usage: checkin ROOM NAME LANG [share] [GUESTDATA]\r\n";
    }

    void commandLineBeforeStart()
    {
        QFETCH(bool, standard);
        QFETCH(QString, line);
        QFETCH(QString, logged);
        Bench bench;
        if (standard)
            bench.form.useLinkSetup(standardSetup(QStringLiteral("ISO-8859-1")));
        bench.giveCommand(bench.form.log(), line);
        QCOMPARE(bench.log(), logged);
        if (!standard)
            return;
        bench.startOnFreePort();
        QVERIFY(bench.peer.connectTo(bench.port) && bench.peer.waitForFrames(1));
        bench.peer.clearReceived();
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
        bench.peer.sendRecord(QStringLiteral("LD|IFPBX|V#1|") + stamp);
        bench.peer.sendRecord(QStringLiteral("LA|") + stamp);
        QVERIFY(bench.peer.waitForFrames(2));
        QCOMPARE(bench.peer.records().value(1), QStringLiteral("RE|RN101|CS2|"));
    }

    // A start given to "Command..." goes with the port field, as the button
    // does: without a port it takes the field's, and a port given shows there.
    void commandLineStartGoesWithThePortField()
    {
        Bench bench;
        // Two different starts follow, one with the port from the field and one with a port in the
        // command, and a peer connects to check each.
        const quint16 first = freePort();
        bench.setPort(QString::number(first));
        bench.giveCommand(bench.form.log(), QStringLiteral("start"));
        QVERIFY(bench.peer.openLink(first));
        QTRY_COMPARE(bench.log(), Requested + Hint + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);

        const quint16 second = freePort();
        bench.giveCommand(bench.form.log(), QStringLiteral("start %1").arg(second));
        // The field follows the command, so a later click on Start would use the second port too.
        QCOMPARE(bench.control<QLineEdit>(QLatin1String(Port))->text(), QString::number(second));
        TestPeer next;
        QVERIFY(next.openLink(second));
    }

    // "quit" closes the window, which ends the program.
    void commandLineQuitClosesTheWindow()
    {
        Bench bench;
        bench.giveCommand(bench.form.log(), QStringLiteral("quit"));
        // The dialog is finished before the window goes, so the closing is waited for.
        QTRY_VERIFY(!bench.form.isVisible());
    }

    // A hotel of 10,000 guests changes under the operator's eyes: the row
    // chosen stays chosen and in its place, the changed cell shows its new
    // value, and a new guest is added at the end.
    void hotelViewKeepsItsPlaceWhenTheHotelChanges()
    {
        vantrel::HotelState hotel{QDate(2024, 3, 15), false, {}};
        for (int g = 0; g < 10000; ++g)
            hotel.guests.append({QString::number(1000 + g), QStringLiteral("Guest %1").arg(g), QStringLiteral("EA"),
                                 g + 1, false, false, 0, 0, 0, 0});
        pmsbench::HotelView view([&hotel] { return hotel; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto &table = control<QTableView>(view, names::extra::HotelGuests);
        QCOMPARE(table.model()->rowCount(), 10000);
        table.selectRow(5000);
        table.scrollTo(table.model()->index(5000, 0), QAbstractItemView::PositionAtTop);
        const int scrolled = table.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        QCOMPARE(table.model()->headerData(BalanceColumn, Qt::Horizontal).toString(), QStringLiteral("Balance"));
        hotel.guests[5000].balance = 12.5;
        hotel.guests.append({QStringLiteral("2000"), QStringLiteral("Late Guest"), QStringLiteral("FR"), 10001, false,
                             false, 0, 0, 0, 0});
        view.hotelChanged();
        QTRY_COMPARE(table.model()->rowCount(), 10001);
        QCOMPARE(table.model()->index(5000, BalanceColumn).data().toString(),
                 QStringLiteral("12.50"));
        QCOMPARE(table.model()->index(10000, 1).data().toString(), QStringLiteral("Late Guest"));
        QCOMPARE(table.selectionModel()->selectedRows(), QModelIndexList{table.model()->index(5000, 0)});
        QCOMPARE(table.verticalScrollBar()->value(), scrolled);
        QCOMPARE(::control<QLabel>(view, names::extra::HotelSummary).text(),
                 QStringLiteral("Business date 2024-03-15, no night audit; 10001 guests"));
    }

    // A burst of changes is read once, and a hidden window reads nothing
    // until it is shown again.
    void hotelViewReadsOnceForABurstAndNotWhileHidden()
    {
        int reads = 0;
        pmsbench::HotelView view([&reads] {
            ++reads;
            return vantrel::HotelState{QDate(2024, 3, 15), false, {}};
        });
        view.show();
        // Showing the view reads the hotel at once, without waiting for a change.
        QCOMPARE(reads, 1);
        for (int i = 0; i < 1000; ++i)
            view.hotelChanged();
        QTRY_COMPARE(reads, 2);
        // Twice the refresh time is enough for another reading if one were still pending after the
        // burst.
        QTest::qWait(2 * pmsbench::HotelView::RefreshMs);
        QCOMPARE(reads, 2);

        view.hide();
        for (int i = 0; i < 1000; ++i)
            view.hotelChanged();
        QTest::qWait(2 * pmsbench::HotelView::RefreshMs);
        QCOMPARE(reads, 2);
        // The changes made while the view was hidden are caught up with a single reading, which is
        // done when show() returns.
        view.show();
        QCOMPARE(reads, 3);
    }

    // A balance shows as money: two decimals, in the locale the bench runs in.
    void hotelViewShowsMoney_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("shown");
        QTest::newRow("C, a tenth") << "C" << 11.4 << "11.40";
        QTest::newRow("C, none") << "C" << 0.0 << "0.00";
        QTest::newRow("C, a refund") << "C" << -9.9 << "-9.90";
        QTest::newRow("de_DE") << "de_DE" << 11.4 << "11,40";
        QTest::newRow("de_DE, thousands") << "de_DE" << 1234.5 << "1.234,50";
        QTest::newRow("en_US, thousands") << "en_US" << 1234.5 << "1,234.50";
    }

    void hotelViewShowsMoney()
    {
        QFETCH(QString, locale);
        QFETCH(double, balance);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const vantrel::HotelState hotel{
            QDate(2024, 3, 15), false, {{"101", "Quendal", "EA", 1, false, false, 0, 0, balance, 1}}};
        pmsbench::HotelView view([&hotel] { return hotel; });
        view.show();
        auto &table = control<QTableView>(view, names::extra::HotelGuests);
        QCOMPARE(table.model()->index(0, BalanceColumn).data().toString(), shown);
    }

    // The columns fit what they hold as guests come: a longer name widens
    // its column, and a short column takes no more room than its title.
    void hotelViewColumnsFollowTheirContent()
    {
        vantrel::HotelState hotel{QDate(2024, 3, 15), false, {{"101", "Ann", "EA", 1, false, false, 0, 0, 0, 0}}};
        pmsbench::HotelView view([&hotel] { return hotel; });
        view.resize(900, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto &table = control<QTableView>(view, names::extra::HotelGuests);
        QHeaderView &header = *table.horizontalHeader();
        const auto width = [&](const QString &text) { return table.fontMetrics().horizontalAdvance(text); };
        const int name = 1;
        const int reservation = 3;
        QVERIFY2(header.sectionSize(reservation) < width(QStringLiteral("G#")) + 40,
                 qPrintable(QString::number(header.sectionSize(reservation))));
        const int narrow = header.sectionSize(name);

        const QString longName = QStringLiteral("Maximilian Alexander von Quendal-Berghausen");
        hotel.guests.append({"102", longName, "GE", 2, false, false, 0, 0, 0, 0});
        view.hotelChanged();
        QTRY_VERIFY(table.model()->rowCount() == 2);
        QTRY_VERIFY2(header.sectionSize(name) > width(longName),
                     qPrintable(QStringLiteral("%1 for %2").arg(header.sectionSize(name)).arg(width(longName))));
        QVERIFY(header.sectionSize(name) > narrow);
    }

    // The classic link keeps no hotel: its window says so, and how to have one.
    void hotelViewTellsTheClassicModeKeepsNoHotel()
    {
        Bench bench;
        bench.form.show();
        bench.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bench.form));
        QTest::keyClick(&bench.form.log(), Qt::Key_H, Qt::ControlModifier);
        QVERIFY(bench.hotelView());
        QVERIFY2(bench.hotelSummary().startsWith(QStringLiteral("The classic link keeps no hotel")),
                 qPrintable(bench.hotelSummary()));
        QVERIFY(bench.hotelSummary().contains(QStringLiteral("--link-mode standard")));
        QVERIFY(::control<QLabel>(*bench.hotelView(), names::extra::HotelSummary).isVisible());
    }

    // The hotel's window follows the standard link as it changes the hotel:
    // a guest checked in with "Command...", then the balance of a posting
    // that the interface sent; and the night audit in its summary.
    void hotelViewFollowsTheLink()
    {
        Bench bench;
        bench.form.useLinkSetup(standardSetup(QStringLiteral("ISO-8859-1")));
        QVERIFY(bench.describedLink({"LD|IFPBX|V#1|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIPS|FLRNPTTAP#DATI|",
                                     "LR|RIPA|FLASP#RNCTDATI|", "LR|RIKR|FLWSKCRNKTG#|", "LR|RIKA|FLWSKCASCT|", "LA|"}));
        QVERIFY(bench.openHotelView());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(bench.hotelSummary(), QStringLiteral("Business date %1, no night audit; 0 guests").arg(today));
        QCOMPARE(bench.hotelRows(), QStringList());

        bench.peer.clearReceived();
        bench.giveCommand(*bench.hotelView(), QStringLiteral("checkin 101 Quendal EA")); // from the hotel's window
        QVERIFY(bench.peer.waitForFrames(1));
        QCOMPARE(bench.peer.records(), QStringList{"GI|RN101|GNQuendal|GLEA|GSN|G#1|"});
        QTRY_COMPARE(bench.hotelRows(), QStringList{"101 | Quendal | EA | 1 | no | no | 0 | 0 | 0.00 | 0 |  | " + stayFromToday()});
        QCOMPARE(bench.hotelSummary(), QStringLiteral("Business date %1, no night audit; 1 guest").arg(today));

        bench.peer.clearReceived();
        bench.peer.sendRecord(QStringLiteral("PS|RN101|PTC|TA1250|P#7|") + stamp);
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY2(bench.peer.records().first().startsWith(u"PA|ASOK|P#7|RN101|"),
                 qPrintable(bench.peer.records().first()));
        QTRY_COMPARE(bench.hotelRows(), QStringList{"101 | Quendal | EA | 1 | no | no | 0 | 0 | 12.50 | 0 |  | " + stayFromToday()});

        // The key commands reach the link from "Command...": the key the
        // encoder made and the guest's locator show in their columns.
        bench.peer.clearReceived();
        bench.giveCommand(*bench.hotelView(), QStringLiteral("key new 101"));
        QVERIFY(bench.peer.waitForFrames(1));
        QCOMPARE(bench.peer.records(), QStringList{"KR|WSFD1|KC1|RN101|KTN|G#1|"});
        bench.peer.sendRecord(QStringLiteral("KA|WSFD1|KC1|ASOK|CTkey encoded|") + stamp);
        bench.giveCommand(*bench.hotelView(), QStringLiteral("locator 101 Spa until 2359"));
        QTRY_COMPARE(bench.hotelRows(),
                     QStringList{"101 | Quendal | EA | 1 | no | no | 0 | 0 | 12.50 | 1 | Spa until 23:59 | " + stayFromToday()});

        bench.giveCommand(*bench.hotelView(), QStringLiteral("audit start"));
        QTRY_COMPARE(bench.hotelSummary(), QStringLiteral("Business date %1, night audit running; 1 guest").arg(today));
    }

    // A TV's remote check-out in the window: "remote-checkout off" through
    // "Command..." has the XC answered NF; on again, the guest leaves the
    // hotel's window and the GO follows the XC.
    void remoteCheckoutInTheWindow()
    {
        Bench bench;
        bench.form.useLinkSetup(standardSetup(QStringLiteral("ISO-8859-1")));
        QVERIFY(bench.describedLink({"LD|IFVI|V#1|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIGO|FLRNGSG#|",
                                     "LR|RIXC|FLRNG#BAASCTDATI|", "LA|"}));
        QVERIFY(bench.openHotelView());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
        const QDate today = QDate::currentDate();
        bench.peer.clearReceived();
        bench.giveCommand(*bench.hotelView(), QStringLiteral("checkin 305 Cy EA arrival %1 departure %2")
                                                  .arg(today.addDays(-1).toString("yyMMdd"), today.toString("yyMMdd")));
        QVERIFY(bench.peer.waitForFrames(1));
        QTRY_COMPARE(bench.hotelRows(), QStringList{"305 | Cy | EA | 1 | no | no | 0 | 0 | 0.00 | 0 |  |  | GA" + today.addDays(-1).toString("yyMMdd") + " GD" + today.toString("yyMMdd")});

        bench.giveCommand(*bench.hotelView(), QStringLiteral("remote-checkout off"));
        QTRY_VERIFY(bench.log().endsWith(QStringLiteral("Remote check-out off: XC is answered NF\r\n")));
        bench.peer.clearReceived();
        bench.peer.sendRecord(QStringLiteral("XC|RN305|G#1|BA0|") + stamp);
        QVERIFY(bench.peer.waitForFrames(1));
        QVERIFY(bench.peer.records().first().startsWith(u"XC|RN305|G#1|ASNF|CTremote check-out not enabled|DA"));

        bench.giveCommand(*bench.hotelView(), QStringLiteral("remote-checkout on"));
        bench.peer.clearReceived();
        bench.peer.sendRecord(QStringLiteral("XC|RN305|G#1|BA0|") + stamp);
        QVERIFY(bench.peer.waitForFrames(2));
        QVERIFY(bench.peer.records().first().startsWith(u"XC|RN305|G#1|ASOK|CTcheck-out started|DA"));
        QCOMPARE(bench.peer.records().last(), QStringLiteral("GO|RN305|GSN|G#1|"));
        QTRY_COMPARE(bench.hotelRows(), QStringList());
        QTRY_VERIFY(bench.log().endsWith(
            QStringLiteral("Remote check-out of room 305, G# 1, balance 0: OK check-out started\r\n")));
    }

    void reportsFromTheWire_data()
    {
        // Comes first because it also sets up the columns "record" and "line"; the rows added
        // below rely on them.
        addWorkedReportRows(); // "line" empty: the record writes no line
        auto row = [](const char *name, const char *record, const char *line) {
            QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(line);
        };
        // An empty room number leaves nothing between two blanks, so the expected line has both of
        // them in a row.
        row("room status, empty room", "RE|RN|CS2|", "New Roomstatus at room  Status 2");
        row("wakeup request at midnight", "WR|RN101|DA240316|TI000000|",
            "Wake Up Request from Room 101 at 2024/03/16 00:00:00");
        // The answer is matched with its case: "ok" in small letters counts as no success, just
        // like NR or a missing AS field.
        row("wakeup answer ok", "WA|RN101|DA240315|TI063000|ASok|",
            "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00");
        row("wakeup answer NR", "WA|RN101|DA240315|TI063000|ASNR|",
            "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00");
        row("wakeup answer without AS", "WA|RN101|DA240315|TI063000|",
            "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00");
        // The fields come in another order than in the written line, "000" is shown as 0, and the
        // minus sign of the posting number is kept.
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
        // A link start on an open link is accepted and writes the success line again. Its second
        // appearance means that the record sent before it has been handled, even when that record
        // writes nothing.
        QTRY_VERIFY(bench.log().count(Succeeded) == 2);
        const QString written = line.isEmpty() ? QString() : line + QStringLiteral("\r\n");
        QCOMPARE(bench.log(), Requested + Hint + Succeeded + written + Succeeded);
        QCOMPARE(bench.enabledButtons(), StartedButtons);
    }

    // The hotel's window shows each guest's virtual number, and the PIN the
    // interface's VA gave for it.
    void hotelViewShowsTheVirtualNumber()
    {
        Bench bench;
        pmsbench::LinkSetup setup = standardSetup(QStringLiteral("ISO-8859-1"));
        QVERIFY(setup.readVirtualNumbers(QStringLiteral("4500-4599")).isEmpty());
        bench.form.useLinkSetup(setup);
        QVERIFY(bench.describedLink(
            {"LD|IFPB|V#1|", "LR|RIGI|FLRNGNGLGSG#ENESEP|", "LR|RIVA|FLENASCTRNESEPG#GP|", "LA|"}));
        QVERIFY(bench.openHotelView());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
        bench.peer.clearReceived();
        bench.giveCommand(*bench.hotelView(), QStringLiteral("checkin 101 Quendal EA"));
        QVERIFY(bench.peer.waitForFrames(1));
        QCOMPARE(bench.peer.records(), QStringList{"GI|RN101|GNQuendal|GLEA|GSN|G#1|EN4500|ES1|EP1|"});
        QTRY_COMPARE(bench.hotelRows(), QStringList{"101 | Quendal | EA | 1 | no | no | 0 | 0 | 0.00 | 0 |  | 4500" + stayFromToday()});
        bench.peer.sendRecord(QStringLiteral("VA|EN4500|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP3861|"));
        QTRY_COMPARE(bench.hotelRows(), QStringList{"101 | Quendal | EA | 1 | no | no | 0 | 0 | 0.00 | 0 |  | 4500 PIN 3861" + stayFromToday()});
    }
};

// Makes the application object that widgets need and runs the slots. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestEmulatorForm)
#include "tst_emulatorform.moc"
