#pragma once

#include <QPlainTextEdit>

// The activity log: an ordinary editable text box into which the program
// writes one line per step and per report of the peer. Lines go in at the end
// through a cursor, so a line costs the same however long the log has grown;
// the scroll to the newest line is done once per burst, when the event loop
// next runs.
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

private:
    void insertAtEnd(const QString &line);
    void endBurst();

    QTextCursor m_burst;
    bool m_burstOpen = false;
    bool m_scrollPending = false; // the caret is to be scrolled into view when the burst ends
};
