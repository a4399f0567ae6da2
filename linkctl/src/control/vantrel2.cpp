// The control's public face: each method checks what it is given and hands
// the work to the part of the control that does it (vantrel2_p.h).

#include "control/vantrel2_p.h"

#include "classic/records.h"
#include "standard/cryptogram.h"
#include "serial/linesettings.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

// The threshold is warning, so the qCDebug traces of frames and link steps stay silent until a
// logging rule turns them on for "vantrel.wire", while the qCWarning lines are printed without
// one.
Q_LOGGING_CATEGORY(lcWire, "vantrel.wire", QtWarningMsg)

namespace vantrel {

namespace {

void showMessage(const QString &text)
{
    // A QMessageBox needs a QApplication; under a plain QCoreApplication, or with no application
    // object, the cast gives null and the text goes to standard error. exec() runs its own event
    // loop, so the caller gets control back only once the box is closed.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vantrelctl2"), text, QMessageBox::Ok);
        box.exec();
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Read as a signed 64-bit number so that "70000" and "-1" still parse and get the message about
// the range; only text that is no number, or one too long for 64 bits, is told as not a port
// number. Blanks around the number are allowed.
quint16 portNumber(const QString &localport)
{
    bool ok = false;
    const qlonglong port = localport.trimmed().toLongLong(&ok);
    if (!ok)
        throw LinkError(QStringLiteral("\"%1\" is not a port number").arg(localport));
    if (port < 1 || port > 65535)
        throw LinkError(QStringLiteral("port %1 is out of range (1 to 65535)").arg(port));
    return quint16(port);
}

} // namespace

VANTREL2::Private::Private(VANTREL2 *control)
    : q(control)
    , messageHook(showMessage)
    , socket(new LinkSocket(control))
    , framer([this](const Discard &discard) {
        // The discard comes as a reference for the length of this call, so the text for the queued
        // signal is made here, in the capture, and not when the signal is raised.
        qCDebug(lcWire).noquote() << "dropped" << describe(discard);
        // Told from the event loop: a host's handler may restart the link, and with it this framer.
        if (isStandard())
            QMetaObject::invokeMethod(
                q, [control = q, reason = describe(discard)] { emit control->RecordDropped(QString(), reason); },
                Qt::QueuedConnection);
    })
    , drainTimer(new QTimer(control))
{ }

VANTREL2::VANTREL2(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // The next batch waits for a zero timer rather than a posted event: posted
    // events keep coming under a flood and would starve the host's timers.
    d->drainTimer->setSingleShot(true);
    d->drainTimer->setInterval(0);
    connect(d->drainTimer, &QTimer::timeout, this, &VANTREL2::drain);
    // Every batch runs from the timer, whatever woke it: so each turn of the
    // event loop handles at most one batch, and nothing is received or raised
    // inside a method of ours (a record leaves from inside the method that
    // sends it, and the socket reports its progress or its loss right there).
    connect(d->socket, &LinkSocket::dataArrived, this, &VANTREL2::scheduleDrain);
    // Reading waits while replies back up; it goes on as they leave.
    connect(d->socket, &LinkSocket::bytesSent, this, &VANTREL2::scheduleDrain);
    // A resync goes on as the peer takes it; from the event loop, since the
    // socket may report its progress from inside a method of ours.
    connect(d->socket, &LinkSocket::bytesSent, this, [this] {
        // A feed timer that is already running is left alone: start(0) would restart it and cut
        // short the wait it was set for.
        if (!d->outgoing.empty() && !(d->feedTimer && d->feedTimer->isActive()))
            d->feedTimerMade().start(0);
    });
    // Only logged: the link that is up, or the listener, goes on as it was, and the host gets no
    // signal for it.
    connect(d->socket, &LinkSocket::acceptFailed, this,
            [](const QString &reason) { qCWarning(lcWire).noquote() << "cannot take a connection:" << reason; });
    connect(d->socket, &LinkSocket::peerClosed, this, &VANTREL2::onPeerClosed);
    // Both modes forget here what the connection before had begun. The standard mode goes on in
    // linkConnected(), which may close the new connection at once when the link is off.
    connect(d->socket, &LinkSocket::peerConnected, this, [this] {
        d->classicStarted = false;
        d->stateTouched();
        if (d->isStandard())
            d->linkConnected();
    });
    // The hotel's business day starts with the run.
    d->machine.setBusinessDate(QDate::currentDate());
}

VANTREL2::~VANTREL2()
{
    // Set before the reset, because Private::saveHotel() logs a failed save only while ending is
    // set. By then a queued HotelNotSaved could no longer reach the host: the object is gone
    // before the event loop would deliver it.
    d->ending = true;
    resetLink(); // saves the hotel as the link ends
    d->saveHotel(); // and without a link
}

// Throws LinkError when the file cannot be opened. The hotel and the file used until then stay in
// that case, since the new file is opened before anything is replaced.
void VANTREL2::keepHotelIn(const QString &path, const std::function<void(qsizetype read, qsizetype all)> &progress)
{
    d->keepHotelIn(path, progress);
}

// The other control has to be the one that holds the hotel's file itself, and has to have it
// already: hotelSaver() looks just one owner up, and the save reports are subscribed to here only
// if the owner's saver exists at this moment.
void VANTREL2::shareHotelWith(VANTREL2 &other)
{
    d->shareHotelWith(*other.d);
}

// Replaces the list and does not add to it. The entries are QPointers, so a control deleted later
// reads as null and tellOthers() passes over it, as it does over this control itself. A list that
// is not empty also makes tell() deliver its changes as those of several links.
void VANTREL2::setHotelAudience(const QList<VANTREL2 *> &others)
{
    d->audience.clear();
    for (VANTREL2 *other : others)
        d->audience.append(other);
}

// Does nothing on a control that shares another's hotel: only the control that opened the file has
// a saver of its own.
void VANTREL2::saveHotel()
{
    d->saveHotel();
}

void VANTREL2::setMessageHook(MessageHook hook)
{
    // An empty hook brings back the default, so init() can call messageHook without testing it.
    d->messageHook = hook ? std::move(hook) : MessageHook(showMessage);
}

void VANTREL2::setReadingPaused(bool paused)
{
    d->readingPaused = paused;
    if (paused)
        return;
    // While reading is paused, the clock tells the machine so at each tick; the last tick may be
    // up to a second old, so the time is brought up to now before the silence counts again.
    if (d->isStandard())
        d->machine.readingResumed(QDateTime::currentDateTime());
    // What arrived during the pause has had its dataArrived already, and no other may follow, so
    // the drain is started by hand.
    scheduleDrain();
}

// Empty or blank text gives a null address, the form in which init() logs a port without one. A
// bad address throws before the old one is replaced. A listener already open is not moved: the
// address is used when the port is opened next.
void VANTREL2::setListenAddress(const QString &address)
{
    const QString text = address.trimmed();
    QHostAddress parsed;
    if (!text.isEmpty() && !parsed.setAddress(text))
        throw LinkError(QStringLiteral("\"%1\" is not an IPv4 or IPv6 address").arg(address));
    d->listenAddress = parsed;
}

void VANTREL2::setLinkMode(LinkMode mode)
{
    if (mode == d->mode)
        return;
    // A link runs in one mode from start to end.
    resetLink();
    // Changed only after the reset, so the old link is taken down under the mode it ran in.
    // Nothing listens from here on until init() is called again.
    d->mode = mode;
}

LinkMode VANTREL2::linkMode() const
{
    return d->mode;
}

// The codec is kept twice, here for the frames and in the machine, and both must be set together.
// Any known encoding is taken at this point; whether the classic mode can work with it is tested
// in init(), since the mode may still change.
void VANTREL2::setEncoding(const QString &name)
{
    auto codec = WireCodec::forName(name);
    if (!codec)
        throw LinkError(QStringLiteral("unknown encoding \"%1\"").arg(name));
    d->codec = *codec;
    d->encodingName = codec->name();
    d->machine.setCodec(*codec);
}

QString VANTREL2::encoding() const
{
    return d->codec.name();
}

void VANTREL2::observeReceived(ReceivedObserver observer)
{
    d->receivedObserver = std::move(observer);
}

void VANTREL2::observeSent(ReceivedObserver observer)
{
    d->sentObserver = std::move(observer);
}

void VANTREL2::Resync()
{
    if (d->isStandard())
        d->apply(d->machine.resync(QDateTime::currentDateTime()), true);
}

LinkDeclaration VANTREL2::linkDeclaration() const
{
    const standard::Declaration &declaration = d->machine.declaration();
    LinkDeclaration result{d->machine.isUp(), declaration.interfaceName, declaration.version, {}};
    for (const standard::RecordDeclaration &record : declaration.records())
        result.records.append(DeclaredRecord{record.type, record.fieldIds});
    return result;
}

qsizetype VANTREL2::heldRecords() const
{
    return d->machine.heldCount();
}

// Builds a copy for display, with one moment taken for all guests, so that locators are judged by
// the same time. The copy does not follow later changes.
HotelState VANTREL2::hotel() const
{
    const standard::Hotel &hotel = d->machine.hotel();
    HotelState result{hotel.businessDate, hotel.auditRunning, {}};
    // Counted in one pass: a view of the hotel asks for it often, and a
    // count per guest over every wake-up would grow with the square of them.
    QHash<QString, qsizetype> wakeups;
    for (const standard::Wakeup &w : hotel.wakeups)
        ++wakeups[w.room];
    result.guests.reserve(hotel.guests.size());
    const QDateTime now = QDateTime::currentDateTime();
    for (const standard::Guest &g : hotel.guests) {
        const standard::Locator *locator = g.locatorAt(now);
        QStringList data;
        for (const QStringView id : standard::GuestDataFields) {
            const QString field = id.toString();
            const auto value = g.data.constFind(field);
            if (value != g.data.cend())
                data.append(field + *value);
        }
        // Wake-ups and keys are kept per room, so guests who share a room show the same numbers,
        // and a room without them gives 0. The balance is held in hundredths: 12345 becomes
        // 123.45. Each entry of data is the field's id with its value right behind it, in the
        // order of GuestDataFields.
        result.guests.append(HotelGuest{g.room, g.name, g.language, g.reservation, g.share, g.noPost,
                                        wakeups.value(g.room), g.messagesWaiting(), double(g.balance) / 100,
                                        g.folio.size(), hotel.keys.value(g.room).size(),
                                        locator ? locator->text : QString(), locator ? locator->until.time() : QTime(),
                                        std::move(data), g.virtualNumber, g.virtualPin});
    }
    return result;
}

// Refers to the hotel the machine works on, not to a snapshot: what a caller reads may change with
// the next record, so take hotel() for anything kept across turns of the event loop.
const standard::Hotel &VANTREL2::hotelData() const
{
    return d->machine.hotel();
}

// The hotel's commands answer with an empty string when done and with the reason when refused.
// This one makes no HotelChange, so no interface is told of it.
QString VANTREL2::SetNoPost(const QString &roomno, bool noPost)
{
    const QString refused = d->hotel().setNoPost(roomno, noPost);
    d->hotelTouched();
    return refused;
}

void VANTREL2::SetRemoteCheckout(bool enabled)
{
    d->hotel().remoteCheckout = enabled;
}

QString VANTREL2::StartNightAudit()
{
    // The way of most commands below: the hotel works out a HotelChange, and tell() either hands
    // back its refusal or delivers it on this link, which also marks the hotel for saving, and
    // then relays it to the audience.
    return d->tell(d->hotel().auditStart(QDateTime::currentDateTime()));
}

QString VANTREL2::EndNightAudit()
{
    return d->tell(d->hotel().auditEnd(QDateTime::currentDateTime()));
}

namespace {

const QString ClassicHasNoHotel = QStringLiteral("the classic link mode keeps no hotel");

} // namespace

QString VANTREL2::AddRooms(const QStringList &rooms)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    const QString refused = d->hotel().addRooms(rooms);
    // New rooms make no record, so tell() is not called; the touch and the request to save, which
    // apply() makes for other commands, are made here, and only when the hotel took the rooms.
    if (refused.isEmpty()) {
        d->hotelTouched();
        d->hotelChanged();
    }
    return refused;
}

QString VANTREL2::SetVirtualNumbers(const QString &range)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    const auto read = standard::virtualNumberRangeOf(range);
    // The variant holds either the range or the reason it cannot be read; on a reason the range
    // set before stays.
    if (const auto *problem = std::get_if<QString>(&read))
        return *problem;
    d->hotel().virtualNumbers = std::get<standard::VirtualNumberRange>(read);
    return {};
}

