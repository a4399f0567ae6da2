#include "window/emulatorform.h"

#include "commands/commands.h"
#include "log/logreports.h"
#include "window/activitylog.h"
#include "window/formfont.h"
#include "window/formnames.h"
#include "window/hotelview.h"
#include "window/linksview.h"
#include "window/logo.h"
#include "window/trafficview.h"
#include "window/twips.h"

#include <vantrel/vantrel2.h>

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

constexpr QRect ClientArea(0, 0, 10380, 8745);

// The standard mode says so in the caption.
QString windowCaption(vantrel::LinkMode mode)
{
    const QString caption = QLatin1String(pmsbench::names::window::Caption);
    return mode == vantrel::LinkMode::Standard ? caption + QStringLiteral(" (standard link)") : caption;
}

// Where the link stands, named: "pms: listening"; nothing while it is
// closed. Under the log a listening link tells its port as well. A link on
// a serial line tells its device, its settings and its modem lines.
QString linkStateText(const vantrel::VANTREL2 &link, const QString &name, const QString &port = {})
{
    const QString line = link.serialLineState();
    const QString onLine = line.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(line);
    switch (link.linkState()) {
    case vantrel::LinkState::Closed:
        return {};
    case vantrel::LinkState::Listening:
        return port.isEmpty() || !line.isEmpty() ? QStringLiteral("%1: listening").arg(name) + onLine
                                                 : QStringLiteral("%1: listening on %2").arg(name, port);
    case vantrel::LinkState::Handshake:
        return QStringLiteral("%1: handshake").arg(name) + onLine;
    case vantrel::LinkState::Up: {
        const QString interfaceName = link.linkDeclaration().interfaceName;
        return (interfaceName.isEmpty() ? QStringLiteral("%1: up").arg(name)
                                        : QStringLiteral("%1: up with %2").arg(name, interfaceName))
            + onLine;
    }
    case vantrel::LinkState::Gone:
        break;
    case vantrel::LinkState::Off:
        return QStringLiteral("%1: off, not authentic").arg(name);
    }
    return QStringLiteral("%1: gone").arg(name) + onLine;
}

// A line as the log shows it: a line of one of several links names it first.
QString shownText(const pmsbench::LogLine &line)
{
    return pmsbench::linkText(line.link, line.text());
}

// A line under the log per link, of the height of the form's labels.
constexpr int LinkStateHeight = 255;

} // namespace

EmulatorForm::EmulatorForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(windowCaption(vantrel::LinkMode::Classic));
    setWindowIcon(pmsbench::windowIcon());
    setFixedSize(pmsbench::twipsToPixels(*this, ClientArea).size());
    pmsbench::useFormFont(*this);
    createControls();
    createActions();
    connectLink(0);
}

EmulatorForm::~EmulatorForm()
{
    // The further links were made after the window's controls: they go
    // before them, as VANTREL1 does.
    for (qsizetype i = m_links.size() - 1; i > 0; --i)
        delete m_links.at(i).control;
}

QRect EmulatorForm::place(int left, int top, int width, int height) const
{
    return pmsbench::twipsToPixels(*this, QRect(left, top, width, height));
}

