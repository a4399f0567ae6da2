#pragma once

#include "testpeer.h"
#include "widgets.h"
#include "window/activitylog.h"
#include "window/emulatorform.h"
#include "window/formnames.h"

#include <QLineEdit>

// The main window, shown offscreen, with a test peer beside it.
struct WindowBench
{
    EmulatorForm form;
    TestPeer peer;
    quint16 port = 0;

    WindowBench() { form.show(); }

    // Presses Start with a free port in the port field.
    void startOnFreePort()
    {
        port = freePort();
        control<QLineEdit>(form, pmsbench::names::window::Port).setText(QString::number(port));
        click(form, pmsbench::names::window::Start);
    }

    // Starts on a free port; the peer opens the link and the log says so.
    bool startAndOpen()
    {
        startOnFreePort();
        return peer.openLink(port) && QTest::qWaitFor([&] {
                   return form.log().text().endsWith(
                       QStringLiteral("Success of Emulator start, please use now desired functions\r\n"));
               });
    }

    // The log's lines, without their line ends.
    QStringList logLines()
    {
        QString text = form.log().text();
        if (text.isEmpty())
            return {};
        if (!text.endsWith(QStringLiteral("\r\n")))
            return {QStringLiteral("<unended line> ") + text};
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
};