QString VANTREL2::SetLinkConfiguration(const LinkConfigurationSettings &settings)
{
    auto configuration
        = standard::LinkConfiguration::of(settings.hotelId, settings.paymentMethods, settings.versions);
    if (const auto *problem = std::get_if<QString>(&configuration))
        return *problem;
    d->machine.setLinkConfiguration(std::get<standard::LinkConfiguration>(std::move(configuration)));
    return {};
}

QString VANTREL2::ChangeRoom(const QString &fromroom, const QString &toroom, bool guestshare)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().roomChange(fromroom, toroom, guestshare));
}

QString VANTREL2::ChangeName(const QString &roomno, const QString &guestname, const QString &guestlanguage)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    // An empty language is passed as nullopt, so that the hotel can tell a language not given from
    // one that is.
    return d->tell(d->hotel().nameChange(roomno, guestname,
                                         guestlanguage.isEmpty() ? std::nullopt : std::optional(guestlanguage)));
}

namespace {

// Guest data as the hotel takes it; a value that would break its record is
// refused.
std::variant<QList<std::pair<QString, QString>>, QString> hotelGuestData(const QList<QPair<QString, QString>> &data)
{
    QList<std::pair<QString, QString>> fields;
    for (const auto &[id, value] : data) {
        if (std::find(std::begin(standard::GuestDataFields), std::end(standard::GuestDataFields), id)
            == std::end(standard::GuestDataFields))
            return QStringLiteral("%1 is not a field of the guest's data").arg(id);
        // "|" ends a field in a record, so a value such as "A|RN102" would be read as two fields,
        // the second naming another room. The first bad field refuses the whole list, before the
        // hotel has seen any of it.
        if (std::any_of(value.begin(), value.end(), [](QChar c) { return c == u'|' || isControl(c.unicode()); }))
            return QStringLiteral("the value of %1 holds \"|\" or a control character").arg(id);
        fields.append({id, value});
    }
    return fields;
}

} // namespace

