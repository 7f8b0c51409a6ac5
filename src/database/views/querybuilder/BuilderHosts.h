#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QWidget>

namespace velmora {
class ModelRegistry;
}

namespace velmora::database::querybuilder {

class JoinBuilderView;
class WhereClauseBuilder;

// The visual builder: the join and condition sections over the page's query, then the column
// selection and ordering sections, which show a placeholder.
class VisualQueryBuilderView : public QWidget {
    Q_OBJECT
public:
    VisualQueryBuilderView(const ActiveRecordModel& baseModel, ModelRegistry& modelRegistry,
                           QueryBinding& query, QWidget* parent = nullptr);
    JoinBuilderView* joins() const { return m_joins; }
    WhereClauseBuilder* conditions() const { return m_conditions; }

private:
    JoinBuilderView* m_joins;
    WhereClauseBuilder* m_conditions;
};

// The code builder: a placeholder pane, whatever it is given.
class CodeQueryBuilderView : public QWidget {
    Q_OBJECT
public:
    CodeQueryBuilderView(const ActiveRecordModel& baseModel, ModelRegistry& modelRegistry,
                         QueryBinding& query, QWidget* parent = nullptr);
};

} // namespace velmora::database::querybuilder
