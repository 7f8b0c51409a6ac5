#pragma once

#include "database/views/querybuilder/BuilderSection.h"

#include <functional>

namespace velmora::database::querybuilder {

// The "Where Conditions" section: the query's conditions as rows, and the sheet that adds one.
class WhereClauseBuilder : public BuilderSection {
    Q_OBJECT
public:
    WhereClauseBuilder(ActiveRecordModel baseModel, ModelRegistry& modelRegistry, QueryBinding& query,
                       QWidget* parent = nullptr);

protected:
    size_t entryCount() const override;
    QWidget* makeRow(size_t position, std::function<void()> onRemove) override;
    QDialog* makeSheet() override;
    QueryAST without(size_t position) const override;
};

// One condition: its logical operator badge, field, operator, value, and its ActiveRecord clause.
class ConditionRowView : public QWidget {
    Q_OBJECT
public:
    ConditionRowView(const Condition& condition, int position, std::function<void()> onRemove,
                     QWidget* parent = nullptr);
};

} // namespace velmora::database::querybuilder