QString VANTREL2::CheckInGuest(const QString &roomno, const QString &guestname, const QString &guestlanguage,
                               bool guestshare, const QList<QPair<QString, QString>> &guestdata)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    const auto fields = hotelGuestData(guestdata);
    if (const QString *problem = std::get_if<QString>(&fields))
        return *problem;
    auto record = records::checkin(roomno, guestname, guestlanguage, guestshare);
    if (!record)
        return QStringLiteral("no room given");
    // Relies on the check-in record ending with "|": each field is put behind it as id, value and
    // a closing "|", which keeps that form for the next one.
    for (const auto &[id, value] : std::get<0>(fields))
        *record += id + value + u'|';
    return d->tell(d->hotel().operatorRecord(*record));
}

QString VANTREL2::ChangeGuestData(const QString &roomno, const QList<QPair<QString, QString>> &guestdata)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    const auto fields = hotelGuestData(guestdata);
    if (const QString *problem = std::get_if<QString>(&fields))
        return *problem;
    return d->tell(d->hotel().guestData(roomno, std::get<0>(fields)));
}

QString VANTREL2::SetRoomEquipment(const QString &roomno, const RoomEquipmentChange &change)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().setEquipment(roomno, {change.classOfService, change.doNotDisturb, change.messageLamp}));
}