QPushButton *EmulatorForm::addButton(const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

void EmulatorForm::createControls()
{
    using namespace pmsbench::names::window;
    m_portLabel = new QLabel(QStringLiteral("TCP-Port"), this);
    m_portLabel->setObjectName(QLatin1String(PortLabel));
    m_portLabel->setGeometry(place(120, 120, 855, 255));

    m_port = new QLineEdit(QLatin1String(pmsbench::DefaultPort), this);
    m_port->setObjectName(QLatin1String(Port));
    m_port->setGeometry(place(960, 120, 735, 285));

    m_start = addButton(Start, QStringLiteral("Start Emulator"), place(1800, 120, 1575, 375));
    m_checkIn = addButton(CheckIn, QLatin1String(CheckInCaption), place(120, 720, 1575, 495));
    m_checkOut = addButton(CheckOut, QStringLiteral("Guest Check Out"), place(1800, 720, 1575, 495));
    m_changeRoom = addButton(ChangeRoom, QStringLiteral("Guest Change Room"), place(3480, 720, 1575, 495));
    m_voiceMail = addButton(VoiceMail, QStringLiteral("Generate Voice Mail"), place(5160, 720, 1575, 495));
    m_phoneBarring = addButton(PhoneBarring, QStringLiteral("Telephone Barring"), place(120, 1320, 1575, 495));
    m_doNotDisturb = addButton(DoNotDisturb, QStringLiteral("Set Do not Disturb"), place(1800, 1320, 1575, 495));
    m_setWakeup = addButton(SetWakeup, QStringLiteral("Set Wakeup Call"), place(3480, 1320, 1575, 495));
    m_cancelWakeup = addButton(CancelWakeup, QStringLiteral("Cancel Wakeup"), place(5160, 1320, 1575, 495));

    m_logLabel = new QLabel(QStringLiteral("Log Window"), this);
    m_logLabel->setObjectName(QLatin1String(LogLabel));
    m_logLabel->setGeometry(place(120, 2040, 1815, 255));

    m_log = new ActivityLog(this);
    m_log->setObjectName(QLatin1String(Log));
    m_log->setGeometry(place(0, 2400, 10215, 4455));

    m_clearLog = addButton(ClearLog, QStringLiteral("Clear Log"), place(120, 7080, 1335, 495));

    m_logo = new QLabel(this);
    m_logo->setObjectName(QLatin1String(Logo));
    m_logo->setGeometry(place(2040, 7080, 3945, 1455));
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_logo->setPixmap(pmsbench::logoPixmap());

    m_commandButtons = {m_checkIn, m_checkOut, m_setWakeup, m_cancelWakeup, m_phoneBarring, m_doNotDisturb};
    setCommandButtonsEnabled(false);

    namespace command = pmsbench::command;
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (settleLinks())
            execute(m_links.several() ? command::Start{} : command::Start{m_port->text()});
    });
    connect(m_changeRoom, &QPushButton::clicked, this, [this] { execute(command::RoomChange{}); });
    connect(m_clearLog, &QPushButton::clicked, this, [this] { execute(command::ClearLog{}); });
    // "Generate Voice Mail" has no action.
    connect(m_checkIn, &QPushButton::clicked, this, [this] { ask(m_dialogs.checkin); });
    connect(m_checkOut, &QPushButton::clicked, this, [this] { ask(m_dialogs.checkout); });
    connect(m_setWakeup, &QPushButton::clicked, this, [this] { ask(m_dialogs.wakeupCall); });
    connect(m_cancelWakeup, &QPushButton::clicked, this, [this] { ask(m_dialogs.wakeupCancel); });
    connect(m_phoneBarring, &QPushButton::clicked, this, [this] { ask(m_dialogs.phonebar); });
    connect(m_doNotDisturb, &QPushButton::clicked, this, [this] { ask(m_dialogs.dnd); });
}

