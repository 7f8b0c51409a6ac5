#include "sites/rails/ModelSuggestions.h"

using namespace Qt::Literals::StringLiterals;

// Scopes and validations suggested from a model's attributes alone. They are what a developer
// would typically write for such columns; the project's model files are never consulted.
namespace velmora {

namespace {

// A scope made whole, with its one required parameter when a name for it is given.
Scope scope(const QString& name, const QString& body, const QString& description,
            const QString& parameterName = {}, const QString& parameterType = {}) {
    const QUuid id = nextRecordId();
    std::vector<ScopeParameter> parameters;
    if (!parameterName.isNull()) {
        parameters.reserve(1);
        parameters.push_back(
            ScopeParameter{nextRecordId(), parameterName, parameterType, std::nullopt, true});
    }
    return Scope{id, name, std::move(parameters), body, description};
}

// A copy of a scope made once, under identities of its own: most scopes recur from model to
// model, and a copy shares their texts.
void addCopy(std::vector<Scope>& scopes, const Scope& made) {
    Scope& scope = scopes.emplace_back(made);
    scope.id = nextRecordId();
    for (ScopeParameter& parameter : scope.parameters)
        parameter.id = nextRecordId();
}

// The scopes of a model with a created_at column.
const std::array<Scope, 3>& timeScopes() {
    static const std::array<Scope, 3> scopes{
        scope(u"recent"_s, u"order(created_at: :desc)"_s, u"Order by most recently created"_s),
        scope(u"created_after"_s, u"where('created_at > ?', date)"_s,
              u"Find records created after a specific date"_s, u"date"_s, u"Date"_s),
        scope(u"created_before"_s, u"where('created_at < ?', date)"_s,
              u"Find records created before a specific date"_s, u"date"_s, u"Date"_s)};
    return scopes;
}

// A validation made in its place in a list: the conversion's result is the element itself.
struct ValidationOf {
    ValidationType type;
    const QStringList& attributes;
    const StringMap& options = noOptions();

    static const StringMap& noOptions() {
        static const StringMap none;
        return none;
    }
    operator Validation() const {
        return Validation{nextRecordId(), type, attributes, options, std::nullopt};
    }
};

// Options every such validation has alike, shared rather than built for each.
const StringMap& emailFormat() {
    static const StringMap options{{u"with"_s, u"URI::MailTo::EMAIL_REGEXP"_s}};
    return options;
}

const StringMap& usualMaximumLength() {
    static const StringMap options{{u"maximum"_s, u"255"_s}};
    return options;
}

// A column's text is mostly the very one seen before, found without comparing characters.
bool sameName(const QString& a, const QString& b) {
    return modelnames::sameStorage(a, b) || a == b;
}

bool sameNames(std::span<const QString* const> names, const QStringList& known) {
    return size_t(known.size()) == names.size() &&
           std::equal(names.begin(), names.end(), known.cbegin(),
                      [](const QString* name, const QString& text) { return sameName(*name, text); });
}

// Made at its size, each name copied into its place.
QStringList listOfNames(std::span<const QString* const> names) {
    QStringList list(qsizetype(names.size()));
    QString* to = list.data();
    for (const QString* name : names)
        *to++ = QString(*name); // copied and moved in: assigning a copy calls into the library
    return list;
}

} // namespace

const ModelDiscovery::SuggestionTexts::Flag& ModelDiscovery::SuggestionTexts::flag(const QString& column) {
    for (const Flag& known : flags)
        if (sameName(known.column, column))
            return known;
    if (flags.size() == 32)
        flags.pop_back();
    const QString name = QString(column).remove(u"is_"_s);
    flags.push_back(
        {column, scope(name, u"where("_s + column + u": true)", u"Find "_s + name + u" records")});
    return flags.back();
}

const QStringList& ModelDiscovery::SuggestionTexts::requiredOf(Names names) {
    if (!sameNames(names, required))
        required = listOfNames(names);
    return required;
}

const QStringList& ModelDiscovery::SuggestionTexts::listOf(const QString& name) {
    for (const QStringList& known : single)
        if (sameName(known.front(), name))
            return known;
    if (single.size() == 32)
        single.pop_back();
    single.push_back(QStringList{name});
    return single.back();
}

// The names are gathered as pointers: most models search the same columns as the one before, and
// then no list is made.
void ModelDiscovery::SuggestionTexts::search(Names names) {
    if (!searchScope.body.isNull() && sameNames(names, searchColumns))
        return;
    searchColumns = listOfNames(names);
    const QString joined = searchColumns.join(u", ");
    searchScope = scope(u"search"_s, u"where('"_s + joined + u" ILIKE ?', \"%#{query}%\")",
                        u"Search in "_s + joined, u"query"_s, u"String"_s);
}

std::vector<Scope> ModelDiscovery::suggestScopes(const ActiveRecordModel& model) {
    modelnames::ColumnFactsCache columns;
    SuggestionTexts texts;
    return suggestScopes(SuggestionSources(model, columns), texts);
}

std::vector<Scope> ModelDiscovery::suggestScopes(const SuggestionSources& sources, SuggestionTexts& texts) {
    std::vector<Scope> scopes;
    scopes.reserve((sources.created ? 3 : 0) + size_t(sources.flags.size()) +
                   (sources.searchable.isEmpty() ? 0 : 1));

    if (sources.created)
        for (const Scope& made : timeScopes())
            addCopy(scopes, made);
    for (const ModelAttribute* attribute : sources.flags)
        addCopy(scopes, texts.flag(attribute->name).scope);
    if (!sources.searchable.isEmpty()) {
        texts.search({sources.searchable.data(), size_t(sources.searchable.size())});
        addCopy(scopes, texts.searchScope);
    }
    return scopes;
}

std::vector<Validation> ModelDiscovery::suggestValidations(const ActiveRecordModel& model) {
    modelnames::ColumnFactsCache columns;
    SuggestionTexts texts;
    return suggestValidations(SuggestionSources(model, columns), texts);
}

std::vector<Validation> ModelDiscovery::suggestValidations(const SuggestionSources& sources,
                                                           SuggestionTexts& texts) {
    const QStringList& required =
        texts.requiredOf({sources.requiredNames.data(), size_t(sources.requiredNames.size())});
    std::vector<Validation> validations;
    validations.reserve((required.isEmpty() ? 0 : 1) +
                        size_t(sources.unique.size() + sources.emails.size() + sources.limited.size()));

    if (!required.isEmpty())
        validations.emplace_back(ValidationOf{ValidationType::Presence, required});
    for (const ModelAttribute* attribute : sources.unique)
        validations.emplace_back(ValidationOf{ValidationType::Uniqueness, texts.listOf(attribute->name)});
    for (const ModelAttribute* attribute : sources.emails)
        validations.emplace_back(
            ValidationOf{ValidationType::Format, texts.listOf(attribute->name), emailFormat()});
    for (const ModelAttribute* attribute : sources.limited)
        validations.emplace_back(
            ValidationOf{ValidationType::Length, texts.listOf(attribute->name), usualMaximumLength()});
    return validations;
}

} // namespace velmora
