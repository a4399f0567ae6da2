#pragma once

// The names and captions the forms have always had. Scripts, tests and
// accessibility tools find the controls by these names, and operators know
// the captions, misspellings and trailing blanks included: they stay exactly
// as they are.
namespace pmsbench::names {

namespace window {
inline constexpr char PortLabel[] = "Label1";
inline constexpr char Port[] = "port";
inline constexpr char Start[] = "Command1";
inline constexpr char CheckIn[] = "Command2";
inline constexpr char CheckOut[] = "Command3";
inline constexpr char SetWakeup[] = "Command4";
inline constexpr char CancelWakeup[] = "Command5";
inline constexpr char PhoneBarring[] = "Command6";
inline constexpr char ChangeRoom[] = "Command7";
inline constexpr char DoNotDisturb[] = "Command8";
inline constexpr char ClearLog[] = "Command9";
inline constexpr char VoiceMail[] = "Command10";
inline constexpr char LogLabel[] = "Label2";
inline constexpr char Log[] = "Text1";
inline constexpr char Logo[] = "Picture1";

inline constexpr char Caption[] = "Corvane PMS Simulator";
inline constexpr char CheckInCaption[] = "Guest Check In "; // with its trailing blank
} // namespace window

namespace dialog {
// The forms.
inline constexpr char CheckIn[] = "checkin";
inline constexpr char CheckOut[] = "checkout";
inline constexpr char WakeupCall[] = "WakeupCall";
inline constexpr char WakeupCancel[] = "WakeupCancel";
inline constexpr char DoNotDisturb[] = "dnd";
inline constexpr char PhoneBarring[] = "phonebar";

// Their controls.
inline constexpr char Room[] = "Text1";
inline constexpr char GuestName[] = "Text2";
inline constexpr char Language[] = "Combo1";
inline constexpr char Sharing[] = "Check1";
inline constexpr char Date[] = "DTPicker1";
inline constexpr char Time[] = "DTPicker2";
// The confirming button; in the on/off dialogs the one that switches off.
inline constexpr char Confirm[] = "Command1";
inline constexpr char Cancel[] = "Command2";
// The on/off dialogs' button that switches on.
inline constexpr char SwitchOn[] = "Command3";

inline constexpr char CheckOutCaption[] = "Guest Check in"; // the check-in dialog's caption
inline constexpr char SetWakeupButton[] = "Set Wakup Call";
inline constexpr char CancelWakeupButton[] = "Cancel Wakup Call";
} // namespace dialog

// Newer than the forms: the window's two actions in the log's menu, the
// hotel's window and the command line's dialog.
namespace extra {
inline constexpr char HotelAction[] = "hotelAction";
inline constexpr char CommandAction[] = "commandAction";
inline constexpr char HotelCaption[] = "Hotel...";
inline constexpr char CommandCaption[] = "Command...";
inline constexpr char HotelView[] = "hotelView";
inline constexpr char HotelSummary[] = "hotelSummary";
inline constexpr char HotelGuests[] = "hotelGuests";
inline constexpr char CommandLine[] = "commandLine";
// With several links, a line under the log per link: linkState1, linkState2 ...
inline constexpr char LinkState[] = "linkState";
inline constexpr char TrafficAction[] = "trafficAction";
inline constexpr char TrafficCaption[] = "Traffic...";
inline constexpr char LinksAction[] = "linksAction";
inline constexpr char LinksCaption[] = "Links...";
} // namespace extra

// The traffic's window and its controls.
namespace traffic {
inline constexpr char View[] = "trafficView";
inline constexpr char LinkFilter[] = "trafficLink";
inline constexpr char DirectionFilter[] = "trafficDirection";
inline constexpr char TypeFilter[] = "trafficTypes";
inline constexpr char RoomFilter[] = "trafficRoom";
inline constexpr char Summary[] = "trafficSummary";
inline constexpr char Rows[] = "trafficRows";
inline constexpr char Fields[] = "trafficFields";
inline constexpr char Copy[] = "trafficCopy";
} // namespace traffic

// The links' setup window and its controls.
namespace links {
inline constexpr char View[] = "linksView";
inline constexpr char Table[] = "linksTable";
inline constexpr char Name[] = "linkName";
inline constexpr char Value[] = "linkValue";
inline constexpr char Add[] = "linkAdd";
inline constexpr char Change[] = "linkChange";
inline constexpr char Remove[] = "linkRemove";
inline constexpr char Problem[] = "linksProblem";
inline constexpr char Note[] = "linksNote";
} // namespace links

} // namespace pmsbench::names
