#include "window/activitylog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <cstdlib>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// New lines go into small paragraphs: the text box lays out a whole paragraph
// whenever a line is added to it or a part of it is shown, and the newest
// lines are the ones shown. A paragraph ends with the first line that takes
// it to this many characters.
constexpr int NewParagraphCharacters = 500;
// Behind the newest few paragraphs, which fill the log's height and more,
// each paragraph is joined to the one before it, up to this many characters:
// the text box keeps a layout for every paragraph it has shown, and a layout
// costs more than the text of a few lines.
constexpr int NewParagraphs = 8;
constexpr int OldParagraphCharacters = 4000;

const QString lineSeparator(QChar::LineSeparator);
const QString crLf = QStringLiteral("\r\n");

// The allocator keeps what the program has freed for later use; after the
// log has been cleared that is most of the program's memory, so it goes back
// to the system.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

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
        end.setPosition(document()->characterCount() - 1);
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
    text.replace(QChar::ParagraphSeparator, crLf);
    text.replace(QChar::LineSeparator, crLf);
    return text;
}

void ActivityLog::writeTo(QIODevice &file) const
{
    // A paragraph at a time, so that a long log is never copied whole.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        text.replace(QChar::LineSeparator, crLf);
        if (block.next().isValid())
            text += crLf;
        file.write(text.toUtf8());
    }
}

bool ActivityLog::saveTo(const QString &path, QString *errorString) const
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        writeTo(file);
        if (file.commit())
            return true;
    }
    *errorString = tr("The log could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

void ActivityLog::clear()
{
    QPlainTextEdit::clear();
    releaseFreedMemory();
}

void ActivityLog::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    m_doubleClickAt = event->position().toPoint();
    m_tripleClickUntil.setRemainingTime(QApplication::doubleClickInterval());
}

// The text box selects the paragraph on a triple click; in the log that is
// the line, from one line end to the next.
void ActivityLog::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const bool tripleClick = event->button() == Qt::LeftButton && !m_tripleClickUntil.hasExpired()
        && (at - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    // Taken before the text box selects the paragraph and scrolls to its end.
    const QTextCursor under = cursorForPosition(at);
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPlainTextEdit::mousePressEvent(event);
    if (!tripleClick)
        return;
    m_tripleClickUntil.setRemainingTime(0);
    const QTextBlock block = under.block();
    const QString text = block.text();
    const int inBlock = under.positionInBlock();
    const int start = inBlock == 0 ? 0 : int(text.lastIndexOf(QChar::LineSeparator, inBlock - 1)) + 1;
    const qsizetype separator = text.indexOf(QChar::LineSeparator, inBlock);
    // The line with its line end, as the text box selects a paragraph.
    const int end = separator < 0 ? block.length() - (block.next().isValid() ? 0 : 1) : int(separator) + 1;
    QTextCursor line = textCursor();
    line.setPosition(block.position() + start);
    line.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    setTextCursor(line);
    horizontalScrollBar()->setValue(scrolled.x());
    verticalScrollBar()->setValue(scrolled.y());
}

void ActivityLog::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->addSeparator();
    const QAction *save = menu->addAction(tr("Save Log..."));
    menu->addActions(m_menuActions);
    // The menu is gone before the file dialog comes.
    if (menu->exec(event->globalPos()) == save)
        saveLog();
}

void ActivityLog::addMenuAction(QAction *action)
{
    m_menuActions.append(action);
}

void ActivityLog::saveLog()
{
    const QString suggested = QStringLiteral("pmsbench-%1.log").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString path
        = QFileDialog::getSaveFileName(this, tr("Save Log"), suggested, tr("Log files (*.log *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("Save Log"), error);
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
    // Placed by its position: moving a cursor to the end would lay out the
    // paragraph there, and keep that layout for good.
    m_burst.setPosition(document()->characterCount() - 1);
    QTextBlock paragraph = m_burst.block();
    const bool endsParagraph = paragraph.length() + line.size() >= NewParagraphCharacters;
    m_burst.insertText(line);
    if (!endsParagraph) {
        m_burst.insertText(lineSeparator);
        // The text box counts a paragraph it has not laid out as one line;
        // the scroll bar spans every line.
        paragraph.setLineCount(paragraph.lineCount() + 1);
    }
    // The text box lays out a changed paragraph when the burst ends; until
    // then a caret placed in it would be measured by its old lines.
    paragraph.clearLayout();
    if (endsParagraph) {
        m_burst.insertBlock();
        joinOldParagraphs();
    }
}

void ActivityLog::joinOldParagraphs()
{
    QTextBlock newer = document()->lastBlock();
    for (int i = 0; i < NewParagraphs && newer.isValid(); ++i)
        newer = newer.previous();
    const QTextBlock older = newer.isValid() ? newer.previous() : QTextBlock();
    if (!older.isValid() || older.length() + newer.length() > OldParagraphCharacters)
        return;
    const int lines = older.lineCount() + newer.lineCount();
    // The paragraph end becomes a line end: the same place, one character,
    // so that every position in the log stays what it was (the writers put
    // the caret where it belongs afterwards).
    QTextCursor join(document());
    join.setPosition(newer.position() - 1);
    join.deleteChar();
    join.insertText(lineSeparator);
    // The joined paragraph is the older one, or the newer one when the older
    // was empty.
    QTextBlock joined = join.block();
    joined.clearLayout();
    joined.setLineCount(lines);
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
