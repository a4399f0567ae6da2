#include "widgets.h"
#include "window/activitylog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

// The log's own rules: lines end CR LF, the caret follows the newest line
// (or stays, for the end-of-communication line), the operator's typing stays
// where it was typed, and lines written in one burst are all there at once.
class TestActivityLog : public QObject
{
    Q_OBJECT

private:
    static void putCaret(ActivityLog &log, int anchor, int position)
    {
        QTextCursor caret = log.textCursor();
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        log.setTextCursor(caret);
    }

    static int endPosition(const ActivityLog &log) { return log.document()->characterCount() - 1; }

    // Opens the log's menu from the keyboard and picks the entry; false when
    // the menu or the entry was not there.
    static bool chooseFromMenu(ActivityLog &log, const QString &entry)
    {
        bool chosen = false;
        withContextMenu(log, [&](QMenu &menu) {
            for (QAction *action : menu.actions()) {
                if (action->text() == entry) {
                    menu.setActiveAction(action);
                    QTest::keyClick(&menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            }
            menu.close();
        });
        return chosen;
    }

private slots:
    void cleanup() { QVERIFY2(dialogsSettled(), "a dialog never came or stayed open"); }

    // Lines share the text box's paragraphs; its text shows each of them
    // ended by CR LF, wherever a paragraph ends.
    void linesEndWithCrLf_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("four lines, one empty") << QStringList{"first", "", "third", "fourth"};
        QStringList many;
        for (int i = 0; i < 2000; ++i)
            many << QStringLiteral("New Roomstatus at room %1 Status %2").arg(100 + i).arg(1 + i % 6);
        QTest::newRow("2,000 lines, many paragraphs") << many;
        QTest::newRow("a line longer than a paragraph")
            << QStringList{"short", QString(5000, u'x'), "after", QString(1999, u'y'), "z"};
    }

    void linesEndWithCrLf()
    {
        QFETCH(QStringList, lines);
        ActivityLog log;
        QString expected;
        // Half in one burst, then the other half after the event loop has run.
        for (int i = 0; i < lines.size(); ++i) {
            if (i == lines.size() / 2) {
                QCOMPARE(log.text(), expected);
                QCoreApplication::processEvents();
            }
            log.writeLine(lines[i]);
            expected += lines[i] + QStringLiteral("\r\n");
        }
        QCOMPARE(log.text(), expected);
        QCoreApplication::processEvents();
        QCOMPARE(log.text(), expected);
        QCOMPARE(log.textCursor().position(), endPosition(log));
    }

    // The scroll bar spans every line, also of paragraphs the text box has
    // not laid out, however the lines came.
    void scrollBarSpansEveryLine_data()
    {
        QTest::addColumn<int>("burst"); // lines before the event loop runs
        QTest::newRow("one at a time") << 1;
        QTest::newRow("in bursts") << 64;
        QTest::newRow("all at once") << 3000;
    }

    void scrollBarSpansEveryLine()
    {
        QFETCH(int, burst);
        ActivityLog log;
        log.resize(1200, 300);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < 3000; ++i) {
            log.writeLine(i % 3 ? QStringLiteral("New Roomstatus at room %1 Status 2").arg(i)
                                : QStringLiteral("Wake Up Request from Room %1 at 2024/03/15 06:30:00").arg(i));
            if (i % burst == burst - 1)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // Every line, and the empty one after the last line end.
        QCOMPARE(log.document()->lineCount(), 3001);
        QCOMPARE(log.text().count(QStringLiteral("\r\n")), 3000);
    }

    void writeLinePutsCaretAfterLastCharacter_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::newRow("caret at the end") << 10 << 10;
        QTest::newRow("caret at the start") << 0 << 0;
        QTest::newRow("caret in a line") << 3 << 3;
        QTest::newRow("selection") << 2 << 7;
    }

