#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaScanning.h"

#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

// Scopes and validations suggested from a model's attributes alone. They are what a developer
// would typically write for such columns; the project's model files are never consulted.
namespace velmora {

namespace {

// Names compared with every attribute's, their lengths known beforehand.
constexpr QStringView createdAtName = u"created_at";
constexpr QStringView updatedAtName = u"updated_at";

// The words looked for in names, as constants so that their lengths are known beforehand.
constexpr QStringView flagWords[] = {u"active", u"enabled", u"published", u"visible"};
constexpr QStringView searchWords[] = {u"name", u"title", u"description", u"content"};
constexpr QStringView emailWords[] = {u"email"};
constexpr QStringView lengthWords[] = {u"length", u"limit"};

// The words are short and the names too: a plain search costs less than the library's.
template <size_t N> bool containsAny(const QString& name, const QStringView (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&name](QStringView word) { return schemascan::find(name, word) >= 0; });
}

bool isTextual(const ModelAttribute& attribute) {
    return attribute.dataType == AttributeDataType::String || attribute.dataType == AttributeDataType::Text;
}

// A scope made in its place at the end of the list, with its one required parameter when a name
// for it is given.
void addScope(std::vector<Scope>& scopes, const QString& name, const QString& body,
              const QString& description, const QString& parameterName = {},
              const QString& parameterType = {}) {
    Scope& scope = scopes.emplace_back();
    scope.name = name;
    if (!parameterName.isNull()) {
        ScopeParameter& parameter = scope.parameters.emplace_back();
        parameter.name = parameterName;
        parameter.type = parameterType;
        parameter.required = true;
    }
    scope.body = body;
    scope.description = description;
}

Validation validation(ValidationType type, const QStringList& attributes, StringMap options = {}) {
    Validation result;
    result.type = type;
    result.attributes = attributes;
    result.options = std::move(options);
    return result;
}

// Options every such validation has alike, shared rather than built for each.
const StringMap& emailFormat() {
    static const StringMap options{{u"with"_s, u"URI::MailTo::EMAIL_REGEXP"_s}};
    return options;
}

const StringMap& usualMaximumLength() {
    static const StringMap options{{u"maximum"_s, u"255"_s}};
    return options;
}

} // namespace

// The texts and name lists of suggestions that recur from model to model (a flag column of the
// same name, the same searchable or required columns), made once and shared by every model.
struct ModelDiscovery::SuggestionTexts {
    struct Flag {
        QString column;
        QString name;
        QString body;
        QString description;
    };
    std::vector<Flag> flags; // the few flag names of a schema; a few dozen at most are kept
    QStringList searchColumns;
    QString searchBody;
    QString searchDescription;

    const Flag& flag(const QString& column) {
        for (const Flag& known : flags)
            if (known.column == column)
                return known;
        if (flags.size() == 32)
            flags.pop_back();
        const QString name = QString(column).remove(u"is_"_s);
        flags.push_back({column, name, u"where("_s + column + u": true)", u"Find "_s + name + u" records"});
        return flags.back();
    }
    QStringList required;
    std::vector<QStringList> single; // lists of one name; a few dozen at most are kept

    // The list of the names, the last one made when it names the same.
    template <typename Names> const QStringList& requiredOf(const Names& names) {
        if (names.size() == required.size() &&
            std::equal(names.begin(), names.end(), required.cbegin(),
                       [](const QString* name, const QString& known) { return *name == known; }))
            return required;
        QStringList list;
        list.reserve(names.size());
        for (const QString* name : names)
            list << *name;
        required = std::move(list);
        return required;
    }
    const QStringList& listOf(const QString& name) {
        for (const QStringList& known : single)
            if (known.front() == name)
                return known;
        if (single.size() == 32)
            single.pop_back();
        single.push_back(QStringList{name});
        return single.back();
    }
    // The names are gathered as pointers: most models search the same columns as the one before,
    // and then no list is made.
    template <typename Names> void search(const Names& names) {
        if (!searchBody.isNull() && names.size() == searchColumns.size() &&
            std::equal(names.begin(), names.end(), searchColumns.begin(),
                       [](const QString* name, const QString& known) { return *name == known; }))
            return;
        QStringList columns;
        columns.reserve(names.size());
        for (const QString* name : names)
            columns << *name;
        const QString joined = columns.join(u", ");
        searchColumns = std::move(columns);
        searchBody = u"where('"_s + joined + u" ILIKE ?', \"%#{query}%\")";
        searchDescription = u"Search in "_s + joined;
    }
};

