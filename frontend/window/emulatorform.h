#pragma once

#include "link/linksetup.h"
#include "log/loglines.h"
#include "window/dialogs/commanddialogs.h"

#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class ActivityLog;

namespace pmsbench {
class HotelView;
}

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

    // Shows the hotel in its window, kept up to date ("Hotel...").
    void showHotel();
    // Asks for a line of the command language and runs it ("Command...").
    void askCommandLine();
    // Runs a line of the command language, as the headless program does; a
    // line that is no command gets its error line in the log.
    void runCommandLine(const QString &line);

signals:
    // A line has been written to the activity log.
    void lineLogged(const pmsbench::LogLine &line);
    // The operator gave a command, about to be carried out.
    void commandGiven(const pmsbench::Command &command);

private:
    void createControls();
    // "Hotel..." and "Command...": in the log's menu, and their shortcuts
    // work wherever the focus is in the window.
    void createActions();
    void connectLink();
    QRect place(int left, int top, int width, int height) const;
    QPushButton *addButton(const char *name, const QString &caption, const QRect &geometry);

    pmsbench::LineWriter logWriter();

    // Carries out an operator's command; a start that fails says why, and
    // quit closes the window.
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
    // The caption: the form's, the standard mode's mark, and where the link stands.
    void showLinkState();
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
    QAction *m_hotelAction = nullptr;
    QAction *m_commandAction = nullptr;
    pmsbench::HotelView *m_hotelView = nullptr; // made when first shown
    QString m_lastCommandLine; // offered again the next time
    pmsbench::CommandDialogs m_dialogs{this};
};
