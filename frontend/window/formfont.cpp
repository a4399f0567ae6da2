#include "window/formfont.h"

#include "window/dialogs/checkindialog.h"
#include "window/dialogs/checkoutdialog.h"
#include "window/dialogs/onoffdialog.h"
#include "window/dialogs/wakeupdialog.h"
#include "window/emulatorform.h"
#include "window/twips.h"

#include <QApplication>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <vector>

namespace pmsbench {

namespace {

constexpr qreal FormPoints = 8;
constexpr qreal SmallestPoints = 6;

// In the order of preference: a narrower face before a smaller one.
std::vector<QFont> candidates()
{
    QFont font = QApplication::font();
    font.setPointSizeF(FormPoints);
    font.setStretch(QFont::Unstretched);
    std::vector<QFont> fonts{font};
    font.setStretch(QFont::SemiCondensed);
    for (qreal points = FormPoints; points >= SmallestPoints; points -= 0.5) {
        font.setPointSizeF(points);
        fonts.push_back(font);
    }
    return fonts;
}

std::vector<std::unique_ptr<QWidget>> everyForm()
{
    std::vector<std::unique_ptr<QWidget>> forms;
    forms.push_back(std::make_unique<EmulatorForm>());
    forms.push_back(std::make_unique<CheckinDialog>());
    forms.push_back(std::make_unique<CheckoutDialog>());
    forms.push_back(std::make_unique<WakeupDialog>(WakeupDialog::Kind::Call));
    forms.push_back(std::make_unique<WakeupDialog>(WakeupDialog::Kind::Cancel));
    forms.push_back(std::make_unique<OnOffDialog>(OnOffDialog::Kind::DoNotDisturb));
    forms.push_back(std::make_unique<OnOffDialog>(OnOffDialog::Kind::PhoneBarring));
    return forms;
}

QFont fittingFont()
{
    const std::vector<std::unique_ptr<QWidget>> forms = everyForm();
    const std::vector<QFont> fonts = candidates();
    for (const QFont &font : fonts) {
        for (const auto &form : forms)
            form->setFont(font);
        if (std::all_of(forms.begin(), forms.end(), [](const auto &form) { return everyTextFits(*form); }))
            return font;
    }
    return fonts.back();
}

struct Choice
{
    int dotsPerInch;
    QString locale;
    QFont font;
};

// Set while the forms are built to be measured: they keep the default font.
bool choosing = false;

} // namespace

QFont formFont(const QWidget &form)
{
    static std::vector<Choice> chosen;
    const int dotsPerInch = form.logicalDpiY();
    const QString locale = form.locale().name();
    for (const Choice &choice : chosen)
        if (choice.dotsPerInch == dotsPerInch && choice.locale == locale)
            return choice.font;
    if (choosing)
        return QApplication::font();
    choosing = true;
    const auto done = qScopeGuard([] { choosing = false; });
    chosen.push_back({dotsPerInch, locale, fittingFont()});
    return chosen.back().font;
}

void useFormFont(QWidget &form)
{
    form.setFont(formFont(form));
}

} // namespace pmsbench
