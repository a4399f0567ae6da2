#include "api/commandbody.h"

#include "commands/grammar.h"

#include <QJsonArray>

#include <cmath>

namespace pmsbench::api {

namespace {

// How a named field becomes words of the command's line.
enum class Shape {
    Word, // a text (a number is taken as its digits): the word itself
    Number, // a whole number
    Flag, // true: the field's name as a word ("share"); false: nothing
    OnOff, // true or false: "on" or "off"
    Keyed, // the field's name, then its value as OnOff or Number
    Named, // the field's name, then its value as a Word
    Data, // the guest's data: an object of words and their values
    LinkWord, // the link a fault or a delay names, written where the grammar takes it
};

struct Field
{
    const char *name;
    Shape shape;
    bool required = false;
};

struct Kind
{
    const char *command;
    std::initializer_list<Field> fields;
};

constexpr bool Required = true;

// Each kind's fields in the order the grammar takes its words.
const Kind Kinds[] = {
    {"start", {{"port", Shape::Word}}},
    {"checkin",
     {{"room", Shape::Word, Required},
      {"name", Shape::Word, Required},
      {"language", Shape::Word, Required},
      {"share", Shape::Flag},
      {"data", Shape::Data}}},
    {"guestdata", {{"room", Shape::Word, Required}, {"data", Shape::Data, Required}}},
    {"checkout", {{"room", Shape::Word, Required}, {"share", Shape::Flag}}},
    {"wakeup", {{"room", Shape::Word, Required}, {"date", Shape::Word, Required}, {"time", Shape::Word, Required}}},
    {"wakeup-cancel",
     {{"room", Shape::Word, Required}, {"date", Shape::Word, Required}, {"time", Shape::Word, Required}}},
    {"bar", {{"room", Shape::Word, Required}}},
    {"unbar", {{"room", Shape::Word, Required}}},
    {"dnd", {{"room", Shape::Word, Required}, {"on", Shape::OnOff, Required}}},
    {"roomchange", {{"from", Shape::Word}, {"to", Shape::Word}, {"share", Shape::Flag}}},
    {"namechange", {{"room", Shape::Word, Required}, {"name", Shape::Word, Required}, {"language", Shape::Word}}},
    {"equipment",
     {{"room", Shape::Word, Required}, {"cos", Shape::Keyed}, {"dnd", Shape::Keyed}, {"lamp", Shape::Keyed}}},
    {"message",
     {{"room", Shape::Word, Required}, {"number", Shape::Number, Required}, {"text", Shape::Word, Required}}},
    {"message-delete", {{"room", Shape::Word, Required}, {"number", Shape::Number, Required}}},
    {"link", {{"enable", Shape::Flag}}},
    {"resync", {}},
    {"rooms", {{"list", Shape::Word, Required}}},
    {"nopost", {{"room", Shape::Word, Required}, {"on", Shape::OnOff, Required}}},
    {"drop", {{"link", Shape::LinkWord}}},
    {"end", {{"link", Shape::LinkWord}}},
    {"stall", {{"link", Shape::LinkWord}, {"seconds", Shape::Number, Required}}},
    {"garble", {{"link", Shape::LinkWord}}},
    {"audit", {{"phase", Shape::Word, Required}}},
    {"guests", {}},
    {"clear", {}},
    {"quit", {}},
    {"remote-checkout", {{"on", Shape::OnOff, Required}}},
    {"key",
     {{"action", Shape::Word, Required},
      {"room", Shape::Word},
      {"count", Shape::Named},
      {"to", Shape::Named},
      {"departure", Shape::Named},
      {"encoder", Shape::Named},
      {"station", Shape::Named},
      {"oneshot", Shape::Flag},
      {"duplicate", Shape::Flag}}},
    {"locator",
     {{"room", Shape::Word, Required}, {"text", Shape::Word}, {"until", Shape::Named}, {"clear", Shape::Flag}}},
    {"serial", {{"fault", Shape::Word, Required}, {"link", Shape::LinkWord}, {"count", Shape::Number}}},
};

const Kind *kindNamed(const QString &name)
{
    for (const Kind &kind : Kinds)
        if (name == QLatin1StringView(kind.command))
            return &kind;
    return nullptr;
}

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

std::optional<QString> wholeNumber(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return QString::number(qint64(number));
}

// A value as one word of the line: a text, or a number as its digits.
std::variant<QString, BodyError> wordOf(const QString &field, const QJsonValue &value)
{
    if (value.isString()) {
        // The command language has no way to carry a double quote inside a word.
        if (value.toString().contains(u'"'))
            return BodyError{field, QStringLiteral("%1: a double quote cannot be part of a command").arg(field)};
        return commandWord(value.toString());
    }
    if (const auto number = wholeNumber(value))
        return *number;
    return BodyError{field, QStringLiteral("%1: takes a string, not %2").arg(field, jsonTypeName(value))};
}

std::variant<QString, BodyError> onOffOf(const QString &field, const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    if (value.isString() && (value.toString() == u"on" || value.toString() == u"off"))
        return value.toString();
    return BodyError{field, QStringLiteral("%1: takes true or false, not %2").arg(field, jsonTypeName(value))};
}

// The words of one field, or why it does not read.
std::variant<QStringList, BodyError> wordsOf(const Field &field, const QJsonValue &value)
{
    const QString name = QLatin1StringView(field.name);
    const auto one = [](std::variant<QString, BodyError> word) -> std::variant<QStringList, BodyError> {
        if (auto *error = std::get_if<BodyError>(&word))
            return *error;
        return QStringList{std::get<QString>(word)};
    };
    switch (field.shape) {
    case Shape::Word:
    case Shape::LinkWord:
        return one(wordOf(name, value));
    case Shape::Number:
        if (const auto number = wholeNumber(value))
            return QStringList{*number};
        return BodyError{name, QStringLiteral("%1: takes a whole number, not %2").arg(name, jsonTypeName(value))};
    case Shape::Flag:
        if (!value.isBool())
            return BodyError{name, QStringLiteral("%1: takes true or false, not %2").arg(name, jsonTypeName(value))};
        return value.toBool() ? QStringList{name} : QStringList{};
    case Shape::OnOff:
        return one(onOffOf(name, value));
    case Shape::Keyed: {
        auto word = value.isDouble() ? wordOf(name, value) : onOffOf(name, value);
        if (auto *error = std::get_if<BodyError>(&word))
            return *error;
        return QStringList{name, std::get<QString>(word)};
    }
    case Shape::Named: {
        auto word = wordOf(name, value);
        if (auto *error = std::get_if<BodyError>(&word))
            return *error;
        return QStringList{name, std::get<QString>(word)};
    }
    case Shape::Data:
        break;
    }
    if (!value.isObject())
        return BodyError{
            name, QStringLiteral("%1: takes an object of the guest's data, not %2").arg(name, jsonTypeName(value))};
    QStringList words;
    const QJsonObject data = value.toObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString field = name + u'.' + it.key();
        if (it.key().isEmpty() || it.key().contains(u' ') || it.key().contains(u'"'))
            return BodyError{field, QStringLiteral("%1: is no word of the guest's data").arg(field)};
        // A flag of the data ("nopost") takes true, and false leaves it out.
        if (it.value().isBool()) {
            if (it.value().toBool())
                words.append(it.key());
            continue;
        }
        auto word = wordOf(field, it.value());
        if (auto *error = std::get_if<BodyError>(&word))
            return *error;
        words << it.key() << std::get<QString>(word);
    }
    return words;
}

QStringList fieldNames(const Kind &kind)
{
    QStringList names;
    for (const Field &field : kind.fields)
        names.append(QLatin1StringView(field.name));
    return names;
}

std::variant<QString, BodyError> linkOf(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty())
        return BodyError{QStringLiteral("link"),
                         QStringLiteral("link: takes the name of a link, not %1").arg(jsonTypeName(value))};
    return value.toString();
}

