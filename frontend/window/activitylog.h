#pragma once

#include <QDeadlineTimer>
#include <QPlainTextEdit>

#include <vector>

class QAction;
class QIODevice;

// The activity log: an ordinary editable text box into which the program
// writes one line per step and per report of the peer. Lines go in at the end
// through a cursor, so a line costs the same however long the log has grown;
// the scroll to the newest line is done once per burst, when the event loop
// next runs.
//
// The log is never trimmed, so what a line costs in memory decides how long a
// day of testing it can hold. A paragraph of the text box, with the layout it
// keeps once shown, costs several times the text of a line, so written lines
// share paragraphs, each line ended by a line separator: small ones at the
// end, where lines arrive and are shown, larger ones behind them. The
// operator sees lines as in any text box, and a triple click still selects
// one line; the log's text, its copy and its saving end every line with a
// line end.
//
// The operator's own edits can be undone and redone (Ctrl+Z, Ctrl+Shift+Z),
// the lines the bench writes cannot: they are no steps of the history and
// cost it nothing. The text box's own history would hold every line written,
// so the log keeps its own, of what each of the operator's edits replaced.
class ActivityLog : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ActivityLog(QWidget *parent = nullptr);

    // Adds the line and a line end after whatever the log holds, the
    // operator's typing included, then puts the caret after the last
    // character and scrolls there.
    void writeLine(const QString &line);
    // The same, but the caret stays where it was and nothing scrolls.
    void writeLineKeepingCaret(const QString &line);

    // The log as the operator sees it, each line ended by CR LF.
    QString text() const;

    // Empties the log, as "Clear Log" does, and gives the memory it held
    // back to the system.
    void clear();

    // Puts the window's action into the log's menu, after "Save Log...".
    // The log does not own it; its shortcut is the window's to give.
    void addMenuAction(QAction *action);

    // Takes back the operator's last edit, or makes it again; the lines the
    // bench wrote meanwhile stay.
    void undoEdit();
    void redoEdit();

protected:
    // The text box's own menu, "Save Log..." and the window's actions.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // The ways the operator edits the log, each kept as a step of its history.
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;

private:
    // One edit of the operator's: at position, `removed` became `added`.
    struct Edit
    {
        int position;
        QString removed;
        QString added;
    };
    // Runs what the operator does and keeps what it changed between from and
    // to and in the paragraphs around them, which is where it can change the
    // log.
    template <class Action>
    void asOperator(Action &&action, int from, int to);
    template <class Action>
    void asOperator(Action &&action);
    void keepEdit(Edit edit);
    // Replaces `length` characters at position with text, outside the history.
    void replace(int position, int length, const QString &text);
    void forgetEdits();
    void insertAtEnd(const QString &line);
    // Joins the paragraph behind the newest ones to the one before it.
    void joinOldParagraphs();
    void endBurst();
    // Asks where to save the log, saves it there and says so when it cannot.
    void saveLog();
    // Writes the log as it stands, each line ended by CR LF, in UTF-8.
    // False, with the reason in errorString, when it cannot.
    bool saveTo(const QString &path, QString *errorString) const;
    void writeTo(QIODevice &file) const;

    std::vector<Edit> m_edits; // to undo, the last one last
    std::vector<Edit> m_undone; // to redo
    bool m_watching = false; // an operator's action runs
    bool m_cleared = false; // the log was cleared during it
    int m_writtenDuring = 0; // characters the bench wrote during it
    QList<QAction *> m_menuActions;
    QTextCursor m_burst;
    bool m_burstOpen = false;
    bool m_scrollPending = false; // the caret is to be scrolled into view when the burst ends
    // Where and until when a press makes a triple click.
    QPoint m_doubleClickAt;
    QDeadlineTimer m_tripleClickUntil{0};
};
