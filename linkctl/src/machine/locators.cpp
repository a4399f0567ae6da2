/*
 * Checks a locator request, finds its guest and then sets, clears or reads the locator kept on
 * that guest. The checks gather every problem before the hotel is touched, so a request turned
 * down there changes nothing. Each outcome leaves through one lambda, which notifies in all cases
 * and sends a record only for LP.
 */
#include "machine/linkmachine.h"

#include "standard/recordtext.h"

// Locators: where a guest can be found. The interface sets one (LO, until
// its LT o'clock), clears it (LF) and asks for it (LP, answered with LP);
// the hotel keeps one per guest, by G#. LO and LF have no answer, so what
// is not taken says why on its line.
namespace vantrel::standard {

using namespace Qt::StringLiterals;

namespace {

// LT is a clock time, HHMM.
std::optional<QTime> readClock(QStringView text)
{
    // The length is settled first because the split below needs four characters; empty text gives
    // no time.
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    // QTime judges the range: 2359 passes, 2400 and 1260 do not.
    const QTime time(text.first(2).toInt(), text.sliced(2).toInt());
    return time.isValid() ? std::optional(time) : std::nullopt;
}

} // namespace

void LinkMachine::onLocator(Actions &actions, const Inbound &request)
{
    const RecordFields &f = request.fields;
    const bool ask = f.type == u"LP";
    LocatorRequest told{f.type, f.text(u"RN"), f.text(u"G#"), {}, {}, {}};
    // Reads told.room when called, so the room set once the guest is found reaches both the record
    // and the notice.
    const auto answer = [&](const QString &status, const QString &text, const QString &until) {
        told.status = status;
        told.text = text;
        told.until = until;
        if (ask) {
            QStringList fields{u"G#"_s + told.reservation, u"AS"_s + status, u"CT"_s + text};
            if (!until.isEmpty())
                fields.append(u"LT"_s + until);
            if (!told.room.isEmpty())
                fields.append(u"RN"_s + told.room);
            sendAnswerRecord(actions, u"LP"_s, fields + stampFieldList(request.now), request.now);
        }
        notify(actions, told);
    };

    const auto until = readClock(f.view(u"LT").value_or(QStringView()));
    QStringList problems;
    if (f.type == u"LO" && f.has(u"LT") && !until)
        problems.append(QStringLiteral("LT \"%1\" is not a time HHMM").arg(f.text(u"LT")));
    // An absent G# passes here, an empty one does not: all_of alone would accept it.
    if (const auto reservation = f.view(u"G#"); reservation
        && (reservation->isEmpty()
            || !std::all_of(reservation->begin(), reservation->end(), [](QChar c) { return c.isDigit(); })))
        problems.append(QStringLiteral("G# \"%1\" is not digits").arg(reservation->toString()));
    if (f.type == u"LO" && f.text(u"CT").size() > Hotel::MaxLocatorText)
        problems.append(QStringLiteral("CT is longer than %1 characters").arg(Hotel::MaxLocatorText));
    const bool whole
        = f.type == u"LO" ? readsWhole(f, {u"CT", u"G#", u"LT", u"TI"}, problems) : readsWhole(f, {u"G#"}, problems);
    if (!whole)
        return answer(u"UR"_s, problems.join(u"; "), {});

    const qsizetype index = m_hotel->guestFor(told.room, f.text(u"G#"));
    // A room alone does not name the guest, even if guestFor finds one by it.
    if (index < 0 || f.text(u"G#").isEmpty())
        return answer(u"NG"_s, QStringLiteral("guest not found"), {});
    Guest &guest = m_hotel->guests[index];
    told.room = guest.room;
    const QDateTime now = request.now;
    if (f.type == u"LO") {
        // Needs a value in until, so readsWhole has to turn down an LO without a usable LT. At
        // 22:30, LT 2300 ends today and 0700 tomorrow; an LT equal to now also means tomorrow.
        QDateTime expiry(now.date(), *until);
        if (expiry <= now)
            expiry = expiry.addDays(1);
        guest.locator = Locator{f.text(u"CT"), expiry};
        return answer(u"OK"_s, guest.locator->text, f.text(u"LT"));
    }
    const Locator *locator = guest.locatorAt(now);
    if (!locator)
        return answer(u"NM"_s, QStringLiteral("no locator"), {});
    if (f.type == u"LF") {
        // Copied before the reset, as locator may point into what it destroys.
        const QString text = locator->text;
        guest.locator.reset();
        return answer(u"OK"_s, text, {});
    }
    answer(u"OK"_s, locator->text, locator->until.toString(u"HHmm"));
}

} // namespace vantrel::standard
