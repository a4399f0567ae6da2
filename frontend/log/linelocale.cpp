#include "log/linelocale.h"

#include <QStringList>

namespace pmsbench {

std::optional<QLocale> localeNamed(const QString &name)
{
    QString rest = name;
    // The codeset says how bytes are written, nothing about separators.
    if (const qsizetype dot = rest.indexOf(u'.'); dot > 0)
        rest.truncate(dot);
    if (rest == u"C" || rest == u"POSIX")
        return QLocale::c();
    // A modifier ("@latin") may pick a script that QLocale would not.
    if (rest.contains(u'@'))
        return std::nullopt;
    rest.replace(u'-', u'_');
    const QStringList parts = rest.split(u'_');
    if (parts.size() > 3 || parts.contains(QString()))
        return std::nullopt;
    const QLocale locale(rest);
    const QLocale::Language language = QLocale::codeToLanguage(parts[0]);
    if (language == QLocale::AnyLanguage || language == QLocale::C || locale.language() != language)
        return std::nullopt;
    qsizetype next = 1;
    if (next < parts.size() && parts[next].size() == 4) {
        const QLocale::Script script = QLocale::codeToScript(parts[next++]);
        if (script == QLocale::AnyScript || locale.script() != script)
            return std::nullopt;
    }
    if (next < parts.size()) {
        const QLocale::Territory territory = QLocale::codeToTerritory(parts[next++]);
        if (territory == QLocale::AnyTerritory || locale.territory() != territory)
            return std::nullopt;
    }
    if (next != parts.size())
        return std::nullopt;
    return locale;
}

QString unknownLocaleText(const QString &name)
{
    return QStringLiteral("no locale is named \"%1\" (C, or a language and territory such as en_US or de_DE)")
        .arg(name);
}

} // namespace pmsbench