void EmulatorForm::createActions()
{
    using namespace pmsbench::names::extra;
    m_hotelAction = new QAction(QLatin1String(HotelCaption), this);
    m_hotelAction->setObjectName(QLatin1String(HotelAction));
    m_hotelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(m_hotelAction, &QAction::triggered, this, &EmulatorForm::showHotel);
    m_commandAction = new QAction(QLatin1String(CommandCaption), this);
    m_commandAction->setObjectName(QLatin1String(CommandAction));
    // Ctrl+K alone deletes to the end of the line in the log on X11 desktops.
    m_commandAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    // From the event loop: the log's menu is gone before the dialog comes.
    connect(m_commandAction, &QAction::triggered, this, &EmulatorForm::askCommandLine, Qt::QueuedConnection);
    m_trafficAction = new QAction(QLatin1String(TrafficCaption), this);
    m_trafficAction->setObjectName(QLatin1String(TrafficAction));
    m_trafficAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(m_trafficAction, &QAction::triggered, this, &EmulatorForm::showTraffic);
    m_linksAction = new QAction(QLatin1String(LinksCaption), this);
    m_linksAction->setObjectName(QLatin1String(LinksAction));
    m_linksAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(m_linksAction, &QAction::triggered, this, &EmulatorForm::showLinks);
    for (QAction *action : {m_hotelAction, m_commandAction, m_trafficAction, m_linksAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        m_log->addMenuAction(action);
    }
}

void EmulatorForm::connectLink(qsizetype index)
{
    vantrel::VANTREL2 *link = m_links.at(index).control;
    pmsbench::logReports(*link, [this, index](const pmsbench::LogLine &line) { writeFor(index, line); });
    connect(link, &vantrel::VANTREL2::EndOfCommunication, this, [this, index] { endOfCommunication(index); });
    connect(link, &vantrel::VANTREL2::LinkStateChanged, this, [this, index] { showLinkState(index); });
}

void EmulatorForm::useListenAddress(const QString &address)
{
    VANTREL1().setListenAddress(address);
    m_listenAddress = address;
}

void EmulatorForm::useLinks(const QList<pmsbench::NamedLink> &links, const QString &address)
{
    m_namedLinks = links;
    if (m_linksFixed.isEmpty())
        m_linksFixed = QStringLiteral("Set by --link on the command line.");
    showFixedLinks();
    const qsizetype first = m_links.size();
    for (const pmsbench::NamedLink &named : links) {
        const qsizetype before = m_links.size();
        vantrel::VANTREL2 &link = m_links.add(named.name, named.port);
        if (m_links.size() > before)
            connectLink(m_links.size() - 1);
        link.setListenAddress(address);
        named.setup.applyTo(link);
    }
    if (m_links.size() > first)
        emit linksAdded(first);
    if (m_trafficView) {
        m_trafficView->linksChanged();
        m_trafficView->setWindowTitle(caption() + QStringLiteral(": traffic"));
    }
    if (m_linksView)
        m_linksView->setWindowTitle(caption() + QStringLiteral(": links"));
    // The hotel's window shows the hotel of the links as they now are.
    if (m_hotelView) {
        const bool shown = m_hotelView->isVisible();
        delete std::exchange(m_hotelView, nullptr);
        if (shown)
            showHotel();
    }
    if (!m_links.several()) {
        m_port->setText(m_links.at(0).port);
        showLinkState(0);
        return;
    }
    // Each link listens on its own port: the field says how many there are,
    // and the lines under the log which port each has.
    QStringList ports;
    for (const pmsbench::LinkSet::Link &link : m_links)
        ports.append(QStringLiteral("%1: %2").arg(link.name, link.port));
    m_port->setText(QStringLiteral("%1 links").arg(m_links.size()));
    m_port->setReadOnly(true);
    m_port->setToolTip(ports.join(u'\n'));
    createLinkStates();
}

void EmulatorForm::createLinkStates()
{
    const int below = 6915; // the log ends at 6855
    const int grown = int(m_links.size()) * LinkStateHeight;
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(pmsbench::names::extra::LinkState)).arg(i + 1));
        label->setGeometry(place(120, below + int(i) * LinkStateHeight, 10095, LinkStateHeight));
        label->show();
        m_linkStates.push_back(label);
        showLinkState(i);
    }
    m_clearLog->setGeometry(place(120, 7080 + grown, 1335, 495));
    m_logo->setGeometry(place(2040, 7080 + grown, 3945, 1455));
    setFixedSize(pmsbench::twipsToPixels(*this, ClientArea.adjusted(0, 0, 0, grown)).size());
}

pmsbench::LineWriter EmulatorForm::logWriter()
{
    return [this](const pmsbench::LogLine &line) {
        m_log->writeLine(line.text());
        emit lineLogged(line);
    };
}

