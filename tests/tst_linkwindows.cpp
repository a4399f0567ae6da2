// The windows around the links, driven through their widgets: the traffic
// window over a real loopback link with a test peer, and the links' setup.
#include "link/journal.h"
#include "window/linksview.h"
#include "window/trafficview.h"
#include "windowbench.h"

#include <vantrel/vantrel2.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace names = pmsbench::names;

namespace {

// The closing line of the log after a successful start. Callers test it with endsWith, line break
// included, so anything logged after it makes the test fail.
const QString Succeeded = QStringLiteral("Success of Emulator start, please use now desired functions\r\n");

// The quotes in the format keep DA, TI and the bars as plain text, with just the date and time
// parts filled in: 14:07:09 on 5 March 2024 gives DA240305|TI140709|. The closing bar is part of
// it, so callers append it straight after a record that itself ends in a bar.
QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
}

// A date and time stamp changes from run to run: it shows as <stamp>.
QString unstamped(QString text)
{
    // Matches only a DA field of six digits directly followed by a TI field of six, so a date or
    // time standing alone stays as it is. The expression is static, so it is compiled once for the
    // calls that follow.
    static const QRegularExpression stamps(QStringLiteral("DA\\d{6}\\|TI\\d{6}\\|"));
    return text.replace(stamps, QStringLiteral("<stamp>"));
}

// Adds to WindowBench the two openings that most traffic tests begin with. The tests open the
// traffic window first and start the link second, so that the handshake's records are among the
// rows they count.
struct Bench : WindowBench
{
    // A standard link, started, with an interface that declared GI, PS and PA.
    bool startStandard()
    {
        // The setup has to reach the form before the start, since the link is started in the mode
        // it finds there.
        pmsbench::LinkSetup setup;
        setup.mode = vantrel::LinkMode::Standard;
        form.useLinkSetup(setup);
        startOnFreePort();
        // The bench speaks first: one frame from it must have arrived before the peer begins its
        // own declarations.
        if (!peer.connectTo(port) || !peer.waitForFrames(1))
            return false;
        // A handshake in the order of the wire: LD names the interface, an LR for GI, PS and PA
        // lists the fields it takes, and LA ends it. These five records and the bench's two frames
        // make the 7 rows that later tests count on.
        for (const char *record :
             {"LD|IFPBX|V#1|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIPS|FLRNPTTAP#DATI|", "LR|RIPA|FLASP#RNCTDATI|", "LA|"})
            peer.sendRecord(QLatin1StringView(record) + stamp());
        // Both conditions matter. The log says the start succeeded, and the second frame shows the
        // bench's last handshake record has reached the peer, so it cannot arrive after the
        // clearing below.
        if (!QTest::qWaitFor([&] { return form.log().text().endsWith(Succeeded); }) || !peer.waitForFrames(2))
            return false;
        // The peer counts frames as a running total. Cleared here, a test that then waits for 2
        // frames means its own two and not the handshake's.
        peer.clearReceived();
        return true;
    }

    // Opens the traffic window with its shortcut, from the log.
    pmsbench::TrafficView *openTraffic()
    {
        // Shortcuts work in the active window, so the form must have the focus before the key is
        // sent. Otherwise Ctrl+T would go nowhere and the view would not be found.
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return nullptr;
        QTest::keyClick(&form.log(), Qt::Key_T, Qt::ControlModifier);
        auto *view = form.findChild<pmsbench::TrafficView *>(QLatin1String(names::traffic::View));
        // Null covers both a window that was not made and one that did not appear on screen, so
        // callers check the pointer before they use it.
        return view && QTest::qWaitForWindowExposed(view) ? view : nullptr;
    }
};

QTableView &table(QWidget &view)
{
    return control<QTableView>(view, names::traffic::Rows);
}

// The rows from `from` on: direction, type, record and note, joined by " | ",
// stamps left out.
QStringList rows(QWidget &view, int from = 0)
{
    // This is the model the table shows, so with a filter set the rows left out are missing here
    // too, and row numbers count shown rows.
    const QAbstractItemModel &model = *table(view).model();
    QStringList shown;
    for (int r = from; r < model.rowCount(); ++r) {
        QStringList cells;
        // Columns 0 and 1, the time and the link, are skipped, as the time differs from run to
        // run. An empty note still gets its separator, which is why an expected row without a note
        // ends in " | ".
        for (int c = 2; c < model.columnCount(); ++c)
            cells.append(model.index(r, c).data().toString());
        shown.append(unstamped(cells.join(QStringLiteral(" | "))));
    }
    return shown;
}

int rowCount(QWidget &view)
{
    return table(view).model()->rowCount();
}