namespace {

standard::KeyOrder keyOrder(const KeyRequest &request)
{
    // The kind is converted by its number, so both enumerations must list their kinds with the
    // same values; a kind added to one needs the same place in the other.
    return {standard::KeyOrder::Kind(request.kind), request.count, request.encoder, request.station, request.sharer};
}

} // namespace

QString VANTREL2::MakeKeys(const QString &roomno, const KeyRequest &request)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().makeKeys(roomno, keyOrder(request), QDateTime::currentDateTime()));
}

QString VANTREL2::DeleteKeys(const QString &roomno, const KeyRequest &request)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().deleteKeys(roomno, keyOrder(request), QDateTime::currentDateTime()));
}

QString VANTREL2::ChangeKeys(const QString &roomno, const QString &toroom, const QString &departure,
                             const KeyRequest &request)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().changeKeys(roomno, toroom, departure, keyOrder(request), QDateTime::currentDateTime()));
}

QString VANTREL2::ReadKey(const KeyRequest &request)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().readKey(keyOrder(request), QDateTime::currentDateTime()));
}

QString VANTREL2::SetLocator(const QString &roomno, const QString &text, std::optional<QTime> until)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    // A locator is kept in the hotel alone: there is no HotelChange and nothing is sent. hotel()
    // shows it for as long as locatorAt() finds it for the current time.
    const QString refused = d->hotel().setLocator(roomno, text, until, QDateTime::currentDateTime());
    d->hotelTouched();
    return refused;
}

