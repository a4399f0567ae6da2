#pragma once

#include <QTest>
#include <QWidget>

#include <functional>

class QMenu;

// Driving the windows through their widgets, as an operator would.

// The named control of a form; a missing one ends the test run at once.
template <class Control = QWidget>
Control &control(QWidget &form, const char *name)
{
    auto *found = form.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s of type %s in %s", name, Control::staticMetaObject.className(),
               qPrintable(form.objectName()));
    return *found;
}

void click(QWidget &form, const char *button);
// Clears the text box and types the text into it.
void type(QWidget &form, const char *textBox, const QString &text);
// The frame's close box: a close request to the window.
void closeBox(QWidget &window);

// Runs act on the next modal dialog as soon as it is shown, so that the test
// can assert after the dialog's exec() has returned. A dialog that never
// comes, or that act leaves open (hidden after a while), is counted in
// dialogsSettled(), so a fault fails the test instead of passing or hanging it.
void whenModal(std::function<void(QWidget &dialog)> act);
// Waits until every whenModal has met its dialog or given up; false (and a
// fresh count) when a dialog never came or stayed open. For cleanup().
bool dialogsSettled();

// Opens the widget's context menu from the keyboard and runs act on the menu
// while it is open.
void withContextMenu(QWidget &widget, const std::function<void(QMenu &menu)> &act);

// The tests know the pixels of a place at 96 and at 120 dpi, written out
// rather than computed, so that the conversion from twips is checked.
template <class T>
T atThisDpi(const QWidget &widget, T at96dpi, T at120dpi)
{
    if (widget.logicalDpiX() == 96 && widget.logicalDpiY() == 96)
        return at96dpi;
    if (widget.logicalDpiX() == 120 && widget.logicalDpiY() == 120)
        return at120dpi;
    qFatal("no pixels known for %d x %d dpi", widget.logicalDpiX(), widget.logicalDpiY());
}