void EmulatorForm::writeFor(qsizetype index, const pmsbench::LogLine &line, bool keepCaret)
{
    const auto show = [this, keepCaret](const pmsbench::LogLine &shown) {
        if (keepCaret)
            m_log->writeLineKeepingCaret(shownText(shown));
        else
            m_log->writeLine(shownText(shown));
        emit lineLogged(shown);
    };
    if (index == pmsbench::LinkSet::NoLink || !m_links.several()) {
        show(line);
        return;
    }
    pmsbench::LogLine named = line;
    named.link = m_links.at(index).name;
    show(named);
}

pmsbench::LinkSet::Writer EmulatorForm::linksWriter()
{
    return [this](qsizetype index, const pmsbench::LogLine &line) { writeFor(index, line); };
}

void EmulatorForm::execute(const pmsbench::Command &command, std::optional<qsizetype> only)
{
    using namespace pmsbench::command;
    emit commandGiven(command, only ? m_links.at(*only).name : QString());
    if (std::holds_alternative<ClearLog>(command)) {
        m_log->clear();
        return;
    }
    if (std::holds_alternative<Quit>(command)) {
        close();
        return;
    }
    try {
        if (const auto *start = std::get_if<Start>(&command); start && m_links.several()) {
            // Each link on its own port, or the one named alone.
            m_links.start(linksWriter(), only);
        } else if (start) {
            pmsbench::run(VANTREL1(), command, logWriter());
        } else if (const QString problem = m_links.run(command, linksWriter(), only); !problem.isEmpty()) {
            logWriter()(pmsbench::logline::commandError(pmsbench::commandLine(command), problem));
        }
    } catch (const vantrel::LinkError &error) {
        // The log and the buttons stay as they were; the operator learns why,
        // and that the link is gone.
        QMessageBox::warning(this, caption(), pmsbench::startFailedText(error.message(), m_links.several()));
        return;
    }
    if (std::holds_alternative<Start>(command)) {
        setCommandButtonsEnabled(true);
        if (m_linksFixed.isEmpty())
            m_linksFixed = QStringLiteral("The port field's link is started; links are set up before the first Start.");
        showFixedLinks();
    }
}

void EmulatorForm::showFixedLinks()
{
    if (m_linksView && !m_linksFixed.isEmpty())
        m_linksView->fix(m_namedLinks, m_linksFixed);
}

void EmulatorForm::setUpLinks(const QList<pmsbench::NamedLink> &links)
{
    if (links.isEmpty() && !m_setUpLinks.isEmpty()) {
        m_port->setText(m_portText);
        m_port->setReadOnly(false);
        m_port->setToolTip(QString());
    } else if (!links.isEmpty()) {
        if (m_setUpLinks.isEmpty())
            m_portText = m_port->text();
        QStringList ports;
        for (const pmsbench::NamedLink &link : links)
            ports.append(QStringLiteral("%1: %2").arg(link.name, link.port));
        m_port->setText(links.size() == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(links.size()));
        m_port->setReadOnly(true);
        m_port->setToolTip(ports.join(u'\n'));
    }
    m_setUpLinks = links;
}

bool EmulatorForm::settleLinks()
{
    if (m_setUpLinks.isEmpty())
        return true;
    const QList<pmsbench::NamedLink> links = m_setUpLinks;
    setUpLinks({});
    // Made, the links stay, even should they not start.
    m_linksFixed = QStringLiteral("Started with these links; links are set up before the first Start.");
    try {
        useLinks(links, m_listenAddress);
    } catch (const vantrel::LinkError &error) {
        QMessageBox::warning(this, caption(), pmsbench::startFailedText(error.message(), links.size() > 1));
        return false;
    }
    return true;
}

void EmulatorForm::useLinkSetup(const pmsbench::LinkSetup &setup)
{
    m_setup = setup;
    setup.applyTo(VANTREL1());
    showLinkState(0);
}

QString EmulatorForm::caption() const
{
    if (m_links.several())
        return QLatin1String(pmsbench::names::window::Caption) + QStringLiteral(" (%1 links)").arg(m_links.size());
    return windowCaption(m_links.first().linkMode());
}