    void writeLinePutsCaretAfterLastCharacter()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        ActivityLog log;
        log.writeLine(QStringLiteral("one"));
        log.writeLine(QStringLiteral("two"));
        log.writeLine(QStringLiteral("three"));
        QCOMPARE(endPosition(log), 14);
        putCaret(log, anchor, position);
        log.writeLine(QStringLiteral("four"));
        QCOMPARE(log.textCursor().position(), endPosition(log));
        QVERIFY(!log.textCursor().hasSelection());
    }

    void writeLineScrollsToTheNewestLine()
    {
        ActivityLog log;
        log.resize(300, 120);
        log.show();
        for (int i = 0; i < 200; ++i)
            log.writeLine(QStringLiteral("line %1").arg(i));
        QCoreApplication::processEvents();
        QScrollBar *bar = log.verticalScrollBar();
        QVERIFY(bar->value() > 0);
        QVERIFY(log.viewport()->rect().contains(log.cursorRect()));

        // The operator scrolls up; the next line brings the caret back into view.
        bar->setValue(0);
        QVERIFY(!log.viewport()->rect().contains(log.cursorRect()));
        log.writeLine(QStringLiteral("newest"));
        QCoreApplication::processEvents();
        QVERIFY(log.viewport()->rect().contains(log.cursorRect()));

        // The operator puts the caret at the top; the next lines take it to the end, in view.
        putCaret(log, 0, 0);
        QCoreApplication::processEvents();
        for (int i = 0; i < 20; ++i)
            log.writeLine(QStringLiteral("more %1").arg(i));
        QCoreApplication::processEvents();
        QCOMPARE(log.textCursor().position(), endPosition(log));
        QVERIFY(log.viewport()->rect().contains(log.cursorRect()));
    }

    void writeLineKeepingCaretLeavesCaretAlone_data() { writeLinePutsCaretAfterLastCharacter_data(); }

    void writeLineKeepingCaretLeavesCaretAlone()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        ActivityLog log;
        log.writeLine(QStringLiteral("Please"));
        log.writeLine(QStringLiteral("wait"));
        putCaret(log, anchor, position);
        log.writeLineKeepingCaret(QStringLiteral("End of communication"));
        QCOMPARE(log.text(), QStringLiteral("Please\r\nwait\r\nEnd of communication\r\n"));
        QCOMPARE(log.textCursor().anchor(), anchor);
        QCOMPARE(log.textCursor().position(), position);
        QCoreApplication::processEvents();
        QCOMPARE(log.textCursor().position(), position);
    }

    // Older paragraphs are joined behind the newest lines; the caret and the
    // selection stay on the characters they were on, also at a paragraph end.
    void joiningParagraphsMovesNoCaret_data()
    {
        QTest::addColumn<int>("anchorShift"); // from the end of the third paragraph
        QTest::addColumn<int>("positionShift");
        QTest::newRow("caret at a paragraph end") << 0 << 0;
        QTest::newRow("caret after a paragraph end") << 1 << 1;
        QTest::newRow("selection over a paragraph end") << -5 << 5;
    }

    void joiningParagraphsMovesNoCaret()
    {
        QFETCH(int, anchorShift);
        QFETCH(int, positionShift);
        ActivityLog log;
        for (int i = 0; i < 100; ++i)
            log.writeLine(QStringLiteral("Wake Up Request from Room %1 at 2024/03/15 06:30:00").arg(i));
        QCoreApplication::processEvents();
        const QTextBlock third = log.document()->begin().next().next();
        QVERIFY(third.isValid() && third.next().isValid());
        const int paragraphEnd = third.position() + third.length() - 1;
        putCaret(log, paragraphEnd + anchorShift, paragraphEnd + positionShift);
        const QString before = log.text();
        for (int i = 0; i < 300; ++i)
            log.writeLineKeepingCaret(QStringLiteral("New Roomstatus at room %1 Status 3").arg(i));
        QCoreApplication::processEvents();
        QCOMPARE(log.document()->characterAt(paragraphEnd), QChar(QChar::LineSeparator)); // joined
        QCOMPARE(log.textCursor().anchor(), paragraphEnd + anchorShift);
        QCOMPARE(log.textCursor().position(), paragraphEnd + positionShift);
        QVERIFY(log.text().startsWith(before));
    }

    void typingStaysWhereItWasTyped_data()
    {
        QTest::addColumn<bool>("eventLoopBetween");
        QTest::newRow("between bursts") << true;
        QTest::newRow("inside a burst") << false;
    }

    void typingStaysWhereItWasTyped()
    {
        QFETCH(bool, eventLoopBetween);
        ActivityLog log;
        log.show();
        log.writeLine(QStringLiteral("one"));
        if (eventLoopBetween)
            QCoreApplication::processEvents();
        QTest::keyClicks(&log, QStringLiteral("typed"));
        log.writeLine(QStringLiteral("two"));
        QTest::keyClick(&log, Qt::Key_Return);
        log.writeLine(QStringLiteral("three"));
        QCOMPARE(log.text(), QStringLiteral("one\r\ntypedtwo\r\n\r\nthree\r\n"));

        // Typing into an earlier line stays there too.
        putCaret(log, 0, 0);
        QTest::keyClicks(&log, QStringLiteral(">"));
        log.writeLine(QStringLiteral("four"));
        QCOMPARE(log.text(), QStringLiteral(">one\r\ntypedtwo\r\n\r\nthree\r\nfour\r\n"));
    }

    // The operator's slip is taken back with Ctrl+Z and made again with
    // Ctrl+Shift+Z, and a line the bench wrote after it stays; lines the
    // bench wrote are no steps to take back.
    void operatorEditsAreUndone_data()
    {
        QTest::addColumn<int>("lines"); // written before the edit
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("edited"); // the log after it, and a line written
        QString many;
        for (int i = 1; i <= 300; ++i)
            many += QStringLiteral("New Roomstatus at room %1 Status 2\r\n").arg(i);
        QTest::newRow("typing") << 2 << "type"
                                << "line 1\r\nline 2\r\nnote: checkline 3\r\n";
        QTest::newRow("Select All and a key") << 2 << "select all"
                                              << "xline 3\r\n";
        QTest::newRow("Select All and a key, many paragraphs") << 300 << "select all"
                                                               << "xline 301\r\n";
        QTest::newRow("Backspace") << 2 << "backspace"
                                   << "line 1\r\nline 2line 3\r\n";
        QTest::newRow("Select All and Delete") << 2 << "select all, delete"
                                               << "line 3\r\n";
        QTest::newRow("no edit") << 2 << "none"
                                 << "line 1\r\nline 2\r\nline 3\r\n";
        QTest::newRow("typing inside a burst") << 2 << "type in burst"
                                               << "line 1\r\nline 2\r\nnote: checkline 3\r\n";
        QTest::newRow("Select All and a key inside a burst") << 2 << "select all in burst"
                                                             << "xline 3\r\n";
    }

    void operatorEditsAreUndone()
    {
        QFETCH(int, lines);
        QFETCH(QString, edit);
        QFETCH(QString, edited);
        ActivityLog log;
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QString before;
        for (int i = 1; i <= lines; ++i) {
            const QString line = lines > 2 ? QStringLiteral("New Roomstatus at room %1 Status 2").arg(i)
                                           : QStringLiteral("line %1").arg(i);
            log.writeLine(line);
            before += line + QStringLiteral("\r\n");
            if (i % 64 == 0)
                QCoreApplication::processEvents();
        }
        // Inside a burst the lines' edit block is still open as the operator types.
        if (!edit.endsWith(QLatin1String(" in burst")))
            QCoreApplication::processEvents();
        edit.remove(QLatin1String(" in burst"));
        if (edit == "type") {
            QTest::keyClicks(&log, QStringLiteral("note: check"));
        } else if (edit.startsWith("select all")) {
            QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
            if (edit.endsWith("delete"))
                QTest::keyClick(&log, Qt::Key_Delete);
            else
                QTest::keyClick(&log, Qt::Key_X);
        } else if (edit == "backspace") {
            QTest::keyClick(&log, Qt::Key_Backspace);
        }
        const QString written = lines > 2 ? QStringLiteral("line %1").arg(lines + 1) : QStringLiteral("line 3");
        log.writeLine(written);
        QCoreApplication::processEvents();
        if (lines > 2)
            edited.replace(QStringLiteral("line 301"), written);
        QCOMPARE(log.text(), edited);

        QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(log.text(), before + written + QStringLiteral("\r\n"));
        // Nothing more to take back: the lines written stay.
        QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(log.text(), before + written + QStringLiteral("\r\n"));

        QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(log.text(), edited);
        // And back again, with a line written between.
        log.writeLine(QStringLiteral("later"));
        QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(log.text(), before + written + QStringLiteral("\r\nlater\r\n"));
    }

    // The menu's Undo and Redo are the same history's.
    void undoFromTheMenu()
    {
        ActivityLog log;
        log.show();
        log.writeLine(QStringLiteral("line 1"));
        QCoreApplication::processEvents();
        QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&log, Qt::Key_X);
        const auto choose = [&log](const char *name) {
            bool chosen = false;
            withContextMenu(log, [&](QMenu &menu) {
                QAction *action = menu.findChild<QAction *>(QLatin1String(name));
                if (action && action->isEnabled()) {
                    menu.setActiveAction(action);
                    QTest::keyClick(&menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
                menu.close();
            });
            return chosen;
        };
        QVERIFY(!choose("edit-redo"));
        QVERIFY(choose("edit-undo"));
        QCOMPARE(log.text(), QStringLiteral("line 1\r\n"));
        QVERIFY(!choose("edit-undo"));
        QVERIFY(choose("edit-redo"));
        QCOMPARE(log.text(), QStringLiteral("x"));
    }

    void clearEmptiesTheLog_data() { typingStaysWhereItWasTyped_data(); }

    void clearEmptiesTheLog()
    {
        QFETCH(bool, eventLoopBetween);
        ActivityLog log;
        log.resize(300, 120);
        log.show();
        for (int i = 0; i < 50; ++i)
            log.writeLine(QStringLiteral("line %1").arg(i));
        if (eventLoopBetween)
            QCoreApplication::processEvents();
        log.clear();
        QCOMPARE(log.text(), QString());
        log.writeLine(QStringLiteral("next"));
        QCoreApplication::processEvents();
        QCOMPARE(log.text(), QStringLiteral("next\r\n"));
        QCOMPARE(log.textCursor().position(), endPosition(log));

        // Later bursts still reach the screen.
        for (int i = 0; i < 200; ++i)
            log.writeLine(QStringLiteral("again %1").arg(i));
        QCoreApplication::processEvents();
        QVERIFY(log.verticalScrollBar()->value() > 0);
        QVERIFY(log.viewport()->rect().contains(log.cursorRect()));
        // The log only grows between clears: nothing may keep a copy of it.
        QVERIFY(!log.document()->isUndoRedoEnabled());
    }

    // A triple click selects the line under the mouse with its line end, as
    // in a text box with a paragraph for every line.
    void tripleClickSelectsOneLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::newRow("the first line") << 0;
        QTest::newRow("a line in the first paragraph") << 7;
        QTest::newRow("a line further down") << 120;
        QTest::newRow("the last line") << 149;
    }

    void tripleClickSelectsOneLine()
    {
        QFETCH(int, line);
        ActivityLog log;
        log.resize(400, 200);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        int position = 0;
        for (int i = 0; i < 150; ++i) {
            const QString text = QStringLiteral("line %1 of the log").arg(i);
            if (i == line)
                position = endPosition(log);
            log.writeLine(text);
        }
        QCoreApplication::processEvents();
        putCaret(log, position, position);
        log.ensureCursorVisible();
        QCoreApplication::processEvents();
        const QPoint at = log.cursorRect().center() + QPoint(20, 0);
        const int scrolled = log.verticalScrollBar()->value();
        QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(log.textCursor().selection().toPlainText(), QStringLiteral("line %1 of the log\n").arg(line));
        // The line stays where it was clicked.
        QCOMPARE(log.verticalScrollBar()->value(), scrolled);
    }

    // "Save Log..." in the log's menu writes the log as it stands, typing
    // included, every line ended by CR LF, in UTF-8. A file that cannot be
    // written is named in a message, and the log stays as it was.
    void saveLogWritesTheLogAsItStands_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("typed"); // at the end, after the lines
        QTest::addColumn<QString>("file"); // in a fresh folder, or absolute
        QTest::addColumn<QByteArray>("saved"); // what the file holds
        QTest::addColumn<bool>("refused");
        QTest::newRow("lines and a note") << QStringList{"first", "", "third"} << "note"
                                          << "log.txt" << QByteArray("first\r\n\r\nthird\r\nnote") << false;
        QTest::newRow("empty log") << QStringList{} << ""
                                   << "empty.log" << QByteArray() << false;
        QStringList many;
        QByteArray manySaved;
        for (int i = 0; i < 300; ++i) {
            many << QStringLiteral("Wake Up Request from Room %1 at 2024/03/15 06:30:00").arg(100 + i);
            manySaved += many.last().toLatin1() + "\r\n";
        }
        QTest::newRow("many paragraphs") << many << ""
                                         << "many.log" << manySaved << false;
        QTest::newRow("beyond Latin-1") << QStringList{QStringLiteral("Zimmer 101 Gr\u00f6\u00dfe"),
                                                       QStringLiteral("\u5ba2\u5ba4")}
                                        << ""
                                        << "utf8.log"
                                        << QByteArray("Zimmer 101 Gr\xc3\xb6\xc3\x9f"
                                                      "e\r\n\xe5\xae\xa2\xe5\xae\xa4\r\n")
                                        << false;
        QTest::newRow("a place nobody may write") << QStringList{"kept"} << ""
                                                  << "/proc/pmsbench-activity.log" << QByteArray() << true;
    }

    void saveLogWritesTheLogAsItStands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QByteArray, saved);
        QFETCH(bool, refused);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = QDir::isAbsolutePath(file) ? file : folder.filePath(file);
        ActivityLog log;
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (const QString &line : lines)
            log.writeLine(line);
        QCoreApplication::processEvents();
        QTest::keyClicks(&log, typed);
        const QString before = log.text();

        bool fileDialog = false;
        QString message;
        whenModal([&](QWidget &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files) {
                dialog.close();
                return;
            }
            fileDialog = files->acceptMode() == QFileDialog::AcceptSave;
            if (refused)
                whenModal([&](QWidget &box) {
                    message = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
                    box.close();
                });
            // Typed into the name field, as an operator would.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(path);
            static_cast<QDialog *>(files)->accept(); // public there, and virtual
        });
        QVERIFY(chooseFromMenu(log, QStringLiteral("Save Log...")));
        QVERIFY(dialogsSettled());
        QVERIFY(fileDialog);
        QCOMPARE(log.text(), before);
        if (refused) {
            QVERIFY2(message.contains(path), qPrintable(message));
            QVERIFY(!QFile::exists(path));
            return;
        }
        QCOMPARE(message, QString());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), saved);
    }

    // A keyboard user leaves the log with Tab and Shift+Tab, as any multi-line text box.
    void tabMovesTheFocus_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Tab") << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void tabMovesTheFocus()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *log = new ActivityLog(&window);
        auto *after = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *widget :
             {static_cast<QWidget *>(before), static_cast<QWidget *>(log), static_cast<QWidget *>(after)})
            layout->addWidget(widget);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        log->writeLine(QStringLiteral("line"));
        log->setFocus();
        QVERIFY(log->hasFocus());
        QTest::keyClick(log, Qt::Key_Tab, modifiers);
        QCOMPARE(QApplication::focusWidget(), modifiers == Qt::NoModifier ? static_cast<QWidget *>(after) : before);
        QCOMPARE(log->text(), QStringLiteral("line\r\n"));
    }
};

QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