QString VANTREL2::ClearLocator(const QString &roomno)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    const QString refused = d->hotel().clearLocator(roomno);
    d->hotelTouched();
    return refused;
}

QString VANTREL2::LeaveMessage(const QString &roomno, qint64 messageno, const QString &message)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().leaveMessage(roomno, messageno, message, QDateTime::currentDateTime()));
}

QString VANTREL2::DeleteMessage(const QString &roomno, qint64 messageno)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().deleteMessage(roomno, messageno, QDateTime::currentDateTime()));
}

void VANTREL2::setPostingAnswers(const PostingAnswers &answers)
{
    d->machine.setAnswerMode({answers.status, answers.count, answers.delaySeconds, answers.silent});
}

PostingAnswers VANTREL2::postingAnswers() const
{
    const standard::AnswerMode &mode = d->machine.answerMode();
    // The count comes from the machine's postingsLeft, so a caller should not expect to read back
    // the number it last set.
    return {mode.postings, mode.postingsLeft, mode.delaySeconds, mode.silent};
}

// The public header repeats the machine's limit; the build stops here if one of the two is changed
// alone.
static_assert(VANTREL2::ShownWarningsPerRule == standard::Conformance::ShownPerRule);

void VANTREL2::setResyncPace(int recordsPerSecond)
{
    // A negative pace is kept as 0.
    d->resyncPace = std::max(recordsPerSecond, 0);
}

QList<VANTREL2::ConformanceRule> VANTREL2::conformanceRules()
{
    QList<ConformanceRule> result;
    for (const standard::RuleInfo &rule : standard::rules())
        result.append({QLatin1StringView(rule.id), QLatin1StringView(rule.meaning), QLatin1StringView(rule.basis)});
    return result;
}

void VANTREL2::setClockTolerance(int minutes)
{
    d->machine.setClockTolerance(minutes);
}

QList<QPair<QString, qsizetype>> VANTREL2::conformanceCounts() const
{
    QList<QPair<QString, qsizetype>> result;
    const auto &counts = d->machine.warningCounts();
    // Counts and rules are matched by position, so the two tables must keep the same order. Rules
    // without a warning are left out.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            result.append({QLatin1StringView(standard::rules()[i].id), counts[i]});
    }
    return result;
}

void VANTREL2::setSilenceLimit(int seconds, bool closeSilent)
{
    d->machine.setSilenceLimit(seconds, closeSilent);
}

LinkState VANTREL2::linkState() const
{
    return d->state();
}

namespace {

const QString NoInterface = QStringLiteral("no interface is connected");

} // namespace

// Ends the connection without a word to the interface. What a stall held back is not sent first,
// unlike in EndLink().
QString VANTREL2::DropLink()
{
    if (!d->socket->isConnected())
        return NoInterface;
    d->unstall(false);
    qCDebug(lcWire) << "dropping the connection without LE";
    if (!d->isStandard()) {
        d->classicGone();
        return {};
    }
    standard::Actions actions = d->machine.dropLink();
    // The socket can be connected while the machine has nothing to end. The Close put in here
    // makes apply() reach linkGone() all the same, so the connection is closed in either case.
    if (actions.empty())
        actions.emplace_back(standard::Close{});
    d->apply(actions, true);
    return {};
}

