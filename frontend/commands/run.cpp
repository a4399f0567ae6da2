/*
 * Carries one command out on one link and logs the outcome. run() wraps the link, the command, the
 * line writer and the link's name in a Runner, and std::visit calls the arm of the kind held. Arms
 * that need it first turn the command away through otherLink() or standardOnly(), then call the
 * link control and give its reply to refusedIf(), where an empty text means accepted. The
 * conditions rely on short-circuit order: a command turned away never reaches the control, and a
 * refused one gets no success line.
 */
#include "commands/run.h"

#include "commands/grammar.h"

#include "classic/timestamps.h"

#include <vantrel/vantrel2.h>

namespace pmsbench {

// The command's limit and the control's are separate constants; the build stops when they differ,
// so a stall length within one is within the other.
static_assert(command::MaxStallSeconds == vantrel::VANTREL2::MaxStallSeconds);

namespace {

using namespace command;

// One arm per kind of command, each carrying it out on the link; std::visit
// finds none for a kind without its own.
struct Runner
{
    // References all through: a Runner must not outlive the arguments of run().
    vantrel::VANTREL2 &link;
    // The whole command, beside the kind each arm receives, so that the shared helpers can name it
    // in log lines without knowing the kind.
    const Command &command;
    const LineWriter &writeLine;
    const QString &linkName;

    void operator()(const Start &c) const
    {
        // Goes first: when init throws, neither line below is written and the log claims no start.
        link.init(c.port.value_or(QLatin1String(DefaultPort)));
        writeLine(logline::startRequested(c.port.value_or(QLatin1String(DefaultPort))));
        writeLine(logline::startHint());
        // Else every posting would be answered NA with nothing to say why.
        if (link.linkMode() == vantrel::LinkMode::Standard && link.hotel().auditRunning)
            writeLine(logline::nightAuditRunning(link.hotel().businessDate));
    }

    // The guest's data need the hotel: the classic mode's check-in stays as it is.
    // Keys asked for at check-in follow the GI, once the guest is in; a
    // sharer's are duplicates under its own G#, the room's keys stay valid.
    void operator()(const CheckIn &c) const
    {
        // Without data or keys the check-in works in either mode. Otherwise the order matters:
        // mode, then check-in, then keys, so a refused check-in asks for no keys.
        if (c.data.isEmpty() && c.keys == 0)
            link.CheckinClient(c.room, c.guestname, c.language, c.share);
        else if (!standardOnly()
                 && !refusedIf(link.CheckInGuest(c.room, c.guestname, c.language, c.share, fields(c.data)))
                 && c.keys > 0)
            (*this)(Key{Key::New, c.room, c.keys, c.share ? Key::Duplicates : Key::NewKeys, {}, {}}, c.share);
    }

    void operator()(const GuestData &c) const
    {
        if (!standardOnly())
            refusedIf(link.ChangeGuestData(c.room, fields(c.data)));
    }

    void operator()(const CheckOut &c) const { link.CheckoutClient(c.room, c.share); }

    void operator()(const WakeupCall &c) const
    {
        // An empty room ends the command silently, with no call and no log line; the three arms
        // below do the same.
        if (c.room.isEmpty())
            return;
        // The link takes date and time as field text, while the log line gets the values
        // themselves.
        link.WakeupRequest(c.room, vantrel::timestamps::dateField(c.date), vantrel::timestamps::timeField(c.time));
        writeLine(logline::wakeupCall(c.room, c.date, c.time));
    }

    void operator()(const WakeupCancel &c) const
    {
        if (c.room.isEmpty())
            return;
        link.WakeupCancel(c.room, vantrel::timestamps::dateField(c.date), vantrel::timestamps::timeField(c.time));
        writeLine(logline::wakeupCallCancel(c.room, c.date, c.time));
    }

    void operator()(const PhoneBarring &c) const
    {
        if (c.room.isEmpty())
            return;
        // The digit runs against the flag: barring passes "0", lifting the bar passes "3".
        link.SetPhoneBarring(c.room, c.bar ? QStringLiteral("0") : QStringLiteral("3"));
        writeLine(logline::phoneBarring(c.room, c.bar));
    }

    void operator()(const DoNotDisturb &c) const
    {
        if (c.room.isEmpty())
            return;
        link.SetDND(c.room, c.on);
        writeLine(logline::doNotDisturb(c.room, c.on));
    }

    void operator()(const RoomChange &c) const
    {
        if (c.from.isEmpty() && c.to.isEmpty())
            link.guestchange();
        else if (!standardOnly())
            refusedIf(link.ChangeRoom(c.from, c.to, c.share));
    }

    void operator()(const NameChange &c) const
    {
        if (!standardOnly())
            refusedIf(link.ChangeName(c.room, c.name, c.language));
    }

    void operator()(const Equipment &c) const
    {
        if (!standardOnly()
            && !refusedIf(link.SetRoomEquipment(c.room, {c.classOfService, c.doNotDisturb, c.messageLamp})))
            writeLine(logline::equipment(c.room, c.classOfService, c.doNotDisturb, c.messageLamp));
    }

