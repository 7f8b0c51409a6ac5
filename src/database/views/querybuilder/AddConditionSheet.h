#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace velmora {
class ModelRegistry;
}

namespace velmora::database::querybuilder {

class SegmentedPicker;

// The sheet that composes one WHERE condition: a field, an operator, a typed value and an optional
// logical operator. "Add Condition" hands the condition to the caller and closes the sheet.
class AddConditionSheet : public QDialog {
    Q_OBJECT
public:
    AddConditionSheet(const ActiveRecordModel& baseModel, const ModelRegistry& modelRegistry,
                      std::function<void(const Condition&)> onAddCondition, QWidget* parent = nullptr);
    const ConditionDraft& draft() const { return m_draft; }

private:
    QWidget* buildValueSection();
    void addValueInputs(QWidget* section);
    QWidget* buildFooter();
    void addCondition();
    void refresh();

    std::function<void(const Condition&)> m_onAddCondition;
    ConditionDraft m_draft;
    QComboBox* m_field = nullptr;
    QComboBox* m_operator = nullptr;
    QWidget* m_valueSection = nullptr;
    SegmentedPicker* m_valueType = nullptr;
    QStackedWidget* m_valueInputs = nullptr;
    QComboBox* m_logical = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace velmora::database::querybuilder