void ModelDiscovery::addSuggestions(std::vector<ActiveRecordModel>& models) {
    SuggestionTexts texts;
    for (ActiveRecordModel& model : models) {
        // Both suggestions see the model as the association step left it.
        std::vector<Scope> scopes = suggestScopes(model, texts);
        std::vector<Validation> validations = suggestValidations(model, texts);
        model.id = nextRecordId();
        model.scopes = std::move(scopes);
        model.validations = std::move(validations);
    }
}

std::vector<Scope> ModelDiscovery::suggestScopes(const ActiveRecordModel& model) {
    SuggestionTexts texts;
    return suggestScopes(model, texts);
}

std::vector<Scope> ModelDiscovery::suggestScopes(const ActiveRecordModel& model, SuggestionTexts& texts) {
    // What the scopes come from is gathered first, so that the list is made at its size once.
    const bool created =
        std::any_of(model.attributes.begin(), model.attributes.end(),
                    [](const ModelAttribute& a) { return schemascan::same(a.name, createdAtName); });
    QVarLengthArray<const ModelAttribute*, 8> flags;
    QVarLengthArray<const QString*, 8> searchable;
    for (const ModelAttribute& attribute : model.attributes) {
        if (attribute.dataType == AttributeDataType::Boolean && containsAny(attribute.name, flagWords))
            flags << &attribute;
        if (isTextual(attribute) && containsAny(attribute.name, searchWords))
            searchable << &attribute.name;
    }
    std::vector<Scope> scopes;
    scopes.reserve((created ? 3 : 0) + size_t(flags.size()) + (searchable.isEmpty() ? 0 : 1));

    if (created) {
        addScope(scopes, u"recent"_s, u"order(created_at: :desc)"_s, u"Order by most recently created"_s);
        addScope(scopes, u"created_after"_s, u"where('created_at > ?', date)"_s,
                 u"Find records created after a specific date"_s, u"date"_s, u"Date"_s);
        addScope(scopes, u"created_before"_s, u"where('created_at < ?', date)"_s,
                 u"Find records created before a specific date"_s, u"date"_s, u"Date"_s);
    }

    for (const ModelAttribute* attribute : flags) {
        const SuggestionTexts::Flag& flag = texts.flag(attribute->name);
        addScope(scopes, flag.name, flag.body, flag.description);
    }

    if (!searchable.isEmpty()) {
        texts.search(searchable);
        addScope(scopes, u"search"_s, texts.searchBody, texts.searchDescription, u"query"_s, u"String"_s);
    }
    return scopes;
}

std::vector<Validation> ModelDiscovery::suggestValidations(const ActiveRecordModel& model) {
    SuggestionTexts texts;
    return suggestValidations(model, texts);
}

std::vector<Validation> ModelDiscovery::suggestValidations(const ActiveRecordModel& model,
                                                           SuggestionTexts& texts) {
    // What the validations come from is gathered first, so that the lists are made at their size
    // once.
    QVarLengthArray<const QString*, 16> requiredNames;
    QVarLengthArray<const ModelAttribute*, 4> unique;
    QVarLengthArray<const ModelAttribute*, 4> emails;
    QVarLengthArray<const ModelAttribute*, 4> limited;
    for (const ModelAttribute& attribute : model.attributes) {
        if (!attribute.nullable && !attribute.isPrimaryKey &&
            !schemascan::same(attribute.name, createdAtName) &&
            !schemascan::same(attribute.name, updatedAtName))
            requiredNames << &attribute.name;
        if (attribute.isUnique && !attribute.isPrimaryKey)
            unique << &attribute;
        if (containsAny(attribute.name, emailWords))
            emails << &attribute;
        // Only the constraint texts are looked at, and the maximum is the usual column size,
        // whatever the constraint says.
        if (isTextual(attribute) && std::any_of(attribute.constraints.begin(), attribute.constraints.end(),
                                                [](const QString& c) { return containsAny(c, lengthWords); }))
            limited << &attribute;
    }
    const QStringList& required = texts.requiredOf(requiredNames);
    std::vector<Validation> validations;
    validations.reserve((required.isEmpty() ? 0 : 1) + size_t(unique.size() + emails.size() + limited.size()));

    if (!required.isEmpty())
        validations.push_back(validation(ValidationType::Presence, required));
    for (const ModelAttribute* attribute : unique)
        validations.push_back(validation(ValidationType::Uniqueness, texts.listOf(attribute->name)));
    for (const ModelAttribute* attribute : emails)
        validations.push_back(validation(ValidationType::Format, texts.listOf(attribute->name), emailFormat()));
    for (const ModelAttribute* attribute : limited)
        validations.push_back(
            validation(ValidationType::Length, texts.listOf(attribute->name), usualMaximumLength()));
    return validations;
}

} // namespace velmora