// Clicks the row, with the modifiers given, as the operator does.
void clickRow(QWidget &view, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTableView &rowsView = table(view);
    // Scrolls before asking for the rectangle: a row outside the viewport would give a point that
    // no click can reach.
    rowsView.scrollTo(rowsView.model()->index(row, 0));
    const QRect cell = rowsView.visualRect(rowsView.model()->index(row, 3));
    // The click goes to the viewport, since that is the widget that takes the mouse in an item
    // view; visualRect is in its coordinates as well.
    QTest::mouseClick(rowsView.viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Opens "Links..." with its shortcut, from the log.
QWidget *openLinks(Bench &bench)
{
    // Activates the form first for the same reason as Bench::openTraffic, and gives null in the
    // same cases.
    bench.form.activateWindow();
    if (!QTest::qWaitForWindowActive(&bench.form))
        return nullptr;
    QTest::keyClick(&bench.form.log(), Qt::Key_L, Qt::ControlModifier);
    auto *view = bench.form.findChild<QWidget *>(QLatin1String(names::links::View));
    return view && QTest::qWaitForWindowExposed(view) ? view : nullptr;
}

// Types a link's name and value and presses the button, as the operator does.
void enterLink(QWidget &view, const QString &name, const QString &value, const char *button)
{
    // Selecting a row fills these same fields, so tests that change a link select its row first
    // and enter the new texts after. In the other order the selection would overwrite what was
    // typed.
    type(view, names::links::Name, name);
    type(view, names::links::Value, value);
    click(view, button);
}

// The links' rows, "NAME=VALUE" each.
QStringList linkRows(QWidget &view)
{
    auto &rows = control<QTableWidget>(view, names::links::Table);
    QStringList shown;
    // Reads the items directly, so the table must hold an item in both columns of every row. With
    // no links the list is empty.
    for (int r = 0; r < rows.rowCount(); ++r)
        shown.append(rows.item(r, 0)->text() + u'=' + rows.item(r, 1)->text());
    return shown;
}

// Empty when the last button press was accepted, so tests compare it with an empty string to show
// that nothing was refused.
QString linksProblem(QWidget &view)
{
    return control<QLabel>(view, names::links::Problem).text();
}

// A row in brief: its direction, type and room.
QStringList briefRows(QWidget &view)
{
    const QAbstractItemModel &model = *table(view).model();
    QStringList shown;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString record = model.index(r, 4).data().toString();
        // The bar before RN is required, so the field list in LR|RIGI|FLRNGNGLGSG#| is not taken
        // for a room, while PA|ASNG|P#7|RN101| gives 101. Without a room the capture is empty and
        // trimmed() takes off the blank left at the end, as in "received LA".
        const QString room = QRegularExpression(QStringLiteral("\\|RN([^|]*)")).match(record).captured(1);
        shown.append(QStringLiteral("%1 %2 %3")
                         .arg(model.index(r, 2).data().toString(), model.index(r, 3).data().toString(), room)
                         .trimmed());
    }
    return shown;
}

// Two guests and a posting of each, answered, and a record the bench drops.
bool twoGuestsPosting(Bench &bench)
{
    // Needs startStandard() before it, with its cleared frame count. Each check-in sends one GI,
    // and waiting for both makes sure the rooms are occupied when the postings arrive, so the
    // postings draw no warning.
    bench.form.runCommandLine(QStringLiteral("checkin 101 Anna EA"));
    bench.form.runCommandLine(QStringLiteral("checkin 102 Jonas GE"));
    if (!bench.peer.waitForFrames(2))
        return false;
    bench.peer.sendRecord(QStringLiteral("PS|RN101|PTC|TA1250|P#1|") + stamp());
    bench.peer.sendRecord(QStringLiteral("PS|RN102|PTC|TA300|P#2|") + stamp());
    // ZZ was not declared in the handshake and gets no answer. The frames stay at 4, two GI and
    // two PA, so this function can return before the dropped record is shown: callers have to wait
    // for its row themselves.
    bench.peer.sendRecord(QStringLiteral("ZZ|RN101|"));
    return bench.peer.waitForFrames(4);
}

} // namespace

// Each test builds its own Bench, so no link, window or setting carries over from one test to the
// next. A function ending in _data supplies the rows for the test of the same name, which runs
// once per row.
class TestLinkWindows : public QObject
{
    Q_OBJECT

private slots:
    // What the interface sends and what the bench answers, a row each in
    // the order of the wire, with control characters spelled out and the
    // reason a record was dropped or the warning about it beside it.
    void trafficShowsTheWire_data()
    {
        // Both columns write <stamp> for the date and time. The test puts a real stamp in before
        // sending, and rows() turns the stamps it reads back into <stamp>, so the two sides can be
        // compared as text.
        QTest::addColumn<QString>("sent"); // by the interface
        QTest::addColumn<QStringList>("shown");
        // The answer repeats the posting's P# and room, which is how the interface matches it. It
        // carries no warning, so its row ends with an empty note.
        QTest::newRow("a posting to an empty room, warned about, and its answer")
            << QStringLiteral("PS|RN101|PTC|TA1250|P#7|<stamp>")
            << QStringList{"received | PS | PS|RN101|PTC|TA1250|P#7|<stamp> | posting-no-guest: no guest is checked "
                           "in to room 101",
                           "sent | PA | PA|ASNG|P#7|RN101|CTno guest in room|<stamp> | "};
        // Without P# the record draws a second warning. Both go into the one note with "; "
        // between them, and no PA row is expected.
        QTest::newRow("two warnings on one record")
            << QStringLiteral("PS|RN101|PTC|TA1250|<stamp>")
            << QStringList{"received | PS | PS|RN101|PTC|TA1250|<stamp> | posting-without-sequence: PS without P#: "
                           "its answer cannot be matched; posting-no-guest: no guest is checked in to room 101"};
        // The direction reads "dropped" in place of "received", and the note gives the reason for
        // the drop first and the warning after it.
        QTest::newRow("a record of no type the link takes")
            << QStringLiteral("ZZ|RN101|")
            << QStringList{"dropped | ZZ | ZZ|RN101| | unknown record type; record-undeclared: ZZ was not declared "
                           "in an LR"};
        // Each control character becomes its code in angle brackets, two hexadecimal digits in
        // small letters, so 0x1b and 0x01 can be read and told apart in the cell.
        QTest::newRow("control characters spelled out")
            << QStringLiteral("ZZ|RN1\x1b\x01|")
            << QStringList{"dropped | ZZ | ZZ|RN1<0x1b><0x01>| | unknown record type; record-undeclared: ZZ was not "
                           "declared in an LR"};
    }