QString VANTREL2::EndLink()
{
    if (!d->socket->isConnected())
        return NoInterface;
    d->unstall(true);
    const QDateTime now = QDateTime::currentDateTime();
    // The classic link waits for no answer: the connection is given up right behind its closing
    // record.
    if (!d->isStandard()) {
        d->transmit(records::linkEnd(now));
        d->classicGone();
        return {};
    }
    // The LE goes now, ahead of whatever waits for the interface to read;
    // the connection closes when the interface answers it, or on time.
    if (d->machine.isEnding())
        return QStringLiteral("the link is ending already: its LE waits for the interface's");
    // Has to come before dropOutgoing(), which would throw away the OK answers still waiting for
    // the hotel's file; the interface would then post again what is booked.
    d->sendBookedAnswers();
    d->dropOutgoing(QStringLiteral("the link was ended before it could leave"));
    standard::Actions actions = d->machine.endLink(now);
    if (actions.empty())
        actions.emplace_back(standard::Close{});
    // Returns without waiting for the interface's LE: apply() starts the end timer through
    // watchEnding(), and the event loop does the rest. resetLink() waits on the spot instead.
    d->apply(actions, true);
    return {};
}

QString VANTREL2::StallLink(int seconds)
{
    if (seconds < 0 || seconds > MaxStallSeconds)
        return QStringLiteral("a stall lasts 0 to %1 s, not %2").arg(MaxStallSeconds).arg(seconds);
    if (!d->socket->isConnected())
        return NoInterface;
    qCDebug(lcWire) << "stalling the link for" << seconds << "s";
    // A second call replaces the time that is left and does not add to it; 0 lets the timer fire
    // on the next turn of the event loop. MaxStallSeconds must stay below 2147484, or the
    // milliseconds no longer fit an int.
    d->stallTimerMade().start(seconds * 1000);
    return {};
}

QString VANTREL2::garbledRecord()
{
    return QStringLiteral("ZZ|RN101|");
}

QString VANTREL2::SendGarbled()
{
    if (!d->socket->isConnected())
        return NoInterface;
    // With records still waiting, this one takes its place behind them, as apply() does for its
    // own, so that nothing overtakes the queue.
    if (d->isStandard() && !d->outgoing.empty())
        d->queue(standard::Send{garbledRecord()});
    else
        d->transmit(garbledRecord());
    return {};
}

void VANTREL2::setAuthenticationKey(const QByteArray &key)
{
    // Thrown before the machine is touched, so a key of the wrong length leaves the one in use in
    // place.
    if (!key.isEmpty() && key.size() != standard::AuthKeyBytes)
        throw LinkError(
            QStringLiteral("an authentication key is %1 bytes, not %2").arg(standard::AuthKeyBytes).arg(key.size()));
    d->machine.setAuthKey(key);
}

QString VANTREL2::EnableLink()
{
    if (!d->linkOff)
        return QStringLiteral("the link is not off");
    // linkOff is set in apply() when an interface turns out not authentic, and linkConnected()
    // then closes new connections. Clearing it connects nobody: the interface has to call again.
    d->linkOff = false;
    qCDebug(lcWire) << "the link is enabled again: the next connection is taken";
    d->stateTouched();
    return {};
}

void VANTREL2::init(const QString &localport)
{
    // Told through the hook rather than thrown, and before the reset, so a link that is running
    // goes on.
    if (localport.isEmpty()) {
        d->messageHook(QStringLiteral("Failed to init: no remote port or ip address"));
        return;
    }
    // The old link ends before the new port is read or opened, so a call that throws further down
    // leaves the control with no link at all.
    resetLink();
    const bool onSerial = localport.startsWith(serial::SerialPrefix);
    const quint16 port = onSerial ? 0 : portNumber(localport);
    // Checked at the start of the link because mode and encoding can be set in either order.
    if (!d->isStandard() && !d->codec.keepsAsciiApart())
        throw LinkError(classicCodePageProblem(d->codec.name()));
    if (onSerial) {
        d->openSerialLine(QStringView(localport).sliced(serial::SerialPrefix.size()));
    } else {
        // The standard mode keeps its listener open beside a connection, which is why
        // linkConnected() may meet a new connection while the machine still holds the old one.
        // listenAgain() then usually finds the port open.
        d->socket->setKeepListening(d->isStandard());
        d->socket->listen(d->listenAddress, port);
    }
    // Kept only once listening has worked; listenAgain() opens this same port later.
    d->port = port;
    d->stateTouched();
    // Last, so that a listen() that throws leaves no clock running. resetLink() has stopped the
    // one before.
    if (d->isStandard())
        d->startClock();
    if (onSerial)
        qCDebug(lcWire).noquote() << "on the serial line" << serialLineState();
    else if (d->listenAddress.isNull())
        qCDebug(lcWire).noquote() << "listening on port" << port;
    else
        qCDebug(lcWire).noquote() << "listening on" << d->listenAddress.toString() << "port" << port;
}