// The line of one kind from its fields; "link" besides them (for a kind
// without a link word) sends it to that link alone.
BodyReading lineOf(const Kind &kind, const QJsonObject &body, const QStringList &skipped)
{
    CommandBody result;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (skipped.contains(it.key()))
            continue;
        const bool known = std::any_of(kind.fields.begin(), kind.fields.end(),
                                       [&](const Field &f) { return it.key() == QLatin1StringView(f.name); });
        if (known)
            continue;
        if (it.key() == u"link") {
            auto link = linkOf(it.value());
            if (auto *error = std::get_if<BodyError>(&link))
                return *error;
            result.link = std::get<QString>(link);
            continue;
        }
        const QStringList names = fieldNames(kind);
        return BodyError{it.key(),
                         QStringLiteral("%1: %2 takes no such field (%3)")
                             .arg(it.key(), QLatin1StringView(kind.command),
                                  names.isEmpty() ? QStringLiteral("it takes none") : names.join(u", "))};
    }
    QStringList words{QLatin1StringView(kind.command)};
    for (const Field &field : kind.fields) {
        const QJsonValue value = body.value(QLatin1StringView(field.name));
        if (value.isUndefined() || value.isNull()) {
            if (field.required)
                return BodyError{QLatin1StringView(field.name),
                                 QStringLiteral("%1: %2 needs it")
                                     .arg(QLatin1StringView(field.name), QLatin1StringView(kind.command))};
            continue;
        }
        auto read = wordsOf(field, value);
        if (auto *error = std::get_if<BodyError>(&read))
            return *error;
        words += std::get<QStringList>(read);
    }
    result.line = words.join(u' ');
    return result;
}