    void trafficShowsTheWire()
    {
        QFETCH(QString, sent);
        QFETCH(QStringList, shown);
        Bench bench;
        pmsbench::TrafficView *view = bench.openTraffic();
        QVERIFY(view);
        QVERIFY(bench.startStandard());
        QTRY_VERIFY(rowCount(*view) >= 6);
        // Rows are added at the end, so those from this index on belong to the record sent next.
        const int before = rowCount(*view);
        // Works on a copy, as replace() changes the string it is called on. A case without <stamp>
        // is sent just as it is written.
        bench.peer.sendRecord(QString(sent).replace(QStringLiteral("<stamp>"), stamp()));
        // Tries again until the whole list matches, since a posting's row and its answer's row
        // need not appear at the same moment.
        QTRY_COMPARE(rows(*view, before), shown);
    }

    // Each filter narrows the rows to what it names, and a filter changed
    // again shows the rows it had left out.
    void trafficFilters_data()
    {
        // The index in the direction box: 0 shows everything, 1 received, 2 sent, 3 dropped and 4
        // the records with warnings. These cases have to follow if the box's entries are
        // reordered.
        QTest::addColumn<int>("direction"); // the filter box's choice
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a type") << 0 << QStringLiteral("PS") << QString()
                                << QStringList{"received PS 101", "received PS 102"};
        // The types are split at the comma, and blanks and letter case do not matter. Type and
        // room must both match, so the PS and PA of room 101 are left out.
        QTest::newRow("two types, small letters, and a room")
            << 0 << QStringLiteral("ps, pa") << QStringLiteral("102") << QStringList{"received PS 102", "sent PA 102"};
        QTest::newRow("sent to a room") << 2 << QString() << QStringLiteral("101")
                                        << QStringList{"sent GI 101", "sent PA 101"};
        // The dropped ZZ names room 101 as well, but it counts as dropped and not as received.
        QTest::newRow("received, its drop apart")
            << 1 << QString() << QStringLiteral("101") << QStringList{"received PS 101"};
        QTest::newRow("dropped") << 3 << QString() << QString() << QStringList{"dropped ZZ 101"};
        // The same row as in the case before, because ZZ drew the undeclared warning as well as
        // the drop. The postings drew none, as their guests were checked in.
        QTest::newRow("with warnings") << 4 << QString() << QString() << QStringList{"dropped ZZ 101"};
    }

    void trafficFilters()
    {
        QFETCH(int, direction);
        QFETCH(QString, types);
        QFETCH(QString, room);
        QFETCH(QStringList, shown);
        Bench bench;
        pmsbench::TrafficView *view = bench.openTraffic();
        QVERIFY(view);
        QVERIFY(bench.startStandard());
        QVERIFY(twoGuestsPosting(bench));
        // The handshake's 7 records, the check-ins, the postings and their
        // answers, and the record dropped.
        QTRY_COMPARE(rowCount(*view), 14);
        // Kept before any filter is set, to compare with once the filters are cleared again.
        const QStringList every = briefRows(*view);
        QVERIFY(!control<QComboBox>(*view, names::traffic::LinkFilter).isEnabled()); // one link
        control<QComboBox>(*view, names::traffic::DirectionFilter).setCurrentIndex(direction);
        // keyClicks adds to what the field holds, which is nothing in a fresh window. An empty
        // text types nothing and leaves that filter off.
        QTest::keyClicks(&control<QLineEdit>(*view, names::traffic::TypeFilter), types);
        QTest::keyClicks(&control<QLineEdit>(*view, names::traffic::RoomFilter), room);
        // Compared at once, with no waiting: the filters are expected to have worked by the time
        // the last key has been handled.
        QCOMPARE(briefRows(*view), shown);
        control<QComboBox>(*view, names::traffic::DirectionFilter).setCurrentIndex(0);
        control<QLineEdit>(*view, names::traffic::TypeFilter).clear();
        control<QLineEdit>(*view, names::traffic::RoomFilter).clear();
        QCOMPARE(briefRows(*view), every);
    }

