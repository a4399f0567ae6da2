#include "decoder.h"

namespace vantrel::inbound {

namespace {

// The n characters at position p (counted from 1) equal the literal.
bool hasAt(QByteArrayView text, qsizetype p, QByteArrayView literal)
{
    return text.size() >= p - 1 + literal.size() && text.sliced(p - 1, literal.size()) == literal;
}

} // namespace

Event decodeRecord(QByteArrayView frame)
{
    // The record types in the order they are tested; the first match decides.
    if (hasAt(frame, 2, "LS"))
        return LinkStart{};
    if (hasAt(frame, 2, "RE"))
        return Dropped{QStringLiteral("room status not decoded yet")};
    if (hasAt(frame, 2, "WA"))
        return Dropped{QStringLiteral("wake-up answer not decoded yet")};
    if (hasAt(frame, 2, "LE"))
        return LinkEnd{};
    return Dropped{QStringLiteral("unknown record type")};
}

} // namespace vantrel::inbound
