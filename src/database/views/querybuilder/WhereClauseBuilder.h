#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velmora {
class ModelRegistry;
}

namespace velmora::database::querybuilder {

class AddConditionSheet;

// The "Where Conditions" section: the query's conditions as rows, and the sheet that adds one.
class WhereClauseBuilder : public QWidget {
    Q_OBJECT
public:
    WhereClauseBuilder(ActiveRecordModel baseModel, ModelRegistry& modelRegistry, QueryBinding& query,
                       QWidget* parent = nullptr);
    void openAddCondition();
    AddConditionSheet* sheet() const;

private:
    void rebuildRows();
    void removeAt(size_t position);

    ActiveRecordModel m_baseModel;
    ModelRegistry& m_registry;
    QueryBinding& m_query;
    QVBoxLayout* m_rows;
    QPointer<AddConditionSheet> m_sheet;
};

// One condition: its logical operator badge, field, operator, value, and its ActiveRecord clause.
class ConditionRowView : public QWidget {
    Q_OBJECT
public:
    ConditionRowView(const Condition& condition, int position, std::function<void()> onRemove,
                     QWidget* parent = nullptr);
};

} // namespace velmora::database::querybuilder