    // Past its bound the window lets the oldest rows go and says how many.
    void trafficKeepsTheNewestRows()
    {
        Bench bench;
        // Built directly and not through the shortcut, to give it a bound of 4. It is declared
        // after the bench and so is destroyed before the form whose links it watches.
        pmsbench::TrafficView view(bench.form.links(), 4);
        view.show();
        QVERIFY(bench.startStandard());
        QVERIFY(twoGuestsPosting(bench));
        // The 14 records of trafficFilters, the drop and its warning.
        const QRegularExpression summary(
            QStringLiteral("^(\\d) shown of 16 since \\d\\d:\\d\\d:\\d\\d; 12 let go \\(the newest 4 are kept\\)$"));
        QLabel &said = control<QLabel>(view, names::traffic::Summary);
        QTRY_VERIFY2(summary.match(said.text()).hasMatch(), qPrintable(said.text()));
        // Fewer than 4 rows may show, since the drop and its warning are entries of their own but
        // share the row of their record. The summary has to give the number of rows really shown.
        QVERIFY(rowCount(view) <= 4);
        QCOMPARE(summary.match(said.text()).captured(1).toInt(), rowCount(view));
        // Only the newest are left: the postings, their answers and the drop.
        for (const QString &row : briefRows(view))
            QVERIFY2(QRegularExpression(QStringLiteral(" (PS|PA|ZZ) 10[12]$")).match(row).hasMatch(), qPrintable(row));
    }

    // The rows follow the newest one, unless the operator has scrolled
    // away from it; back at the end they follow again.
    void trafficFollowsTheEnd()
    {
        Bench bench;
        pmsbench::TrafficView *view = bench.openTraffic();
        QVERIFY(view);
        QVERIFY(bench.startStandard());
        // Sends 100 postings numbered from `from` and waits for their rows. Room 101 has no guest,
        // but each posting is answered, so it brings two rows. From 0 the wait asks for more than
        // 7 + 2 * 99 = 205 rows, of the 207 there will be. The floods must run in the order 0,
        // 100, 200, as the sum counts the earlier ones in.
        const auto flood = [&](int from) {
            for (int p = from; p < from + 100; ++p)
                bench.peer.sendRecord(QStringLiteral("PS|RN101|PTC|TA1|P#%1|").arg(p) + stamp());
            return QTest::qWaitFor([&] { return rows(*view).size() > 7 + 2 * (from + 99); });
        };
        QScrollBar &bar = *table(*view).verticalScrollBar();
        QVERIFY(flood(0));
        // The rows must overflow the table first. Without a range to scroll, value and maximum
        // would both be 0 and the comparison below would prove nothing.
        QTRY_VERIFY(bar.maximum() > 0);
        QCOMPARE(bar.value(), bar.maximum());
        // Ctrl+Home takes the table to its first row, standing for an operator who scrolls back to
        // read.
        QTest::keyClick(&table(*view), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar.value(), 0);
        QVERIFY(flood(100));
        QCOMPARE(bar.value(), 0);
        // Back at the end, the bar sits at its new maximum, and that position alone makes the rows
        // follow again in the last flood.
        QTest::keyClick(&table(*view), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar.value(), bar.maximum());
        QVERIFY(flood(200));
        QCOMPARE(bar.value(), bar.maximum());
    }