void VANTREL2::StopCom()
{
    resetLink();
}

void VANTREL2::resetLink()
{
    // What waits for a stall's end leaves before the link's last words.
    d->unstall(true);
    d->classicStarted = false;
    d->interfaceLeft = false;
    d->stateTouched();
    // Needs the socket and the framer as they are, so it precedes close() and reset(). It can
    // block: up to a second for the LE to leave, then EndAnswerSeconds for the interface's answer.
    d->endStandardLink();
    // The ticker holds a callback with a pointer to this control's private part, so it must be
    // taken off before that part can go.
    d->stopClock();
    // A host handler may call this from inside apply(); the new generation makes that loop stop
    // before it carries out actions of the old link.
    ++d->generation;
    d->socket->close();
    d->framer.reset();
    d->peerClosed = false;
    d->stoppedRaised = false;
}

void VANTREL2::WakeupRequest(const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    sendRecord(records::wakeupRequest(roomnumber, wkdate, wktime));
}

void VANTREL2::WakeupCancel(const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    sendRecord(records::wakeupCancel(roomnumber, wkdate, wktime));
}

void VANTREL2::CheckinClient(const QString &roomno, const QString &guestname, const QString &guestlanguage,
                             bool guestshare)
{
    // Without a usable room there is no record, and the call ends with no signal; CheckInGuest()
    // gives a reason instead.
    if (auto record = records::checkin(roomno, guestname, guestlanguage, guestshare))
        sendRecord(*record);
}

void VANTREL2::guestchange()
{
    sendRecord(records::guestChange());
}

void VANTREL2::CheckoutClient(const QString &roomno, bool guestshare)
{
    if (auto record = records::checkout(roomno, guestshare))
        sendRecord(*record);
}

void VANTREL2::SetDND(const QString &roomno, bool dnd)
{
    if (auto record = records::doNotDisturb(roomno, dnd))
        sendRecord(*record);
}

void VANTREL2::SetPhoneBarring(const QString &roomno, const QString &barstatus)
{
    if (auto record = records::phoneBarring(roomno, barstatus))
        sendRecord(*record);
}

void VANTREL2::SendMessageToPhone(const QString &roomno, const qint32 &messageno, const QString &message)
{
    // Made in both modes: the classic link sends it, while the standard one needs it only to name
    // the record in RecordRefused.
    const auto record = records::messageToPhone(roomno, messageno, message);
    if (!record)
        return;
    if (!d->isStandard()) {
        sendRecord(*record);
        return;
    }
    // The hotel keeps the message; a refusal is told as the control tells
    // every record it does not send: from the event loop.
    if (const QString refused = LeaveMessage(roomno, messageno, message); !refused.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, record = *record, refused] { emit RecordRefused(record, refused); }, Qt::QueuedConnection);
}

void VANTREL2::sendRecord(const QString &record)
{
    if (!d->isStandard()) {
        d->transmit(record);
        return;
    }
    // In the standard mode a record passes through the hotel first, which may refuse it. These
    // methods return nothing, so the refusal goes as a notice through apply(), which raises it
    // from the event loop after the host's call has returned.
    const standard::HotelChange change = d->hotel().operatorRecord(record);
    if (change.refused.isEmpty())
        d->tell(change);
    else
        d->apply({standard::Notice{standard::RecordRefused{record, change.refused}}}, true);
}

} // namespace vantrel
