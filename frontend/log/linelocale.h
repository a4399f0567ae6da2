#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace pmsbench {

// The locale whose separators the log lines take, by name: "C" (or
// "POSIX"), or a language with an optional script and territory as in
// "de", "de_DE", "sr_Latn_RS" or "en-GB", with an optional codeset as LANG
// writes it ("de_DE.UTF-8"). Nothing for a name whose parts Qt does not
// know as asked: QLocale would silently take another locale for it (the C
// locale for "xx", de_DE for "de_XX").
std::optional<QLocale> localeNamed(const QString &name);

// Why a name is refused, for a message that names where it was given.
QString unknownLocaleText(const QString &name);

} // namespace pmsbench