void EmulatorForm::showLinkState(qsizetype index)
{
    const pmsbench::LinkSet::Link &link = m_links.at(index);
    if (!m_links.several()) {
        const QString state
            = linkStateText(*link.control, link.name.isEmpty() ? QLatin1String(pmsbench::DefaultLinkName) : link.name);
        setWindowTitle(state.isEmpty() ? caption() : caption() + QStringLiteral(" - ") + state);
        return;
    }
    setWindowTitle(caption());
    if (size_t(index) >= m_linkStates.size())
        return;
    const QString state = linkStateText(*link.control, link.name, link.port);
    const QString where = pmsbench::isSerialPort(link.port) ? link.port : QStringLiteral("port ") + link.port;
    m_linkStates[size_t(index)]->setText(state.isEmpty() ? QStringLiteral("%1: %2").arg(link.name, where) : state);
}

void EmulatorForm::endOfCommunication(qsizetype index)
{
    writeFor(index, pmsbench::logline::linkEnded(), true);
    // The standard mode keeps listening, and holds records until the next
    // interface is up; a classic link waits for the next start. The buttons
    // go out when no link can take a command any more.
    bool someTakeCommands = false;
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        const vantrel::VANTREL2 &link = *m_links.at(i).control;
        const vantrel::LinkState state = link.linkState();
        someTakeCommands = someTakeCommands || link.linkMode() == vantrel::LinkMode::Standard
            || (i != index && state != vantrel::LinkState::Closed && state != vantrel::LinkState::Gone);
    }
    if (!someTakeCommands)
        setCommandButtonsEnabled(false);
}

void EmulatorForm::setCommandButtonsEnabled(bool enabled)
{
    for (QPushButton *button : m_commandButtons)
        button->setEnabled(enabled);
}

void EmulatorForm::showHotel()
{
    // The standard links share one hotel: the first one's.
    const auto standard = std::find_if(m_links.begin(), m_links.end(), [](const pmsbench::LinkSet::Link &link) {
        return link.control->linkMode() == vantrel::LinkMode::Standard;
    });
    if (!m_hotelView) {
        vantrel::VANTREL2 *hotel = standard == m_links.end() ? &VANTREL1() : standard->control;
        m_hotelView = new pmsbench::HotelView([hotel] { return hotel->hotel(); }, this);
        m_hotelView->setWindowTitle(caption() + QStringLiteral(": hotel"));
        m_hotelView->setWindowIcon(windowIcon());
        // Each link tells of what its interface changed.
        for (const pmsbench::LinkSet::Link &link : m_links)
            connect(link.control, &vantrel::VANTREL2::HotelChanged, m_hotelView, &pmsbench::HotelView::hotelChanged);
        // Its shortcuts work from the hotel's window too.
        m_hotelView->addActions({m_hotelAction, m_commandAction, m_trafficAction, m_linksAction});
    }
    m_hotelView->setNoHotel(
        standard != m_links.end()
            ? QString()
            : QStringLiteral("The classic link keeps no hotel: it sends each command's record and forgets "
                             "it, so no guest shows here. For a hotel behind the link, start the bench in the "
                             "standard mode: Pmsbench --link-mode standard (scripts/run --link-mode "
                             "standard from the sources)"));
    m_hotelView->show();
    m_hotelView->raise();
    m_hotelView->activateWindow();
}

void EmulatorForm::showTraffic()
{
    if (!m_trafficView) {
        m_trafficView = new pmsbench::TrafficView(m_links, pmsbench::TrafficView::RowLimit, this);
        m_trafficView->setWindowTitle(caption() + QStringLiteral(": traffic"));
        m_trafficView->setWindowIcon(windowIcon());
        m_trafficView->addActions({m_hotelAction, m_commandAction, m_trafficAction, m_linksAction});
    }
    m_trafficView->show();
    m_trafficView->raise();
    m_trafficView->activateWindow();
}

