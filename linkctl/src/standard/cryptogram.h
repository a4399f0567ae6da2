#pragma once

#include "standard/recordfields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <variant>

// Connection authentication: the interface proves that it holds the AES-128
// key made for it by sending, in its LD, the date and time of the bench's
// last LS encrypted with that key (CG, with RT of 1 or more). Pure: no
// sockets, no files, no clock.
namespace vantrel::standard {

inline constexpr qsizetype AuthKeyBytes = 16;

// The key from its hand-over text: "FidCrypt0S|" and the key in Base64, or
// the Base64 alone ("FidCrypt0S;" reads too: the standard writes both). A
// line end is not part of it. The 16 bytes, or why the text is no key; the
// reason never quotes the text, which is a secret.
std::variant<QByteArray, QString> authKeyOf(QByteArrayView text);

// Why the LD does not show the interface to hold key, or empty when it does.
// lastStart: the DA and TI of the LS the bench sent last, "YYMMDDHHMMSS".
QString authenticationProblem(QByteArrayView key, const RecordFields &ld, QStringView lastStart);

// What an interface sends as CG for the LS stamped lastStart: "FidCryptAB;",
// the IV (16 bytes) and the ciphertext, each in Base64. For test peers.
QString cryptogramOf(QByteArrayView key, QByteArrayView iv, QStringView lastStart);

} // namespace vantrel::standard
