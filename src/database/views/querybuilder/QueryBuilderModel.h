#pragma once

#include "database/ActiveRecordGenerator.h"
#include "database/QueryAST.h"
#include "sites/rails/ModelRecords.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

// The screen-free rules of the query builder page: the texts, the choices of its sheets and the
// steps that turn a sheet's inputs into a join or a condition.
namespace velmora::database::querybuilder {

// The query being built, shared by the page and its builders. Every write is a whole new value;
// listeners redraw from it.
class QueryBinding : public QObject {
    Q_OBJECT
public:
    explicit QueryBinding(QObject* parent = nullptr);
    const QueryAST& query() const { return m_query; }
    void set(QueryAST query); // announces the change when the value differs

signals:
    void changed();

private:
    QueryAST m_query;
};

QueryAST freshQuery(const QString& baseModel, const QString& baseTable = {});
// A copy of the query with a new id and the given list in place of its own.
QueryAST withJoins(const QueryAST& query, std::vector<Join> joins);
QueryAST withConditions(const QueryAST& query, std::vector<Condition> conditions);

// One label and one symbol per case, in the order the pickers show them.
struct Choice {
    QString label;
    QString symbol;
};

enum class QueryBuilderMode { Visual, Code, Hybrid };
const std::vector<Choice>& modeChoices();
std::optional<QueryBuilderMode> modeFromRaw(const QString& raw);

// The outcome of one run of the execution placeholder.
struct QueryExecutionResult {
    QString query;
    double executionTime = 0;
    int recordCount = 0;
    QList<QVariantMap> data;
    QVariantMap metadata;
};

// "N lines": the segments of the text split at every newline character, each on its own.
int lineCount(const QString& text);
QString lineCountText(const QString& text);

struct Presentation {
    QString text;
    ui::NamedColor color;
    QString symbol;
};
Presentation complexityPresentation(QueryComplexity complexity);
Presentation performancePresentation(PerformanceEstimate estimate);

// --- conditions ---

enum class ValueType { String, Integer, Float, Boolean, Date, Array };
const std::vector<Choice>& valueTypeChoices();
const std::vector<ConditionOperator::Kind>& offeredOperators();

// Plain columns of the base model, then table-qualified columns of each listed model, sorted by
// code point; duplicates stay.
QStringList availableFields(const ActiveRecordModel& baseModel, const std::vector<ActiveRecordModel>& models);
// Split at commas, each segment trimmed of spaces and tabs; empty segments stay.
QStringList splitArrayValues(const QString& text);

struct ConditionDraft {
    QString selectedField;
    ConditionOperator::Kind selectedOperator = ConditionOperator::Kind::Equals;
    QString stringValue;
    qint64 intValue = 0;
    double floatValue = 0;
    bool boolValue = false;
    QDateTime dateValue = QDateTime::currentDateTime();
    QString arrayValues;
    ValueType selectedValueType = ValueType::String;
    std::optional<LogicalOperator> logicalOperator;

    bool takesValue() const;
    bool canAdd() const;
    Condition build() const;
};

// --- joins ---

enum class JoinType { Association, Inner, Left, Right, Custom };
const std::vector<Choice>& joinTypeChoices();

// How a join row shows a join.
struct JoinPresentation {
    QString symbol;
    ui::NamedColor color;
    QString kindLabel;
    QString target;
    QString detail;
};
JoinPresentation joinPresentation(const Join& join);

QString associationKeyword(const AssociationType& type);
std::optional<QString> foreignKeyColumn(const AssociationType& type);
// The registry's models that may be joined to: every one but the base model itself (by id).
std::vector<ActiveRecordModel> targetModels(const ActiveRecordModel& baseModel,
                                            const std::vector<ActiveRecordModel>& models);

struct JoinDraft {
    JoinType selectedJoinType = JoinType::Association;
    std::optional<Association> selectedAssociation;
    std::optional<ActiveRecordModel> selectedTargetModel;
    QString customTable;
    QString leftColumn;
    QString rightColumn;
    QString customSQL;

    bool canAdd() const;
    std::optional<Join> build() const; // none for an association type without an association
};

} // namespace velmora::database::querybuilder
