#include "window/emulatorform.h"

#include "commands/commands.h"
#include "log/logreports.h"
#include "window/activitylog.h"
#include "window/formfont.h"
#include "window/formnames.h"
#include "window/hotelview.h"
#include "window/logo.h"
#include "window/twips.h"

#include <vantrel/vantrel2.h>

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr QRect ClientArea(0, 0, 10380, 8745);

// The standard mode says so in the caption.
QString windowCaption(vantrel::LinkMode mode)
{
    const QString caption = QLatin1String(pmsbench::names::window::Caption);
    return mode == vantrel::LinkMode::Standard ? caption + QStringLiteral(" (standard link)") : caption;
}

// Where the link stands, after the caption; nothing while it is closed.
QString linkStateText(const vantrel::VANTREL2 &link)
{
    const QString name = QLatin1String(pmsbench::DefaultLinkName);
    switch (link.linkState()) {
    case vantrel::LinkState::Closed:
        return {};
    case vantrel::LinkState::Listening:
        return QStringLiteral(" - %1: listening").arg(name);
    case vantrel::LinkState::Handshake:
        return QStringLiteral(" - %1: handshake").arg(name);
    case vantrel::LinkState::Up: {
        const QString interfaceName = link.linkDeclaration().interfaceName;
        return interfaceName.isEmpty() ? QStringLiteral(" - %1: up").arg(name)
                                       : QStringLiteral(" - %1: up with %2").arg(name, interfaceName);
    }
    case vantrel::LinkState::Gone:
        break;
    }
    return QStringLiteral(" - %1: gone").arg(name);
}

} // namespace

EmulatorForm::EmulatorForm(QWidget *parent)
    : QWidget(parent)
    // Created first, so that it is also destroyed first: no event of the
    // control can reach a control of the window that is already gone.
    , m_link(new vantrel::VANTREL2(this))
{
    m_link->setObjectName(QStringLiteral("VANTREL1"));
    setWindowTitle(windowCaption(vantrel::LinkMode::Classic));
    setWindowIcon(pmsbench::windowIcon());
    setFixedSize(pmsbench::twipsToPixels(*this, ClientArea).size());
    pmsbench::useFormFont(*this);
    createControls();
    createActions();
    connectLink();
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
    connect(m_start, &QPushButton::clicked, this, [this] { execute(command::Start{m_port->text()}); });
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
    for (QAction *action : {m_hotelAction, m_commandAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        m_log->addMenuAction(action);
    }
}

void EmulatorForm::connectLink()
{
    pmsbench::logReports(*m_link, logWriter());
    connect(m_link, &vantrel::VANTREL2::EndOfCommunication, this, &EmulatorForm::endOfCommunication);
    connect(m_link, &vantrel::VANTREL2::LinkStateChanged, this, &EmulatorForm::showLinkState);
}

pmsbench::LineWriter EmulatorForm::logWriter()
{
    return [this](const pmsbench::LogLine &line) {
        m_log->writeLine(line.text());
        emit lineLogged(line);
    };
}

void EmulatorForm::execute(const pmsbench::Command &command)
{
    using namespace pmsbench::command;
    emit commandGiven(command);
    if (std::holds_alternative<ClearLog>(command)) {
        m_log->clear();
        return;
    }
    if (std::holds_alternative<Quit>(command)) {
        close();
        return;
    }
    try {
        pmsbench::run(*m_link, command, logWriter());
    } catch (const vantrel::LinkError &error) {
        // The log and the buttons stay as they were; the operator learns why,
        // and that the link is gone.
        QMessageBox::warning(this, windowCaption(m_link->linkMode()), pmsbench::startFailedText(error.message()));
        return;
    }
    if (std::holds_alternative<Start>(command))
        setCommandButtonsEnabled(true);
}

void EmulatorForm::useLinkSetup(const pmsbench::LinkSetup &setup)
{
    setup.applyTo(*m_link);
    showLinkState();
}

void EmulatorForm::showLinkState()
{
    setWindowTitle(windowCaption(m_link->linkMode()) + linkStateText(*m_link));
}

void EmulatorForm::endOfCommunication()
{
    const pmsbench::LogLine line = pmsbench::logline::linkEnded();
    m_log->writeLineKeepingCaret(line.text());
    emit lineLogged(line);
    // The standard mode keeps listening, and holds records until the
    // next interface is up.
    if (m_link->linkMode() == vantrel::LinkMode::Classic)
        setCommandButtonsEnabled(false);
}

void EmulatorForm::setCommandButtonsEnabled(bool enabled)
{
    for (QPushButton *button : m_commandButtons)
        button->setEnabled(enabled);
}

void EmulatorForm::showHotel()
{
    if (!m_hotelView) {
        m_hotelView = new pmsbench::HotelView([link = m_link] { return link->hotel(); }, this);
        m_hotelView->setWindowTitle(windowCaption(m_link->linkMode()) + QStringLiteral(": hotel"));
        m_hotelView->setWindowIcon(windowIcon());
        connect(m_link, &vantrel::VANTREL2::HotelChanged, m_hotelView, &pmsbench::HotelView::hotelChanged);
        // Its shortcuts work from the hotel's window too.
        m_hotelView->addActions({m_hotelAction, m_commandAction});
    }
    m_hotelView->show();
    m_hotelView->raise();
    m_hotelView->activateWindow();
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

void EmulatorForm::runCommandLine(const QString &line)
{
    pmsbench::ParsedLine parsed = pmsbench::parseCommand(line);
    if (auto *command = std::get_if<pmsbench::Command>(&parsed)) {
        // The port field and a start go together, as with the button.
        if (auto *start = std::get_if<pmsbench::command::Start>(command)) {
            if (start->port)
                m_port->setText(*start->port);
            else
                start->port = m_port->text();
        }
        execute(*command);
    } else if (const auto *error = std::get_if<pmsbench::CommandError>(&parsed)) {
        logWriter()(pmsbench::logline::commandError(line, error->message));
    }
}
