#include "log/logreports.h"

#include <vantrel/vantrel2.h>

namespace pmsbench {

void logReports(vantrel::VANTREL2 &link, const LineWriter &writeLine)
{
    using vantrel::VANTREL2;
    QObject::connect(&link, &VANTREL2::CommunicationStarted, &link, [writeLine] { writeLine(logline::linkStarted()); });
    QObject::connect(
        &link, &VANTREL2::RoomstatusChange, &link,
        [writeLine](const QString &room, const QString &status) { writeLine(logline::roomStatus(room, status)); });
    QObject::connect(
        &link, &VANTREL2::WakeupRequestFromGuest, &link,
        [writeLine](const QString &room, const QDateTime &time) { writeLine(logline::wakeupRequest(room, time)); });
    QObject::connect(
        &link, &VANTREL2::WakeupCancelFromGuest, &link,
        [writeLine](const QString &room, const QDateTime &time) { writeLine(logline::wakeupCancel(room, time)); });
    QObject::connect(&link, &VANTREL2::WakeupAnswer, &link,
                     [writeLine](const QString &room, const QDateTime &time, const QString &success) {
                         writeLine(logline::wakeupAnswer(room, time, success));
                     });
    QObject::connect(
        &link, &VANTREL2::PhoneChargeByValue, &link,
        [writeLine](const QString &room, double charge, const QDateTime &date, const QString &digits, qint32 posting) {
            writeLine(logline::phoneCharge(room, charge, date, digits, posting));
        });
    QObject::connect(&link, &VANTREL2::MinibarCharge, &link,
                     [writeLine](const QString &room, const QString &article, qint32 amount, const QDateTime &date,
                                 const QString &posting) {
                         writeLine(logline::minibarCharge(room, article, amount, date, posting));
                     });
    QObject::connect(&link, &VANTREL2::LinkDeclared, &link,
                     [writeLine](const QString &name, const QString &version, const QStringList &types) {
                         writeLine(logline::linkDeclared(name, version, types));
                     });
    QObject::connect(&link, &VANTREL2::RecordHeld, &link, [writeLine](const QString &record, qsizetype count) {
        writeLine(logline::recordHeld(record, count));
    });
    QObject::connect(&link, &VANTREL2::RecordRefused, &link, [writeLine](const QString &record, const QString &reason) {
        writeLine(logline::recordRefused(record, reason));
    });
    QObject::connect(&link, &VANTREL2::HeldRecordsReleased, &link,
                     [writeLine](qsizetype count) { writeLine(logline::heldReleased(count)); });
    QObject::connect(&link, &VANTREL2::InterfaceGone, &link,
                     [writeLine](qsizetype held) { writeLine(logline::interfaceGone(held)); });
    QObject::connect(&link, &VANTREL2::HandshakeTimedOut, &link,
                     [writeLine] { writeLine(logline::handshakeTimedOut()); });
    QObject::connect(&link, &VANTREL2::ConnectionReplaced, &link,
                     [writeLine] { writeLine(logline::connectionReplaced()); });
    QObject::connect(&link, &VANTREL2::RecordDropped, &link, [writeLine](const QString &record, const QString &reason) {
        writeLine(logline::recordDropped(record, reason));
    });
    QObject::connect(&link, &VANTREL2::ResyncSent, &link,
                     [writeLine](qsizetype guests) { writeLine(logline::resyncSent(guests)); });
    QObject::connect(&link, &VANTREL2::ConformanceWarning, &link,
                     [writeLine](const QString &rule, const QString &detail, const QString &record, qsizetype count) {
                         if (count > VANTREL2::ShownWarningsPerRule)
                             return;
                         writeLine(logline::conformanceWarning(rule, detail, record));
                         if (count == VANTREL2::ShownWarningsPerRule)
                             writeLine(logline::furtherWarningsCounted(rule));
                     });
    QObject::connect(&link, &VANTREL2::ResyncIncomplete, &link, [writeLine](qsizetype sent, qsizetype guests) {
        writeLine(logline::resyncIncomplete(sent, guests));
    });
    QObject::connect(&link, &VANTREL2::DeclarationRefused, &link,
                     [writeLine](const QString &recordType, const QString &reason) {
                         writeLine(logline::declarationRefused(recordType, reason));
                     });
    QObject::connect(
        &link, &VANTREL2::GuestRequestAnswered, &link,
        [writeLine](const QString &type, const QString &room, const QString &message, const QString &status,
                    const QString &reason) { writeLine(logline::guestRequest(type, room, message, status, reason)); });
    QObject::connect(&link, &VANTREL2::GuestServiceChange, &link,
                     [writeLine](const QString &room, const QString &service, const QString &user) {
                         writeLine(logline::guestService(room, service, user));
                     });
    QObject::connect(&link, &VANTREL2::RoomReported, &link,
                     [writeLine](const QString &room, const QString &persons, const QString &user,
                                 const QString &printer, const QString &printText, const QString &voiceMail,
                                 const QStringList &fields) {
                         writeLine(logline::roomReport(room, persons, user, printer, printText, voiceMail, fields));
                     });
    QObject::connect(&link, &VANTREL2::ListeningFailed, &link,
                     [writeLine](const QString &reason) { writeLine(logline::listeningFailed(reason)); });
    QObject::connect(&link, &VANTREL2::StallEnded, &link,
                     [writeLine](qsizetype count) { writeLine(logline::stallEnded(count)); });
    QObject::connect(&link, &VANTREL2::HotelNotSaved, &link, [writeLine](const QString &file, const QString &reason) {
        writeLine(logline::hotelNotSaved(file, reason));
    });
    QObject::connect(&link, &VANTREL2::InterfaceAuthenticated, &link,
                     [writeLine] { writeLine(logline::interfaceAuthenticated()); });
    QObject::connect(&link, &VANTREL2::InterfaceNotAuthentic, &link,
                     [writeLine](const QString &reason) { writeLine(logline::interfaceNotAuthentic(reason)); });
    QObject::connect(&link, &VANTREL2::CryptogramNotChecked, &link,
                     [writeLine] { writeLine(logline::cryptogramNotChecked()); });
    QObject::connect(&link, &VANTREL2::ConnectionClosedLinkOff, &link,
                     [writeLine] { writeLine(logline::connectionClosedLinkOff()); });
    QObject::connect(&link, &VANTREL2::PostingInquiryAnswered, &link,
                     [writeLine](const QString &workstation, const QString &inquiry, qsizetype matches,
                                 const QString &status, const QString &reason) {
                         writeLine(logline::postingInquiry(workstation, inquiry, matches, status, reason));
                     });
    QObject::connect(&link, &VANTREL2::PostingRequestAnswered, &link,
                     [writeLine](const QString &workstation, const QString &room, const QString &reservation,
                                 const QString &payment, qint64 amount, const QString &status, const QString &reason) {
                         writeLine(logline::postingRequest(workstation, room, reservation, payment,
                                                           double(amount) / 100, status, reason));
                     });
    QObject::connect(&link, &VANTREL2::RemoteCheckoutAnswered, &link,
                     [writeLine](const QString &room, const QString &reservation, qint64 balance, const QString &status,
                                 const QString &reason) {
                         writeLine(logline::remoteCheckout(room, reservation, double(balance) / 100, status, reason));
                     });
    QObject::connect(
        &link, &VANTREL2::KeyAnswered, &link,
        [writeLine](const QString &type, const QString &request, const QString &room, const QString &reservation,
                    const QString &encoder, const QString &station, const QString &status, const QString &text,
                    const QStringList &card) {
            writeLine(logline::keyAnswer(type, request, room, reservation, encoder, station, status, text, card));
        });
    QObject::connect(&link, &VANTREL2::LocatorRequested, &link,
                     [writeLine](const QString &type, const QString &room, const QString &reservation,
                                 const QString &status, const QString &text, const QString &until) {
                         writeLine(logline::locator(type, room, reservation, status, text, until));
                     });
    QObject::connect(
        &link, &VANTREL2::VirtualNumberAnswered, &link,
        [writeLine](const QString &room, const QString &number, const QString &status, const QString &text,
                    const QString &pin) { writeLine(logline::virtualNumberAnswer(room, number, status, text, pin)); });
    QObject::connect(&link, &VANTREL2::VirtualNumberNotGiven, &link,
                     [writeLine](const QString &room, const QString &reason) {
                         writeLine(logline::virtualNumberNotGiven(room, reason));
                     });
    QObject::connect(&link, &VANTREL2::LinkConfigurationSent, &link,
                     [writeLine](const QString &record) { writeLine(logline::linkConfigurationSent(record)); });
    QObject::connect(&link, &VANTREL2::RecordGivenUp, &link, [writeLine](const QString &record, int transmissions) {
        writeLine(logline::recordGivenUp(record, transmissions));
    });
    QObject::connect(&link, &VANTREL2::SerialLineLost, &link, [writeLine](const QString &device, const QString &reason) {
        writeLine(logline::serialLineLost(device, reason));
    });
}

} // namespace pmsbench
