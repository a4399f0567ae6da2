#include "window/activitylog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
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

// The operator's steps kept for undo: far more than a person takes back.
constexpr std::size_t MostEdits = 1000;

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

// Keys that only move the caret or the selection, or copy: nothing to keep.
bool changesNothing(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return true;
    default:
        return false;
    }
}

bool isRedo(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Redo)
        || (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier));
}

QString textBetween(QTextDocument *document, int from, int to)
{
    QTextCursor range(document);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    return range.selectedText();
}

} // namespace

ActivityLog::ActivityLog(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The text box's history would hold every line written: the log keeps
    // the operator's edits itself.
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
    forgetEdits();
    m_cleared = m_watching;
    QPlainTextEdit::clear();
    releaseFreedMemory();
}

template <class Action>
void ActivityLog::asOperator(Action &&action)
{
    const QTextCursor caret = textCursor();
    asOperator(std::forward<Action>(action), caret.selectionStart(), caret.selectionEnd());
}

template <class Action>
void ActivityLog::asOperator(Action &&action, int from, int to)
{
    if (m_watching) {
        action();
        return;
    }
    // A key deletes at most to a line's end or across one paragraph's end:
    // the paragraphs before and after those touched hold whatever it changes.
    QTextDocument *const log = document();
    const QTextBlock first = log->findBlock(from);
    const QTextBlock last = log->findBlock(to);
    const QTextBlock before = first.previous().isValid() ? first.previous() : first;
    const QTextBlock after = last.next().isValid() ? last.next() : last;
    const int from0 = before.position();
    const int to0 = std::min(after.position() + after.length(), log->characterCount() - 1);
    const QString was = textBetween(log, from0, to0);
    const int length0 = log->characterCount();
    m_writtenDuring = 0;
    m_cleared = false;
    m_watching = true;
    action();
    m_watching = false;
    // What the operator's action added or took away; the lines the bench
    // wrote meanwhile (in a menu, say) are at the end, behind it.
    const int to1 = to0 + log->characterCount() - length0 - m_writtenDuring;
    if (m_cleared || to1 < from0 || to1 > log->characterCount() - 1) {
        forgetEdits();
        return;
    }
    const QString now = textBetween(log, from0, to1);
    if (now == was)
        return;
    qsizetype same = 0;
    while (same < was.size() && same < now.size() && was[same] == now[same])
        ++same;
    qsizetype sameEnd = 0;
    while (sameEnd < was.size() - same && sameEnd < now.size() - same
           && was[was.size() - 1 - sameEnd] == now[now.size() - 1 - sameEnd])
        ++sameEnd;
    keepEdit(
        {from0 + int(same), was.mid(same, was.size() - same - sameEnd), now.mid(same, now.size() - same - sameEnd)});
}

void ActivityLog::keepEdit(Edit edit)
{
    m_undone.clear();
    // Characters typed one after another are one step, up to a line end.
    if (!m_edits.empty()) {
        Edit &last = m_edits.back();
        const bool typed = edit.removed.isEmpty() && edit.added.size() == 1 && last.removed.isEmpty()
            && !last.added.isEmpty() && edit.position == last.position + last.added.size()
            && edit.added.back() != QChar::ParagraphSeparator && last.added.back() != QChar::ParagraphSeparator;
        if (typed) {
            last.added += edit.added;
            return;
        }
    }
    m_edits.push_back(std::move(edit));
    if (m_edits.size() > MostEdits)
        m_edits.erase(m_edits.begin());
}

void ActivityLog::forgetEdits()
{
    m_edits.clear();
    m_undone.clear();
}

void ActivityLog::replace(int position, int length, const QString &text)
{
    // Only the bench writes after the operator's edits, and only at the end:
    // an edit kept is where it was made.
    if (position < 0 || position + length > document()->characterCount() - 1) {
        forgetEdits();
        return;
    }
    QTextCursor edit(document());
    edit.setPosition(position);
    edit.setPosition(position + length, QTextCursor::KeepAnchor);
    if (length > 0)
        edit.removeSelectedText();
    if (!text.isEmpty())
        edit.insertText(text);
    setTextCursor(edit);
    ensureCursorVisible();
}

void ActivityLog::undoEdit()
{
    if (m_edits.empty())
        return;
    Edit edit = std::move(m_edits.back());
    m_edits.pop_back();
    replace(edit.position, int(edit.added.size()), edit.removed);
    m_undone.push_back(std::move(edit));
}

void ActivityLog::redoEdit()
{
    if (m_undone.empty())
        return;
    Edit edit = std::move(m_undone.back());
    m_undone.pop_back();
    replace(edit.position, int(edit.removed.size()), edit.added);
    m_edits.push_back(std::move(edit));
}

void ActivityLog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo) || isRedo(event)) {
        if (isRedo(event))
            redoEdit();
        else
            undoEdit();
        event->accept();
        return;
    }
    if (changesNothing(event))
        QPlainTextEdit::keyPressEvent(event);
    else
        asOperator([&] { QPlainTextEdit::keyPressEvent(event); });
}

void ActivityLog::inputMethodEvent(QInputMethodEvent *event)
{
    asOperator([&] { QPlainTextEdit::inputMethodEvent(event); });
}

void ActivityLog::insertFromMimeData(const QMimeData *source)
{
    asOperator([&] { QPlainTextEdit::insertFromMimeData(source); });
}

// A move takes the selection away and puts it where it is dropped.
void ActivityLog::dropEvent(QDropEvent *event)
{
    const QTextCursor caret = textCursor();
    const int at = cursorForPosition(event->position().toPoint()).position();
    asOperator([&] { QPlainTextEdit::dropEvent(event); }, std::min(caret.selectionStart(), at),
               std::max(caret.selectionEnd(), at));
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
    // Undo and Redo are the log's own history's.
    QAction *undo = menu->findChild<QAction *>(QStringLiteral("edit-undo"));
    QAction *redo = menu->findChild<QAction *>(QStringLiteral("edit-redo"));
    if (undo)
        undo->setEnabled(!m_edits.empty());
    if (redo)
        redo->setEnabled(!m_undone.empty());
    menu->addSeparator();
    const QAction *save = menu->addAction(tr("Save Log..."));
    menu->addActions(m_menuActions);
    // Cut, Paste and Delete are the operator's edits. The menu is gone
    // before the file dialog comes.
    const QAction *chosen = nullptr;
    asOperator([&] { chosen = menu->exec(event->globalPos()); });
    if (chosen == save)
        saveLog();
    else if (chosen && chosen == undo)
        undoEdit();
    else if (chosen && chosen == redo)
        redoEdit();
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
    // Not the operator's: no step of the history.
    m_writtenDuring += int(line.size()) + 1;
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
