#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velmora {
class ModelRegistry;
}

namespace velmora::database::querybuilder {

class SegmentedPicker;

// The sheet that composes one join: an association of the base model, an inner, left or right
// join to a model's table (or a table typed by name) on two columns, or a custom JOIN clause.
class AddJoinSheet : public QDialog {
    Q_OBJECT
public:
    AddJoinSheet(const ActiveRecordModel& baseModel, const ModelRegistry& modelRegistry,
                 std::function<void(const Join&)> onAddJoin, QWidget* parent = nullptr);
    const JoinDraft& draft() const { return m_draft; }

private:
    QWidget* buildAssociationPage(const ActiveRecordModel& baseModel);
    QWidget* buildTablePage(const ActiveRecordModel& baseModel, const ModelRegistry& modelRegistry);
    QWidget* buildCustomPage();
    QWidget* buildFooter();
    void addJoin();
    void refresh();

    std::function<void(const Join&)> m_onAddJoin;
    JoinDraft m_draft;
    std::vector<Association> m_associations;
    std::vector<ActiveRecordModel> m_targets;
    SegmentedPicker* m_type = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_associationDetails = nullptr;
    QLineEdit* m_customTable = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace velmora::database::querybuilder