    void operator()(const Message &c) const
    {
        // Both modes have a message call, so nothing is turned away here; only the standard one
        // returns a reason that can be logged.
        if (link.linkMode() != vantrel::LinkMode::Standard)
            link.SendMessageToPhone(c.room, c.number, c.text);
        else
            refusedIf(link.LeaveMessage(c.room, c.number, c.text));
    }

    void operator()(const MessageDelete &c) const
    {
        if (!standardOnly())
            refusedIf(link.DeleteMessage(c.room, c.number));
    }

    void operator()(const ShowLink &) const
    {
        if (standardOnly())
            return;
        const vantrel::LinkDeclaration declaration = link.linkDeclaration();
        QList<DeclaredRecordText> records;
        for (const vantrel::DeclaredRecord &record : declaration.records)
            records.append({record.type, record.fieldIds});
        for (const LogLine &line :
             logline::linkDeclaration(declaration.up, declaration.interfaceName, declaration.version, records))
            writeLine(line);
    }

    void operator()(const Resync &) const
    {
        if (!standardOnly())
            link.Resync();
    }

    void operator()(const Rooms &c) const
    {
        if (!standardOnly() && !refusedIf(link.AddRooms(c.rooms)))
            writeLine(logline::roomsAdded(c.list, c.rooms.size()));
    }

    void operator()(const NoPost &c) const
    {
        if (!standardOnly() && !refusedIf(link.SetNoPost(c.room, c.on)))
            writeLine(logline::noPost(c.room, c.on));
    }

    void operator()(const Answer &c) const
    {
        // The name is tested before the mode, so a command for another link gets one line, about
        // the name.
        if (!otherLink(c.link) && !standardOnly())
            link.setPostingAnswers(answers(c));
    }

    void operator()(const Fault &c) const
    {
        if (!otherLink(c.link))
            fault(c);
    }

    void operator()(const Audit &c) const
    {
        // The business date is read after the call has returned, so the line shows the date as the
        // audit's start or end left it.
        if (!standardOnly() && !refusedIf(c.start ? link.StartNightAudit() : link.EndNightAudit()))
            writeLine(logline::nightAudit(c.start, link.hotel().businessDate));
    }

    void operator()(const Guests &) const
    {
        if (standardOnly())
            return;
        // One copy serves the header and the rows, so the guest count matches the guests listed.
        const vantrel::HotelState hotel = link.hotel();
        writeLine(logline::hotelHeader(hotel.businessDate, hotel.auditRunning, hotel.guests.size()));
        for (const vantrel::HotelGuest &g : hotel.guests)
            writeLine(logline::hotelGuest({g.room, g.name, g.language, g.reservation, g.share, g.noPost, g.wakeups,
                                           g.balance, g.messagesWaiting, g.keys,
                                           logline::locatorShown(g.locator, g.locatorUntil), g.virtualNumber,
                                           g.virtualPin, g.data.join(u' ')}));
    }

    void operator()(const ClearLog &) const { }

    void operator()(const Quit &) const { }

    void operator()(const LinkEnable &c) const
    {
        if (!otherLink(c.link) && !standardOnly() && !refusedIf(link.EnableLink()))
            writeLine(logline::linkEnabled(linkName));
    }

    void operator()(const RemoteCheckout &c) const
    {
        if (standardOnly())
            return;
        link.SetRemoteCheckout(c.on);
        writeLine(logline::remoteCheckoutSetting(c.on));
    }

    // std::visit passes the command alone, so sharer is false for a key command of its own; the
    // check-in arm sets it.
    void operator()(const Key &c, bool sharer = false) const
    {
        if (standardOnly())
            return;
        // The type is converted by its number: the enumerators of Key and KeyRequest::Kind must
        // keep the same order.
        const vantrel::KeyRequest request{vantrel::KeyRequest::Kind(c.type), c.count,
                                          c.encoder.value_or(QLatin1StringView(DefaultEncoder)),
                                          c.station.value_or(QLatin1StringView(DefaultStation)), sharer};
        QString refused;
        switch (c.what) {
        case Key::New:
            refused = link.MakeKeys(c.room, request);
            break;
        case Key::Delete:
            refused = link.DeleteKeys(c.room, request);
            break;
        case Key::Change:
            refused = link.ChangeKeys(c.room, c.to, c.departure, request);
            break;
        case Key::Read:
            refused = link.ReadKey(request);
            break;
        }
        // Both tables are indexed by enumerator value, so their order must follow Key's enums, and
        // a new enumerator needs its entry or the index runs past the end.
        static const char *const Records[] = {"KR", "KD", "KM", "KZ"};
        static const char *const Types[] = {"new", "duplicate", "oneshot"};
        // Count and type are logged for new keys alone; the other requests show 0 and an empty
        // type.
        if (!refusedIf(refused))
            writeLine(logline::keyRequest(QLatin1StringView(Records[c.what]), c.room, c.what == Key::New ? c.count : 0,
                                          c.what == Key::New ? QLatin1StringView(Types[c.type]) : QString(),
                                          request.encoder, request.station, c.to, c.departure));
    }