void EmulatorForm::showLinks()
{
    if (!m_linksView) {
        m_linksView = new pmsbench::LinksView(m_setup, this);
        m_linksView->setWindowTitle(caption() + QStringLiteral(": links"));
        m_linksView->setWindowIcon(windowIcon());
        m_linksView->addActions({m_hotelAction, m_commandAction, m_trafficAction, m_linksAction});
        showFixedLinks();
        connect(m_linksView, &pmsbench::LinksView::linksSetUp, this, &EmulatorForm::setUpLinks);
    }
    m_linksView->show();
    m_linksView->raise();
    m_linksView->activateWindow();
}

void EmulatorForm::askCommandLine()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QLatin1String(pmsbench::names::extra::CommandLine));
    dialog.setWindowTitle(QStringLiteral("Command"));
    dialog.setLabelText(QStringLiteral("A command, as the headless program takes it (e.g. checkin 101 \"Anna Berg\" "
                                       "EA, or guests):"));
    dialog.setTextValue(m_lastCommandLine);
    dialog.setToolTip(pmsbench::commandUsages().join(u'\n'));
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_lastCommandLine = dialog.textValue();
    runCommandLine(m_lastCommandLine);
}

bool EmulatorForm::listening() const
{
    return std::any_of(m_links.begin(), m_links.end(), [](const pmsbench::LinkSet::Link &link) {
        const vantrel::LinkState state = link.control->linkState();
        // A classic link that its interface has left listens no more.
        return state != vantrel::LinkState::Closed
            && (state != vantrel::LinkState::Gone || link.control->linkMode() == vantrel::LinkMode::Standard);
    });
}

void EmulatorForm::runCommandLine(const QString &line)
{
    // "@NAME command": to that link alone.
    std::optional<qsizetype> only;
    QString text = line;
    if (m_links.several()) {
        const auto addressed = m_links.address(line);
        if (const auto *problem = std::get_if<QString>(&addressed)) {
            logWriter()(pmsbench::logline::commandError(line, *problem));
            return;
        }
        only = std::get<pmsbench::LinkSet::Addressed>(addressed).link;
        text = std::get<pmsbench::LinkSet::Addressed>(addressed).text;
    }
    pmsbench::ParsedLine parsed = pmsbench::parseCommand(text);
    if (auto *command = std::get_if<pmsbench::Command>(&parsed)) {
        if (std::holds_alternative<pmsbench::command::Start>(*command) && !settleLinks())
            return;
        if (auto *start = std::get_if<pmsbench::command::Start>(command); start && m_links.several()) {
            // Each link has its port from the command line.
            if (start->port) {
                logWriter()(pmsbench::logline::commandError(
                    line, QStringLiteral("start: each link listens on its own port; give start without one")));
                return;
            }
        } else if (start) {
            // The port field and a start go together, as with the button.
            if (start->port)
                m_port->setText(*start->port);
            else
                start->port = m_port->text();
        } else if (!std::holds_alternative<pmsbench::command::ClearLog>(*command)
                   && !std::holds_alternative<pmsbench::command::Quit>(*command) && !listening()) {
            // A standard link holds what the command sends for the link to
            // come; a classic link would lose it.
            const bool holds = std::any_of(m_links.begin(), m_links.end(), [](const pmsbench::LinkSet::Link &link) {
                return link.control->linkMode() == vantrel::LinkMode::Standard;
            });
            const QString given = pmsbench::commandLine(*command);
            logWriter()(pmsbench::logline::commandError(
                line,
                holds ? QStringLiteral("%1: nothing is listening yet (press Start Emulator, or give start); once "
                                       "started, the standard link holds what it sends until an interface is up")
                            .arg(given)
                      : QStringLiteral("%1: nothing is listening yet, so nothing is sent (press Start Emulator, "
                                       "or give start); once started, the classic link sends it only to an "
                                       "interface that has opened the link, and loses it before")
                            .arg(given)));
            if (!holds)
                return;
        }
        execute(*command, only);
    } else if (const auto *error = std::get_if<pmsbench::CommandError>(&parsed)) {
        logWriter()(pmsbench::logline::commandError(line, error->message));
    }
}
