#pragma once

#include "database/views/querybuilder/BuilderSection.h"

#include <functional>

namespace velmora::database::querybuilder {

// The "Joins" section: the query's joins as rows, and the sheet that adds one.
class JoinBuilderView : public BuilderSection {
    Q_OBJECT
public:
    JoinBuilderView(ActiveRecordModel baseModel, ModelRegistry& modelRegistry, QueryBinding& query,
                    QWidget* parent = nullptr);

protected:
    size_t entryCount() const override;
    QWidget* makeRow(size_t position, std::function<void()> onRemove) override;
    QDialog* makeSheet() override;
    QueryAST without(size_t position) const override;
};

// One join: its kind symbol and label, its target and its detail.
class JoinRowView : public QWidget {
    Q_OBJECT
public:
    JoinRowView(const Join& join, int position, std::function<void()> onRemove, QWidget* parent = nullptr);
};

} // namespace velmora::database::querybuilder
