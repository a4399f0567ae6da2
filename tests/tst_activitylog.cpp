#include "window/activitylog.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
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

private slots:
    void linesEndWithCrLf()
    {
        ActivityLog log;
        log.writeLine(QStringLiteral("first"));
        log.writeLine(QString());
        log.writeLine(QStringLiteral("third"));
        QCOMPARE(log.text(), QStringLiteral("first\r\n\r\nthird\r\n"));
        QCoreApplication::processEvents();
        log.writeLine(QStringLiteral("fourth"));
        QCOMPARE(log.text(), QStringLiteral("first\r\n\r\nthird\r\nfourth\r\n"));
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
