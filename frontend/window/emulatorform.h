#pragma once

#include "link/linkset.h"
#include "link/linksetup.h"
#include "log/logline.h"
#include "window/dialogs/commanddialogs.h"

#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class ActivityLog;

namespace pmsbench {
class HotelView;
class LinksView;
class TrafficView;
} // namespace pmsbench

namespace vantrel {
class VANTREL2;
}

// The main window: the port, the start button, the guest and room command
// buttons and the activity log, around the link control VANTREL1, or several
// links of which VANTREL1 is the first. Every control carries its form name
// as its objectName (Label1, port, Command1 ...).
class EmulatorForm : public QWidget
{
    Q_OBJECT

public:
    explicit EmulatorForm(QWidget *parent = nullptr);
    ~EmulatorForm() override;

    vantrel::VANTREL2 &VANTREL1() { return m_links.first(); }
    const pmsbench::LinkSet &links() const { return m_links; }
    ActivityLog &log() { return *m_log; }
    // The link mode and code page from the command line; the caption names
    // the standard mode.
    void useLinkSetup(const pmsbench::LinkSetup &setup);
    // The links of --link, VANTREL1 the first, each listening on address
    // (empty: every address). One is held as the one link of the port field.
    // With several, Start starts each on its own port, the port field shows
    // how many there are, a command goes to every link that can carry it,
    // each line of a link names it, and a line under the log tells where
    // each link stands. Throws vantrel::LinkError for a hotel file or an
    // address that cannot be used. Before the first start only.
    void useLinks(const QList<pmsbench::NamedLink> &links, const QString &address);
    // The address every link listens on (empty: every address). Throws
    // vantrel::LinkError for one that cannot be used.
    void useListenAddress(const QString &address);

    // Shows the hotel in its window, kept up to date ("Hotel...").
    void showHotel();
    // Shows every record of the links in a window of its own ("Traffic...").
    void showTraffic();
    // Shows the links of the bench, to be set up before Start ("Links...").
    void showLinks();
    // Asks for a line of the command language and runs it ("Command...").
    void askCommandLine();
    // Runs a line of the command language, as the headless program does; a
    // line that is no command gets its error line in the log.
    void runCommandLine(const QString &line);

signals:
    // A line has been written to the activity log.
    void lineLogged(const pmsbench::LogLine &line);
    // The operator gave a command, about to be carried out: on the link
    // named, or with none named on every link.
    void commandGiven(const pmsbench::Command &command, const QString &link);
    // Links were added to links(), from index first on (set up in the
    // window or given with --link), for hosts that follow every link.
    void linksAdded(qsizetype first);

private:
    void createControls();
    // "Hotel...", "Command..." and "Traffic...": in the log's menu, and
    // their shortcuts work wherever the focus is in the window.
    void createActions();
    void connectLink(qsizetype index);
    // With several links: a line per link under the log, the form taller by them.
    void createLinkStates();
    QRect place(int left, int top, int width, int height) const;
    QPushButton *addButton(const char *name, const QString &caption, const QRect &geometry);

    // Lines that belong to no link: the operator's mistakes.
    pmsbench::LineWriter logWriter();
    // Writes a line of link `index`'s, named when there are several.
    void writeFor(qsizetype index, const pmsbench::LogLine &line, bool keepCaret = false);
    pmsbench::LinkSet::Writer linksWriter();

    // Carries out an operator's command, on every link that can carry it or
    // on `only`; a start that fails says why, and quit closes the window.
    void execute(const pmsbench::Command &command, std::optional<qsizetype> only = {});
    // Shows a command button's dialog and carries out the command it confirms.
    // The link may have ended meanwhile; the command still runs, and its
    // record is lost.
    template <class Dialog>
    void ask(pmsbench::DialogForm<Dialog> &form)
    {
        if (auto command = form.ask())
            execute(*command);
    }
    // The links set up in "Links..." take the port field's place until Start.
    void setUpLinks(const QList<pmsbench::NamedLink> &links);
    // At Start: the links set up in "Links..." become the bench's; false
    // when they cannot, which a message box has said.
    bool settleLinks();
    // Once the links are the bench's, "Links..." only shows them.
    void showFixedLinks();
    void endOfCommunication(qsizetype index);
    // The caption: the form's, the standard mode's mark, and where the link
    // stands; with several links, the link's line under the log.
    void showLinkState(qsizetype index);
    // Whether some link listens for its interface, or holds one.
    bool listening() const;
    // The caption without a link's state.
    QString caption() const;
    // The six guest and room command buttons, always together and in their order.
    void setCommandButtonsEnabled(bool enabled);

    // Made first, so that VANTREL1 is also destroyed first: no event of the
    // control can reach a control of the window that is already gone.
    pmsbench::LinkSet m_links{this};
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
    std::vector<QLabel *> m_linkStates; // with several links, one per link
    QAction *m_hotelAction = nullptr;
    QAction *m_commandAction = nullptr;
    QAction *m_trafficAction = nullptr;
    QAction *m_linksAction = nullptr;
    pmsbench::HotelView *m_hotelView = nullptr; // made when first shown
    pmsbench::TrafficView *m_trafficView = nullptr; // made when first shown
    pmsbench::LinksView *m_linksView = nullptr; // made when first shown
    pmsbench::LinkSetup m_setup; // what a link set up in "Links..." does not give
    QString m_listenAddress;
    QList<pmsbench::NamedLink> m_namedLinks; // those of useLinks
    QList<pmsbench::NamedLink> m_setUpLinks; // in "Links...", until Start
    QString m_portText; // the port field's, while links set up take its place
    QString m_linksFixed; // why the links no longer change; empty while they can
    QString m_lastCommandLine; // offered again the next time
    pmsbench::CommandDialogs m_dialogs{this};
};
