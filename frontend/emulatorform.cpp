/*
 * Builds the main window and turns its buttons into calls on the link control it owns. A
 * successful start enables the command buttons, and the end of communication disables them again.
 * A command button shows its dialog, waits until it is hidden and then acts on the fields left
 * behind. Reports of the link reach the log through the writer from logWriter(), so the log has to
 * exist before the link is connected.
 */
#include "emulatorform.h"

#include "activitylog.h"
#include "commands.h"
#include "loglines.h"
#include "logo.h"
#include "twips.h"

#include <vantrel/vantrel2.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// In twips, 1440 to the inch: at 96 dots per inch this is 692 by 583 pixels.
constexpr QRect ClientArea(0, 0, 10380, 8745);

} // namespace

EmulatorForm::EmulatorForm(QWidget *parent)
    : QWidget(parent)
    // Created first, so that it is also destroyed first: no event of the
    // control can reach a control of the window that is already gone.
    , m_link(new vantrel::VANTREL2(this))
{
    m_link->setObjectName(QStringLiteral("VANTREL1"));
    setWindowTitle(QStringLiteral("Corvane PMS Simulator"));
    setWindowIcon(pmsbench::windowIcon());
    setFixedSize(pmsbench::twipsToPixels(*this, ClientArea).size());
    pmsbench::useFormFont(*this);
    // Has to come before connectLink(), which hands out a writer holding the log's pointer and so
    // needs m_log to be set.
    createControls();
    pmsbench::fitFormFont(*this);
    connectLink();
}

// Takes twips and returns pixels for this window; at 96 dots per inch a left of 120 becomes 8.
QRect EmulatorForm::place(int left, int top, int width, int height) const
{
    return pmsbench::twipsToPixels(*this, QRect(left, top, width, height));
}

