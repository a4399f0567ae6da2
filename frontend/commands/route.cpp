/*
 * Decides for each kind of command which links can carry it, and whether it runs on each link or
 * once per hotel. routeOf() hands the command to std::visit, which calls the Router row of the
 * kind it holds; nothing is sent or changed here. A row has to fit the Runner arm of the same
 * kind, where several arms test the mode or the link's name again.
 */
#include "commands/route.h"

namespace pmsbench {

namespace {

using namespace command;

// One row per kind and no other: a kind without its route does not compile.
struct Router
{
    using enum Route::Links;
    using enum Route::Runs;

    // Two values leave Route's third member at its default, empty: such a row names no link.
    Route operator()(const Start &) const { return {EveryLink, OnEachLink}; }
    Route operator()(const CheckIn &) const { return {EveryLink, OncePerHotel}; }
    Route operator()(const CheckOut &) const { return {EveryLink, OncePerHotel}; }
    Route operator()(const WakeupCall &) const { return {EveryLink, OncePerHotel}; }
    Route operator()(const WakeupCancel &) const { return {EveryLink, OncePerHotel}; }
    Route operator()(const PhoneBarring &) const { return {EveryLink, OncePerHotel}; }
    Route operator()(const DoNotDisturb &) const { return {EveryLink, OncePerHotel}; }
    // The fixed room-change record alone is the classic mode's.
    Route operator()(const RoomChange &c) const
    {
        // The same test as in Runner's room-change arm, and the two must agree: both rooms empty
        // calls guestchange(), which runs in either mode, while 101 to 102, or one room alone,
        // needs the standard mode.
        return {c.from.isEmpty() && c.to.isEmpty() ? EveryLink : StandardLinks, OncePerHotel};
    }
    Route operator()(const GuestData &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const NameChange &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const Equipment &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const Message &) const { return {EveryLink, OncePerHotel}; }
    Route operator()(const MessageDelete &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const ShowLink &) const { return {EveryLink, OnEachLink}; }
    Route operator()(const Resync &) const { return {StandardLinks, OnEachLink}; }
    Route operator()(const Rooms &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const NoPost &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const Answer &c) const { return {StandardLinks, OnEachLink, c.link}; }
    // Open to every link, unlike the answers above, because Runner's arm for it does not ask for
    // the standard mode.
    Route operator()(const Fault &c) const { return {EveryLink, OnEachLink, c.link}; }
    Route operator()(const Audit &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const Guests &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const ClearLog &) const { return {EveryLink, OnEachLink}; }
    Route operator()(const Quit &) const { return {EveryLink, OnEachLink}; }
    Route operator()(const LinkEnable &c) const { return {StandardLinks, OnEachLink, c.link}; }
    Route operator()(const RemoteCheckout &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const Key &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const Locator &) const { return {StandardLinks, OncePerHotel}; }
    Route operator()(const SerialFault &c) const { return {EveryLink, OnEachLink, c.link}; }
};

} // namespace

Route routeOf(const Command &command)
{
    return std::visit(Router{}, command);
}

} // namespace pmsbench
