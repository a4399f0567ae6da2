#pragma once

#include "link/linksetup.h"
#include "log/loglines.h"
#include "window/dialogs/commanddialogs.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class ActivityLog;

namespace vantrel {
class VANTREL2;
}

// The main window: the port, the start button, the guest and room command
// buttons and the activity log, around the one link control VANTREL1. Every
// control carries its form name as its objectName (Label1, port, Command1 ...).
class EmulatorForm : public QWidget
{
    Q_OBJECT

public:
    explicit EmulatorForm(QWidget *parent = nullptr);

    vantrel::VANTREL2 &VANTREL1() { return *m_link; }
    ActivityLog &log() { return *m_log; }
    // The link mode and code page from the command line; the caption names
    // the standard mode.
    void useLinkSetup(const pmsbench::LinkSetup &setup);

signals:
    // A line has been written to the activity log.
    void lineLogged(const pmsbench::LogLine &line);
    // The operator gave a command, about to be carried out.
    void commandGiven(const pmsbench::Command &command);

private:
    void createControls();
    void connectLink();
    QRect place(int left, int top, int width, int height) const;
    QPushButton *addButton(const char *name, const QString &caption, const QRect &geometry);

    pmsbench::LineWriter logWriter();

    // Carries out an operator's command; a start that fails says why.
    void execute(const pmsbench::Command &command);
    // Shows a command button's dialog and carries out the command it confirms.
    // The link may have ended meanwhile; the command still runs, and its
    // record is lost.
    template <class Dialog>
    void ask(pmsbench::DialogForm<Dialog> &form)
    {
        if (auto command = form.ask())
            execute(*command);
    }
    void endOfCommunication();
    // The six guest and room command buttons, always together and in their order.
    void setCommandButtonsEnabled(bool enabled);

    vantrel::VANTREL2 *m_link;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_port = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_checkIn = nullptr;
    QPushButton *m_checkOut = nullptr;
    QPushButton *m_changeRoom = nullptr;
    QPushButton *m_voiceMail = nullptr;
    QPushButton *m_phoneBarring = nullptr;
    QPushButton *m_doNotDisturb = nullptr;
    QPushButton *m_setWakeup = nullptr;
    QPushButton *m_cancelWakeup = nullptr;
    QLabel *m_logLabel = nullptr;
    ActivityLog *m_log = nullptr;
    QPushButton *m_clearLog = nullptr;
    QLabel *m_logo = nullptr;
    std::array<QPushButton *, 6> m_commandButtons{};
    pmsbench::CommandDialogs m_dialogs{this};
};
