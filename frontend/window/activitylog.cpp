#include "window/activitylog.h"

#include <QTimer>

ActivityLog::ActivityLog(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The log only grows: an undo history would keep a second copy of it.
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the log, as in any multi-line text box of a form.
    setTabChangesFocus(true);
}

void ActivityLog::writeLine(const QString &line)
{
    const QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();
    insertAtEnd(line);
    // A caret at the end moves along with the insertion by itself.
    if (!caretAtEnd) {
        QTextCursor end = textCursor();
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
    m_scrollPending = true;
}

void ActivityLog::writeLineKeepingCaret(const QString &line)
{
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    insertAtEnd(line);
    if (textCursor().position() == position && textCursor().anchor() == anchor)
        return;
    // A caret at the end moves along with text inserted there: put it back.
    QTextCursor caret = textCursor();
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(caret);
}

QString ActivityLog::text() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

// The lines of one burst go into one edit block, held open until the event
// loop runs: the document holds every line at once, but the layout and the
// repaint follow once for the whole burst.
void ActivityLog::insertAtEnd(const QString &line)
{
    if (!m_burstOpen) {
        m_burstOpen = true;
        m_burst = QTextCursor(document());
        m_burst.beginEditBlock();
        QTimer::singleShot(0, this, &ActivityLog::endBurst);
    }
    m_burst.movePosition(QTextCursor::End);
    m_burst.insertText(line);
    m_burst.insertBlock();
}

void ActivityLog::endBurst()
{
    m_burstOpen = false;
    m_burst.endEditBlock();
    if (m_scrollPending) {
        m_scrollPending = false;
        ensureCursorVisible();
    }
}