// The geometry is in pixels already, so callers pass it through place() first. The window, as
// parent, deletes the button.
QPushButton *EmulatorForm::addButton(const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

void EmulatorForm::createControls()
{
    m_portLabel = new QLabel(QStringLiteral("TCP-Port"), this);
    m_portLabel->setObjectName(QStringLiteral("Label1"));
    m_portLabel->setGeometry(place(120, 120, 855, 255));

    m_port = new QLineEdit(QStringLiteral("5010"), this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setGeometry(place(960, 120, 735, 285));

    m_start = addButton("Command1", QStringLiteral("Start Emulator"), place(1800, 120, 1575, 375));
    m_checkIn = addButton("Command2", QStringLiteral("Guest Check In "), place(120, 720, 1575, 495));
    m_checkOut = addButton("Command3", QStringLiteral("Guest Check Out"), place(1800, 720, 1575, 495));
    m_changeRoom = addButton("Command7", QStringLiteral("Guest Change Room"), place(3480, 720, 1575, 495));
    m_voiceMail = addButton("Command10", QStringLiteral("Generate Voice Mail"), place(5160, 720, 1575, 495));
    m_phoneBarring = addButton("Command6", QStringLiteral("Telephone Barring"), place(120, 1320, 1575, 495));
    m_doNotDisturb = addButton("Command8", QStringLiteral("Set Do not Disturb"), place(1800, 1320, 1575, 495));
    m_setWakeup = addButton("Command4", QStringLiteral("Set Wakeup Call"), place(3480, 1320, 1575, 495));
    m_cancelWakeup = addButton("Command5", QStringLiteral("Cancel Wakeup"), place(5160, 1320, 1575, 495));

    m_logLabel = new QLabel(QStringLiteral("Log Window"), this);
    m_logLabel->setObjectName(QStringLiteral("Label2"));
    m_logLabel->setGeometry(place(120, 2040, 1815, 255));

    m_log = new ActivityLog(this);
    m_log->setObjectName(QStringLiteral("Text1"));
    m_log->setGeometry(place(0, 2400, 10215, 4455));

    m_clearLog = addButton("Command9", QStringLiteral("Clear Log"), place(120, 7080, 1335, 495));

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("Picture1"));
    m_logo->setGeometry(place(2040, 7080, 3945, 1455));
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_logo->setPixmap(pmsbench::logoPixmap());

    // The buttons that follow the state of the link. Changing rooms and voice mail are not among
    // them and stay enabled throughout.
    m_commandButtons = {m_checkIn, m_checkOut, m_setWakeup, m_cancelWakeup, m_phoneBarring, m_doNotDisturb};
    setCommandButtonsEnabled(false);

    connect(m_start, &QPushButton::clicked, this, &EmulatorForm::start);
    // Needs no input from the operator, so it calls the control directly instead of showing a
    // dialog.
    connect(m_changeRoom, &QPushButton::clicked, this, [this] { m_link->guestchange(); });
    connect(m_clearLog, &QPushButton::clicked, m_log, &ActivityLog::clear);
    // "Generate Voice Mail" has no action.
    connect(m_checkIn, &QPushButton::clicked, this, &EmulatorForm::checkInGuest);
    connect(m_checkOut, &QPushButton::clicked, this, &EmulatorForm::checkOutGuest);
    connect(m_setWakeup, &QPushButton::clicked, this, &EmulatorForm::setWakeupCall);
    connect(m_cancelWakeup, &QPushButton::clicked, this, &EmulatorForm::cancelWakeupCall);
    connect(m_phoneBarring, &QPushButton::clicked, this, &EmulatorForm::changePhoneBarring);
    connect(m_doNotDisturb, &QPushButton::clicked, this, &EmulatorForm::changeDoNotDisturb);
}

// Meant to run once: a second call would connect the signal twice, and each end of communication
// would then be logged twice.
void EmulatorForm::connectLink()
{
    pmsbench::logReports(*m_link, logWriter());
    connect(m_link, &vantrel::VANTREL2::EndOfCommunication, this, &EmulatorForm::endOfCommunication);
}

// The writer copies the log's pointer and not the window's, so it may be kept after this call but
// must not be used once the log is gone.
pmsbench::LineWriter EmulatorForm::logWriter()
{
    return [log = m_log](const QString &line) { log->writeLine(line); };
}

// The Start button is never disabled, so this can also run while a link is up, with whatever port
// the box then holds.
void EmulatorForm::start()
{
    try {
        pmsbench::startEmulator(*m_link, m_port->text(), logWriter());
    } catch (const vantrel::LinkError &error) {
        // The log and the buttons stay as they were; the operator learns why,
        // and that the link is gone.
        QMessageBox::warning(this, windowTitle(), pmsbench::startFailedText(error.message()));
        // Without this return a failed first start would enable the command buttons with nothing
        // listening.
        return;
    }
    setCommandButtonsEnabled(true);
}

// Disabling the buttons stops new commands only; a handler already waiting in its dialog goes on.
// The next successful start() enables them again.
void EmulatorForm::endOfCommunication()
{
    m_log->writeLineKeepingCaret(pmsbench::endOfCommunicationLine());
    setCommandButtonsEnabled(false);
}

void EmulatorForm::setCommandButtonsEnabled(bool enabled)
{
    for (QPushButton *button : m_commandButtons)
        button->setEnabled(enabled);
}

// Each command clears the dialog's confirm flag, shows the dialog and, once it
// is hidden, gives the command if the operator confirmed it. The link may
// have ended meanwhile; the command still runs, and its record is lost.

void EmulatorForm::checkInGuest()
{
    auto &form = m_dialogs.checkin;
    // The fields outlive each showing. Without this, cancelling after a confirmed check-in would
    // find the flag still set and check the same guest in again.
    form.fields.checkin = false;
    form.exec();
    // Safe to read although exec() may have deleted a dialog closed by its frame: the fields
    // belong to the form, not to the widget.
    const auto &fields = form.fields;
    if (fields.checkin)
        pmsbench::checkIn(*m_link, fields.roomno, fields.guestname, fields.guestlanguage, fields.guestsharer);
}

void EmulatorForm::checkOutGuest()
{
    auto &form = m_dialogs.checkout;
    form.fields.checkout = false;
    form.exec();
    // Check-out, like check-in, is given no log writer; the wake-up, barring and do-not-disturb
    // commands are.
    if (form.fields.checkout)
        pmsbench::checkOut(*m_link, form.fields.roomno, form.fields.guestsharer);
}

void EmulatorForm::setWakeupCall()
{
    auto &form = m_dialogs.wakeupCall;
    form.fields.setwakeup = false;
    form.exec();
    const auto &fields = form.fields;
    if (fields.setwakeup)
        pmsbench::setWakeupCall(*m_link, fields.roomno, fields.wakeupdate, fields.wakeuptime, logWriter());
}

void EmulatorForm::cancelWakeupCall()
{
    // A form of its own, apart from the one for setting a call, so each keeps its own room, date
    // and time between showings.
    auto &form = m_dialogs.wakeupCancel;
    form.fields.setwakeup = false;
    form.exec();
    const auto &fields = form.fields;
    if (fields.setwakeup)
        pmsbench::cancelWakeupCall(*m_link, fields.roomno, fields.wakeupdate, fields.wakeuptime, logWriter());
}

void EmulatorForm::changePhoneBarring()
{
    auto &form = m_dialogs.phonebar;
    form.fields.checkout = false;
    form.exec();
    // The flag tells whether a button was confirmed, bar tells which one. Unbar leaves the flag
    // true and bar 0, so false is passed on; testing bar alone would take it for a cancel.
    if (form.fields.checkout)
        pmsbench::setPhoneBarring(*m_link, form.fields.roomno, form.fields.bar != 0, logWriter());
}

void EmulatorForm::changeDoNotDisturb()
{
    // The same dialog class as for barring, with separate fields: here bar 1 means do-not-disturb
    // on and 0 means off.
    auto &form = m_dialogs.dnd;
    form.fields.checkout = false;
    form.exec();
    if (form.fields.checkout)
        pmsbench::setDoNotDisturb(*m_link, form.fields.roomno, form.fields.bar != 0, logWriter());
}