QString kindNames()
{
    QStringList names;
    for (const Kind &kind : Kinds)
        names.append(QLatin1StringView(kind.command));
    names.append(QStringLiteral("answer"));
    return names.join(u", ");
}

} // namespace

BodyReading commandBodyOf(const QJsonObject &body)
{
    if (body.contains(u"line")) {
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.key() != u"line" && it.key() != u"link")
                return BodyError{it.key(),
                                 QStringLiteral("%1: a body with \"line\" takes only \"link\" besides").arg(it.key())};
        const QJsonValue line = body.value(u"line");
        if (!line.isString())
            return BodyError{QStringLiteral("line"),
                             QStringLiteral("line: takes a string, not %1").arg(jsonTypeName(line))};
        CommandBody result{line.toString(), std::nullopt};
        if (body.contains(u"link")) {
            auto link = linkOf(body.value(u"link"));
            if (auto *error = std::get_if<BodyError>(&link))
                return *error;
            result.link = std::get<QString>(link);
        }
        return result;
    }
    const QJsonValue command = body.value(u"command");
    if (command.isUndefined())
        return BodyError{QString(), QStringLiteral("the body holds neither \"line\" nor \"command\"")};
    if (!command.isString())
        return BodyError{QStringLiteral("command"),
                         QStringLiteral("command: takes a string, not %1").arg(jsonTypeName(command))};
    if (command.toString() == u"answer") {
        QJsonObject rest = body;
        rest.remove(u"command");
        return answerBodyOf(rest);
    }
    const Kind *kind = kindNamed(command.toString());
    if (!kind)
        return BodyError{
            QStringLiteral("command"),
            QStringLiteral("command: \"%1\" is no command kind (%2)").arg(command.toString(), kindNames())};
    return lineOf(*kind, body, {QStringLiteral("command")});
}

BodyReading answerBodyOf(const QJsonObject &body)
{
    static const Kind Postings{"answer postings", {{"postings", Shape::Word, Required}, {"count", Shape::Number}}};
    static const Kind Delay{"answer delay", {{"link", Shape::LinkWord}, {"delay", Shape::Number, Required}}};
    static const Kind None{"answer none", {}};
    static const Kind Normal{"answer normal", {}};
    const auto flag = [&](const char *name) -> std::optional<BodyError> {
        if (body.value(QLatin1StringView(name)) != QJsonValue(true))
            return BodyError{QLatin1StringView(name), QStringLiteral("%1: takes true").arg(QLatin1StringView(name))};
        return std::nullopt;
    };
    const QStringList asked = QStringList{QStringLiteral("postings"), QStringLiteral("delay"), QStringLiteral("none"),
                                          QStringLiteral("normal")};
    const auto given = std::count_if(asked.begin(), asked.end(), [&](const QString &k) { return body.contains(k); });
    if (given != 1)
        return BodyError{QString(),
                         QStringLiteral("the body holds %1 of postings, delay, none and normal, not one")
                             .arg(given == 0 ? QStringLiteral("none") : QString::number(given))};
    if (body.contains(u"postings")) {
        if (body.value(u"postings") == QJsonValue(QStringLiteral("normal")) && body.contains(u"count"))
            return BodyError{QStringLiteral("count"), QStringLiteral("count: \"postings\": \"normal\" takes none")};
        auto read = lineOf(Postings, body, {});
        // "answer postings" is the grammar's, two words.
        return read;
    }
    if (body.contains(u"delay"))
        return lineOf(Delay, body, {});
    if (body.contains(u"none")) {
        if (const auto error = flag("none"))
            return *error;
        return lineOf(None, body, {QStringLiteral("none")});
    }
    if (const auto error = flag("normal"))
        return *error;
    return lineOf(Normal, body, {QStringLiteral("normal")});
}

BodyReading faultBodyOf(const QJsonObject &body)
{
    const QJsonValue fault = body.value(u"fault");
    const QStringList faults{QStringLiteral("drop"), QStringLiteral("end"), QStringLiteral("stall"),
                             QStringLiteral("garble")};
    if (!fault.isString() || !faults.contains(fault.toString()))
        return BodyError{QStringLiteral("fault"),
                         QStringLiteral("fault: takes drop, end, stall or garble, not %1")
                             .arg(fault.isString() ? u'"' + fault.toString() + u'"' : jsonTypeName(fault))};
    return lineOf(*kindNamed(fault.toString()), body, {QStringLiteral("fault")});
}

QList<KindFields> commandKinds()
{
    QList<KindFields> kinds;
    for (const Kind &kind : Kinds)
        kinds.append({QLatin1StringView(kind.command), fieldNames(kind)});
    kinds.append({QStringLiteral("answer"),
                  {QStringLiteral("postings"), QStringLiteral("count"), QStringLiteral("delay"), QStringLiteral("none"),
                   QStringLiteral("normal")}});
    return kinds;
}

} // namespace pmsbench::api
