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

class AddJoinSheet;

// The "Joins" section: the query's joins as rows, and the sheet that adds one.
class JoinBuilderView : public QWidget {
    Q_OBJECT
public:
    JoinBuilderView(ActiveRecordModel baseModel, ModelRegistry& modelRegistry, QueryBinding& query,
                    QWidget* parent = nullptr);
    void openAddJoin();
    AddJoinSheet* sheet() const;

private:
    void rebuildRows();
    void removeAt(size_t position);

    ActiveRecordModel m_baseModel;
    ModelRegistry& m_registry;
    QueryBinding& m_query;
    QVBoxLayout* m_rows;
    QPointer<AddJoinSheet> m_sheet;
};

// One join: its kind symbol and label, its target and its detail.
class JoinRowView : public QWidget {
    Q_OBJECT
public:
    JoinRowView(const Join& join, int position, std::function<void()> onRemove, QWidget* parent = nullptr);
};

} // namespace velmora::database::querybuilder