    void operator()(const Locator &c) const
    {
        if (standardOnly())
            return;
        // An empty text means clear, so a locator can't be set to nothing.
        if (c.text.isEmpty()) {
            if (!refusedIf(link.ClearLocator(c.room)))
                writeLine(logline::locator(QStringLiteral("clear"), c.room, {}, QStringLiteral("OK"), {}, {}));
            return;
        }
        // Without a time the locator holds until 23:59, logged as "2359"; 8:05 would show as
        // "0805".
        const QTime until = c.until.value_or(QTime(23, 59));
        if (!refusedIf(link.SetLocator(c.room, c.text, until)))
            writeLine(logline::locator(QStringLiteral("set"), c.room, {}, QStringLiteral("OK"), c.text,
                                       until.toString(u"HHmm")));
    }

    void operator()(const SerialFault &c) const
    {
        if (otherLink(c.link))
            return;
        using vantrel::VANTREL2;
        // Matched by name, not by number, so the two enums may order their values differently.
        // Whatever is neither Nak nor NoAck becomes BadLrc.
        const VANTREL2::SerialFault what = c.what == SerialFault::Nak ? VANTREL2::SerialFault::Nak
            : c.what == SerialFault::NoAck                             ? VANTREL2::SerialFault::NoAck
                                                                       : VANTREL2::SerialFault::BadLrc;
        if (!refusedIf(link.InjectSerialFault(what, int(c.count))))
            writeLine(logline::serialFault(commandLine(command).section(u' ', 1, 1), linkName, c.count));
    }

private:
    // A command of the standard mode in the classic mode says so, and does nothing.
    static QList<QPair<QString, QString>> fields(const QList<GuestWord> &data)
    {
        QList<QPair<QString, QString>> result;
        // Order and repeated words are kept. A word given without a value goes out as "Y".
        for (const GuestWord &d : data)
            result.append({guestDataField(d.word), d.value.isEmpty() ? QStringLiteral("Y") : d.value});
        return result;
    }

    // True means the link is in the wrong mode and the line saying so is already written: the
    // caller must stop, and should ask only once per command.
    bool standardOnly() const
    {
        if (link.linkMode() == vantrel::LinkMode::Standard)
            return false;
        writeLine(logline::standardModeOnly(commandName(command)));
        return true;
    }

    // True means refused and logged; callers write their success line on false alone.
    bool refusedIf(const QString &refused) const
    {
        if (refused.isEmpty())
            return false;
        writeLine(logline::commandRefused(commandName(command), refused));
        return true;
    }

    // A command for a link that is not this one does nothing.
    bool otherLink(const std::optional<QString> &wanted) const
    {
        // No name means this link. The comparison is exact, so case counts.
        if (!wanted || *wanted == linkName)
            return false;
        writeLine(logline::commandRefused(
            commandName(command), QStringLiteral("no link is named \"%1\"; the link is %2").arg(*wanted, linkName)));
        return true;
    }

    // The link's answers to postings as the command leaves them.
    vantrel::PostingAnswers answers(const Answer &c) const
    {
        // Starts from the settings in force, so each kind changes its own part: a delay set after
        // a status keeps that status. Silence, once set, is lifted here by Normal alone, which
        // puts everything back to its defaults.
        vantrel::PostingAnswers answers = link.postingAnswers();
        switch (c.what) {
        case Answer::Postings:
            answers.status = c.status;
            answers.count = c.count;
            writeLine(logline::postingAnswers(c.status, c.count));
            break;
        case Answer::Delay:
            answers.delaySeconds = c.seconds;
            writeLine(logline::answerDelay(c.seconds));
            break;
        case Answer::None:
            answers.silent = true;
            writeLine(logline::answerNone());
            break;
        case Answer::Normal:
            answers = {};
            writeLine(logline::answerNormal());
            break;
        }
        return answers;
    }

    void fault(const Fault &c) const
    {
        QString refused;
        switch (c.what) {
        case Fault::Drop:
            refused = link.DropLink();
            break;
        case Fault::End:
            refused = link.EndLink();
            break;
        case Fault::Stall:
            refused = link.StallLink(int(c.seconds));
            break;
        case Fault::Garble:
            refused = link.SendGarbled();
            break;
        }
        // Seconds are logged for a stall alone and the record for a garble alone; the others pass
        // 0 and an empty text.
        if (!refusedIf(refused))
            writeLine(logline::fault(commandName(command), linkName, c.what == Fault::Stall ? c.seconds : 0,
                                     c.what == Fault::Garble ? vantrel::VANTREL2::garbledRecord() : QString()));
    }
};

} // namespace

void run(vantrel::VANTREL2 &link, const Command &command, const LineWriter &writeLine, const QString &linkName)
{
    // The Runner lives just for this call. What an arm throws, such as a failed start, passes
    // through to the caller.
    std::visit(Runner{link, command, writeLine, linkName}, command);
}

QString startFailedText(const QString &reason, bool severalLinks)
{
    // The added text opens with a full stop, so the reason should come without one.
    if (severalLinks)
        return reason + QStringLiteral(". Each link named is closed and nothing listens on its port now.");
    return reason + QStringLiteral(". The link is closed and nothing listens now.");
}

} // namespace pmsbench
