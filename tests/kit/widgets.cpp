#include "widgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

void click(QWidget &form, const char *button)
{
    QTest::mouseClick(&control<QPushButton>(form, button), Qt::LeftButton);
}

void type(QWidget &form, const char *textBox, const QString &text)
{
    auto &edit = control<QLineEdit>(form, textBox);
    edit.setFocus();
    edit.clear();
    QTest::keyClicks(&edit, text);
}

void closeBox(QWidget &window)
{
    window.windowHandle()->close();
}

namespace {

int stuckDialogs = 0;
int waitingForDialogs = 0;

} // namespace

bool dialogsSettled()
{
    const bool settled = QTest::qWaitFor([] { return waitingForDialogs == 0; }, 10000) && stuckDialogs == 0;
    stuckDialogs = 0;
    return settled;
}

void whenModal(std::function<void(QWidget &dialog)> act)
{
    ++waitingForDialogs;
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline = QDeadlineTimer(5000)] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            if (deadline.hasExpired()) {
                ++stuckDialogs; // no dialog came
                --waitingForDialogs;
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        // Keys reach a focused control, as they do when an operator types.
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog))
            ++stuckDialogs;
        act(*dialog);
        // The dialog must be hidden by what act did; one left open is hidden
        // after a while and counted.
        auto *watch = new QTimer;
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout,
                         [watch, left = QPointer<QWidget>(dialog), until = QDeadlineTimer(3000)] {
                             const bool open = left && left->isVisible();
                             if (open && !until.hasExpired())
                                 return;
                             if (open) {
                                 ++stuckDialogs;
                                 left->hide();
                             }
                             --waitingForDialogs;
                             watch->deleteLater();
                         });
        watch->start();
    });
    poll->start();
}

void withContextMenu(QWidget &widget, const std::function<void(QMenu &menu)> &act)
{
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        act(*menu);
    });
    poll.start();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}