    // The selected rows go to the clipboard as text, a line each, and the
    // current row's fields show one a line.
    void trafficCopiesAndDecodes()
    {
        Bench bench;
        pmsbench::TrafficView *view = bench.openTraffic();
        QVERIFY(view);
        QVERIFY(bench.startStandard());
        QVERIFY(twoGuestsPosting(bench));
        // twoGuestsPosting can return before the dropped record has its row, so wait for it here;
        // without it the index below would be -1.
        QTRY_VERIFY(briefRows(*view).contains(QStringLiteral("dropped ZZ 101")));
        const QStringList brief = briefRows(*view);
        // briefRows has one entry per table row, so a position in the list is also the row to
        // click.
        const int posting = int(brief.indexOf(QStringLiteral("received PS 101")));
        const int dropped = int(brief.indexOf(QStringLiteral("dropped ZZ 101")));
        clickRow(*view, posting);
        const QString fields = control<QPlainTextEdit>(*view, names::traffic::Fields).toPlainText();
        // The two-letter tag is split from its value, so PTC reads PT and C. The anchors at both
        // ends make sure there is no line beyond the fields, such as a note for a posting that has
        // none.
        QVERIFY2(QRegularExpression(QStringLiteral("^type  PS\nRN    101\nPT    C\nTA    1250\nP#    1\nDA    "
                                                   "\\d{6}\nTI    \\d{6}$"))
                     .match(fields)
                     .hasMatch(),
                 qPrintable(fields));
        // With Ctrl held the row joins the selection and becomes the current one. The fields then
        // show this record alone, while the copy below takes both rows.
        clickRow(*view, dropped, Qt::ControlModifier);
        QCOMPARE(control<QPlainTextEdit>(*view, names::traffic::Fields).toPlainText(),
                 QStringLiteral("type  ZZ\nRN    101\ndropped: unknown record type; record-undeclared: ZZ was not "
                                "declared in an LR"));
        // Emptied first, so that text left on the clipboard cannot pass for the copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(&table(*view), Qt::Key_C, Qt::ControlModifier);
        QStringList copied = QApplication::clipboard()->text().split(u'\n');
        // Each copied line ends in a line break, so two rows split into three parts, the last of
        // them empty. That part is taken off before the lines are checked.
        QCOMPARE(copied.size(), 3);
        QCOMPARE(copied.takeLast(), QString());
        for (QString &line : copied) {
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t")).match(line).hasMatch(),
                     qPrintable(line));
            // Drops the time, the first tab-separated part, once its form has been checked, then
            // replaces the stamp inside the record.
            line = unstamped(line.section(u'\t', 1));
        }
        // The lines follow the order of the table. A row without a note ends after its record,
        // with no tab left over.
        QCOMPARE(copied,
                 (QStringList{"pms\treceived\tPS\tPS|RN101|PTC|TA1250|P#1|<stamp>",
                              "pms\tdropped\tZZ\tZZ|RN101|\tunknown record type; record-undeclared: ZZ "
                              "was not declared in an LR"}));
    }

    // A burst of warned postings, read in one go: each warning is on its own
    // posting's row; and a record longer than a cell is cut there but whole
    // when copied.
    void trafficNotesABurstAndLongRecords()
    {
        Bench bench;
        pmsbench::TrafficView *view = bench.openTraffic();
        QVERIFY(view);
        QVERIFY(bench.startStandard());
        QTRY_COMPARE(rowCount(*view), 7);
        // The frames are put together by hand, with 0x02 before and 0x03 after each record, and
        // sent in a single call, so that many postings are waiting when the bench reads.
        QByteArray burst;
        for (int p = 1; p <= 300; ++p)
            burst += "\x02PS|RN101|PTC|TA1|P#" + QByteArray::number(p) + "|" + stamp().toLatin1() + "\x03";
        // 11 characters, 20000 times "a" and a closing bar: 20012 in all, well past what a cell
        // shows.
        const QString longRecord = QStringLiteral("ZZ|RN101|MT") + QString(20000, u'a') + u'|';
        burst += '\x02' + longRecord.toLatin1() + '\x03';
        bench.peer.send(burst);
        const QAbstractItemModel &model = *table(*view).model();
        // The answers leave after the burst is read.
        const auto count = [&](const QString &direction, const QString &type) {
            int n = 0;
            for (int r = 0; r < model.rowCount(); ++r)
                n += model.index(r, 2).data() == direction && model.index(r, 3).data() == type;
            return n;
        };
        QTRY_COMPARE(count(QStringLiteral("sent"), QStringLiteral("PA")), 300);
        // The handshake's 7, then 300 postings with 300 answers, then the long record: 608 rows.
        // Since the last answers are in, nothing more is awaited and the count is compared at
        // once.
        QCOMPARE(rowCount(*view), 7 + 600 + 1);
        QCOMPARE(count(QStringLiteral("received"), QStringLiteral("PS")), 300);
        int longRow = -1;
        // Starts behind the handshake's 7 rows. Comparing the whole note also catches a warning
        // that landed on a neighbour: that row would hold two, and the one it belongs to none.
        for (int r = 7; r < model.rowCount(); ++r) {
            const QString type = model.index(r, 3).data().toString();
            if (type == u"ZZ")
                longRow = r;
            else if (type == u"PS")
                QCOMPARE(model.index(r, 5).data().toString(),
                         QStringLiteral("posting-no-guest: no guest is checked in to room 101"));
        }
        QVERIFY(longRow > 0);
        const QString shown = model.index(longRow, 4).data().toString();
        // The cell holds the first CellCharacters of the record and one character more, the
        // ellipsis that marks the cut.
        QCOMPARE(shown.size(), pmsbench::TrafficView::CellCharacters + 1);
        QVERIFY(shown.endsWith(u'\u2026'));
        clickRow(*view, longRow);
        // The record is the fifth tab-separated part, after time, link, direction and type, so its
        // index is 4. The row has to be selected first, as selectedText covers the selection.
        QCOMPARE(view->selectedText().section(u'\t', 4, 4), longRecord);
    }

    // With several links each row names its link, and the link filter
    // keeps one link's rows.
    void trafficFiltersByLink()
    {
        Bench bench;
        const QList<quint16> ports = freePorts(2);
        // Given before the window is opened and Start is pressed, so both links are there by the
        // time their traffic begins.
        bench.form.useLinks({{QStringLiteral("pbx"), QString::number(ports[0]), {}},
                             {QStringLiteral("vm"), QString::number(ports[1]), {}}},
                            QString());
        pmsbench::TrafficView *view = bench.openTraffic();
        QVERIFY(view);
        click(bench.form, names::window::Start);
        // A second peer, as each one holds a single connection and the two links must be up at the
        // same time.
        TestPeer vm;
        QVERIFY(bench.peer.openLink(ports[0]));
        QVERIFY(vm.openLink(ports[1]));
        // Two rows for each link, one received and one sent.
        QTRY_COMPARE(rowCount(*view), 4);
        const QAbstractItemModel &model = *table(*view).model();
        const auto links = [&] {
            QStringList shown;
            for (int r = 0; r < model.rowCount(); ++r)
                shown.append(model.index(r, 1).data().toString() + u' ' + model.index(r, 2).data().toString());
            return shown;
        };
        // Counted and not compared as a list, because the rows of the two links may come in either
        // order. With the filter on one link the order is fixed, and the whole list is compared
        // below.
        QCOMPARE(links().count(QStringLiteral("pbx received")), 1);
        QCOMPARE(links().count(QStringLiteral("vm sent")), 1);
        QComboBox &link = control<QComboBox>(*view, names::traffic::LinkFilter);
        QVERIFY(link.isEnabled());
        QCOMPARE(link.count(), 3); // every link, pbx, vm
        // Chosen by its text, so the test does not depend on the place of vm in the box.
        link.setCurrentIndex(link.findText(QStringLiteral("vm")));
        QCOMPARE(links(), (QStringList{"vm received", "vm sent"}));
    }

    // At this screen's dpi the traffic window's narrow columns show their
    // texts whole, and the links window's buttons their captions.
    void windowsFitTheirTexts()
    {
        Bench bench;
        pmsbench::TrafficView *traffic = bench.openTraffic();
        QVERIFY(traffic);
        QVERIFY(bench.startStandard());
        QVERIFY(twoGuestsPosting(bench));
        QTRY_COMPARE(rowCount(*traffic), 14);
        const QTableView &rows = table(*traffic);
        for (int r = 0; r < rowCount(*traffic); ++r) {
            for (int c = 0; c < 4; ++c) { // time, link, direction, type
                const QString text = rows.model()->index(r, c).data().toString();
                // Measured in the table's own font, with 6 pixels to spare for the cell's margins.
                // The record and note columns are left out, as their texts can be of any length.
                QVERIFY2(rows.columnWidth(c) >= rows.fontMetrics().horizontalAdvance(text) + 6, qPrintable(text));
            }
        }
        QWidget *links = openLinks(bench);
        QVERIFY(links);
        for (const char *button : {names::links::Add, names::links::Change, names::links::Remove}) {
            // The size hint is the width the button asks for with its caption in the current style
            // and font; a narrower button would cut the caption.
            const auto &shown = control<QPushButton>(*links, button);
            QVERIFY2(shown.width() >= shown.sizeHint().width(), button);
        }
    }
    // The window refuses what --link refuses, in its words, and keeps the
    // links as they were; a link changed into a refused one stays as it was.
    void linksRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("change"); // the link pbx, else a link added
        QTest::addColumn<QString>("problem");
        // The reminder of the accepted forms that ends each message. Together with the leading
        // "--link NAME=VALUE:" it gives the same words as the command line, so a change to that
        // text has to be made here as well.
        const QString form = QStringLiteral(" (NAME=PORT[,classic|standard][,ENCODING][,auth=FILE], or NAME=serial:DEVICE[,BAUD][,LINE][,classic|standard][,ENCODING])");
        QTest::newRow("no name") << QString() << QStringLiteral("5012") << false
                                 << "--link =5012: no name before \"=\"" + form;
        QTest::newRow("a name with a blank")
            << QStringLiteral("front desk") << QStringLiteral("5012") << false
            << "--link front desk=5012: a name is letters, digits, \"-\" and \"_\"" + form;
        QTest::newRow("a port out of range") << QStringLiteral("vm") << QStringLiteral("70000") << false
                                             << "--link vm=70000: the port is a number from 1 to 65535" + form;
        // The first part of a value is read as the port whatever it says, so "standard" is refused
        // as a bad number and not accepted as a mode.
        QTest::newRow("no port") << QStringLiteral("vm") << QStringLiteral("standard") << false
                                 << "--link vm=standard: the port is a number from 1 to 65535" + form;
        QTest::newRow("an unknown code page")
            << QStringLiteral("vm") << QStringLiteral("5012,standard,KOI9") << false
            << "--link vm=5012,standard,KOI9: unknown encoding \"KOI9\" (for example ISO-8859-1, UTF-8, CP850, "
               "CP437, CP1252)"
                + form;
        QTest::newRow("more than a link takes")
            << QStringLiteral("vm") << QStringLiteral("5012,standard,UTF-8,fast") << false
            << "--link vm=5012,standard,UTF-8,fast: \"fast\" is more than the link takes" + form;
        QTest::newRow("a name taken") << QStringLiteral("pbx") << QStringLiteral("5012") << false
                                      << "--link pbx=5012: the name pbx is taken by another link" + form;
        // Port 5011 belongs to pbx, which the test adds before it enters the case's own link.
        QTest::newRow("a port taken") << QStringLiteral("vm") << QStringLiteral("5011") << false
                                      << "--link vm=5011: port 5011 is taken by link pbx" + form;
        // Goes through Change with row 0 selected. The name pbx is its own and so is not refused
        // as taken; the port 0 lies below the range.
        QTest::newRow("changed to a port out of range")
            << QStringLiteral("pbx") << QStringLiteral("0,standard") << true
            << "--link pbx=0,standard: the port is a number from 1 to 65535" + form;
    }

    void linksRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, change);
        QFETCH(QString, problem);
        Bench bench;
        QWidget *view = openLinks(bench);
        QVERIFY(view);
        // A link that is accepted comes first, so there is a name and a port to clash with and a
        // row that must survive the refusal.
        enterLink(*view, QStringLiteral("pbx"), QStringLiteral("5011,standard,CP850"), names::links::Add);
        QCOMPARE(linksProblem(*view), QString());
        QCOMPARE(linkRows(*view), QStringList{"pbx=5011,standard,CP850"});
        // Change works on the selected row, so the row is chosen before the new texts are entered.
        if (change)
            control<QTableWidget>(*view, names::links::Table).selectRow(0);
        enterLink(*view, name, value, change ? names::links::Change : names::links::Add);
        QCOMPARE(linksProblem(*view), problem);
        QCOMPARE(linkRows(*view), QStringList{"pbx=5011,standard,CP850"});
        // The port field shows how many links are set up. Still "1 link" means that the refused
        // one was not counted either.
        QCOMPARE(control<QLineEdit>(bench.form, names::window::Port).text(), QStringLiteral("1 link"));
    }

    // Links added, changed and removed in the window are the ones Start
    // starts, each on its port in its mode; the window then only shows them.
    void linksSetUpStart()
    {
        Bench bench;
        // A host that follows every link (the HTTP control's journal) hears of
        // the links set up in the window.
        pmsbench::Journal journal;
        journal.watch(bench.form.links());
        // The signal gives the index of the first new link, and the journal watches from there on,
        // so links it already follows are not watched twice. The journal is the context object,
        // which ends the connection when it is destroyed.
        QObject::connect(&bench.form, &EmulatorForm::linksAdded, &journal,
                         [&](qsizetype first) { journal.watch(bench.form.links(), first); });
        QWidget *view = openLinks(bench);
        QVERIFY(view);
        const QList<quint16> ports = freePorts(3);
        const QString pbx = QString::number(ports[0]);
        const QString old = QString::number(ports[1]);
        // The three links take rows 0, 1 and 2 in the order they are added, which the selections
        // below rely on.
        enterLink(*view, QStringLiteral("pbx"), pbx + QStringLiteral(",classic"), names::links::Add);
        // Entered with a port and no mode: the link is then made as a classic one, as the check of
        // its mode after Start shows.
        enterLink(*view, QStringLiteral("old"), old, names::links::Add);
        enterLink(*view, QStringLiteral("gone"), QString::number(ports[2]), names::links::Add);
        control<QTableWidget>(*view, names::links::Table).selectRow(0);
        // Selecting a row puts its link into the fields, so an operator can edit the value from
        // there.
        QCOMPARE(control<QLineEdit>(*view, names::links::Value).text(), pbx + QStringLiteral(",classic"));
        enterLink(*view, QStringLiteral("pbx"), pbx + QStringLiteral(",standard,CP850"), names::links::Change);
        control<QTableWidget>(*view, names::links::Table).selectRow(2);
        click(*view, names::links::Remove);
        QCOMPARE(linksProblem(*view), QString());
        QCOMPARE(linkRows(*view), (QStringList{"pbx=" + pbx + ",standard,CP850", "old=" + old}));
        QLineEdit &port = control<QLineEdit>(bench.form, names::window::Port);
        QCOMPARE(port.text(), QStringLiteral("2 links"));
        // With links set up the field shows their number, so typing a port there must not be
        // possible.
        QVERIFY(port.isReadOnly());

        click(bench.form, names::window::Start);
        // The state labels are numbered from 1, in the order of the rows in the links window.
        QTRY_COMPARE(control<QLabel>(bench.form, "linkState1").text(), "pbx: listening on " + pbx);
        QCOMPARE(control<QLabel>(bench.form, "linkState2").text(), "old: listening on " + old);
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator (2 links)"));
        QVERIFY(bench.form.links().at(0).control->linkMode() == vantrel::LinkMode::Standard);
        QVERIFY(bench.form.links().at(1).control->linkMode() == vantrel::LinkMode::Classic);
        QVERIFY(bench.peer.openLink(ports[1]));
        QTRY_COMPARE(control<QLabel>(bench.form, "linkState2").text(), QStringLiteral("old: up"));
        // The link did not exist when the journal first began to watch, so an entry for "old" can
        // only have come through linksAdded.
        QVERIFY(std::any_of(journal.entries().begin(), journal.entries().end(),
                            [](const pmsbench::Journal::Entry &e) { return e.link == u"old"; }));
        // After Start the links are fixed: the button is off and the note says why.
        QVERIFY(!control<QPushButton>(*view, names::links::Add).isEnabled());
        QCOMPARE(control<QLabel>(*view, names::links::Note).text(),
                 QStringLiteral("Started with these links; links are set up before the first Start."));
    }

    // A link that cannot listen fails the start; the links are made all
    // the same and stay as they are: a second Start starts the same two.
    void linksStayAfterAFailedStart()
    {
        Bench bench;
        QWidget *view = openLinks(bench);
        QVERIFY(view);
        // Holds a port that the system picked, so that the link given the same port cannot listen
        // on it.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any));
        const QString busy = QString::number(taken.serverPort());
        const QString free = QString::number(freePort());
        enterLink(*view, QStringLiteral("pbx"), busy, names::links::Add);
        enterLink(*view, QStringLiteral("vm"), free, names::links::Add);
        QString said;
        // Set up before the click, because the message box keeps the click from returning until it
        // is closed. The handler keeps the text and accepts the box.
        whenModal([&](QWidget &box) {
            said = static_cast<QMessageBox &>(box).text();
            static_cast<QMessageBox &>(box).accept();
        });
        click(bench.form, names::window::Start);
        // Checked before the text is read, so a box that did not come up or did not close fails
        // here and not in a later step.
        QVERIFY(dialogsSettled());
        QVERIFY2(said.contains(QStringLiteral("pbx: ")), qPrintable(said));
        QCOMPARE(bench.form.links().size(), 2);
        QVERIFY(!control<QPushButton>(*view, names::links::Add).isEnabled());
        // Once the links are made the rows give their settings in full: a value entered as a bare
        // port now reads with ",classic,ISO-8859-1" behind it.
        QCOMPARE(linkRows(*view),
                 (QStringList{"pbx=" + busy + ",classic,ISO-8859-1", "vm=" + free + ",classic,ISO-8859-1"}));
        // Frees the port, so the second Start can succeed. There must still be two links
        // afterwards, not four.
        taken.close();
        click(bench.form, names::window::Start);
        QTRY_COMPARE(control<QLabel>(bench.form, "linkState1").text(), "pbx: listening on " + busy);
        QCOMPARE(bench.form.links().size(), 2);
    }

    // The hotel file of --hotel belongs to the port field's link: the
    // window sets up no links beside it, and says why.
    void linksRefusedBesideAHotelFile()
    {
        // Declared before the bench, so the folder is removed after the form that was given a file
        // in it is gone.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Bench bench;
        pmsbench::LinkSetup setup;
        setup.mode = vantrel::LinkMode::Standard;
        setup.hotelFile = folder.filePath(QStringLiteral("hotel.db"));
        bench.form.useLinkSetup(setup);
        QWidget *view = openLinks(bench);
        QVERIFY(view);
        enterLink(*view, QStringLiteral("pbx"), QStringLiteral("5011"), names::links::Add);
        QCOMPARE(linksProblem(*view),
                 "--hotel " + setup.hotelFile
                     + " keeps the hotel of the port field's link: to hold several links with "
                       "it, give them with --link on the command line");
        QCOMPARE(linkRows(*view), QStringList());
        // The refused link leaves the port field as it was, with a port in it and not a number of
        // links.
        QCOMPARE(control<QLineEdit>(bench.form, names::window::Port).text(), QStringLiteral("5010"));
    }

    // The hotel's window, opened before the links were set up, shows the
    // hotel of the standard link they hold once Start has made them.
    void linksSetUpReachTheHotelWindow()
    {
        Bench bench;
        bench.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bench.form));
        QTest::keyClick(&bench.form.log(), Qt::Key_H, Qt::ControlModifier);
        QWidget *view = openLinks(bench);
        QVERIFY(view);
        // The classic link comes first on purpose of the check: the hotel window has to find the
        // standard link in second place and not simply take the first.
        const QList<quint16> ports = freePorts(2);
        enterLink(*view, QStringLiteral("old"), QString::number(ports[0]) + QStringLiteral(",classic"),
                  names::links::Add);
        enterLink(*view, QStringLiteral("pbx"), QString::number(ports[1]) + QStringLiteral(",standard"),
                  names::links::Add);
        click(bench.form, names::window::Start);
        // The handshake is done by hand, since startStandard() would set up the port field's link
        // instead of those from the window. GI is all that this test needs declared.
        QVERIFY(bench.peer.connectTo(ports[1]));
        QVERIFY(bench.peer.waitForFrames(1));
        for (const char *record : {"LD|IFPBX|V#1|", "LR|RIGI|FLRNGNGLGSG#|", "LA|"})
            bench.peer.sendRecord(QLatin1StringView(record) + stamp());
        // Waits until the declarations have been taken in. The label shows the name from the IF
        // field of LD, and the check-in comes after that.
        QTRY_COMPARE(control<QLabel>(bench.form, "linkState2").text(), QStringLiteral("pbx: up with PBX"));
        bench.form.runCommandLine(QStringLiteral("checkin 101 Quendal EA"));
        auto *hotel = bench.form.findChild<QWidget *>(QLatin1String(names::extra::HotelView));
        QVERIFY(hotel);
        QVERIFY(hotel->isVisible());
        QCOMPARE(hotel->windowTitle(), QStringLiteral("Corvane PMS Simulator (2 links): hotel"));
        auto &guests = control<QTableView>(*hotel, names::extra::HotelGuests);
        // The guest list is filled after the command, so wait for its one row before reading the
        // name from column 1.
        QTRY_COMPARE(guests.model()->rowCount(), 1);
        QCOMPARE(guests.model()->index(0, 1).data().toString(), QStringLiteral("Quendal"));
    }
    // Links removed again leave the form as it was: the port field's link,
    // on the port typed there.
    void linksRemovedLeaveTheForm()
    {
        Bench bench;
        QLineEdit &port = control<QLineEdit>(bench.form, names::window::Port);
        // Kept in the bench and typed into the form, so the later steps can show that this very
        // port survived the links being added and removed.
        bench.port = freePort();
        port.setText(QString::number(bench.port));
        QWidget *view = openLinks(bench);
        QVERIFY(view);
        enterLink(*view, QStringLiteral("pbx"), QStringLiteral("5011"), names::links::Add);
        QCOMPARE(port.text(), QStringLiteral("1 link"));
        control<QTableWidget>(*view, names::links::Table).selectRow(0);
        click(*view, names::links::Remove);
        QCOMPARE(linkRows(*view), QStringList());
        QCOMPARE(port.text(), QString::number(bench.port));
        // Without links the field belongs to the operator again, and Start uses the port in it.
        QVERIFY(!port.isReadOnly());
        click(bench.form, names::window::Start);
        QVERIFY(bench.peer.openLink(bench.port));
        QTRY_VERIFY(bench.form.log().text().endsWith(Succeeded));
        // With the one link of the port field the title gives its name and state, where links set
        // up in the window show their number.
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Corvane PMS Simulator - pms: up"));
    }
};

// Supplies main() with an application object for the widgets. The class with Q_OBJECT stands in
// this source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestLinkWindows)
#include "tst_linkwindows.moc"
