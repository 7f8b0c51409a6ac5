#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {
class ModelRegistry;
}

namespace velmora::database::querybuilder {

// A section of the visual builder over one list of the query: a header with an add button that
// opens the section's sheet, then an empty-state card or one row per entry with a remove button.
// The rows are drawn again after every change of the query, by whichever part made it.
class BuilderSection : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString symbol;
        QString addButton;
        QString emptySymbol;
        QString emptyTitle;
        QString emptyCaption;
    };
    BuilderSection(const Texts& texts, ActiveRecordModel baseModel, ModelRegistry& modelRegistry,
                   QueryBinding& query, QWidget* parent = nullptr);

    // Opens the add sheet (once: a second press while it is open does nothing).
    void openSheet();
    QDialog* sheet() const { return m_sheet; }

protected:
    virtual size_t entryCount() const = 0;
    virtual QWidget* makeRow(size_t position, std::function<void()> onRemove) = 0;
    virtual QDialog* makeSheet() = 0;
    // The query without the entry at the position (the caller has checked it is in range).
    virtual QueryAST without(size_t position) const = 0;
    void rebuildRows();

    const Texts m_texts;
    const ActiveRecordModel m_baseModel;
    ModelRegistry& m_registry;
    QueryBinding& m_query;

private:
    QVBoxLayout* m_rows;
    QPointer<QDialog> m_sheet;
};

// The rounded row of one entry: content goes into the returned layout; the red trash button at
// the end, named by `removeName`, calls `onRemove`.
QHBoxLayout* entryRowLayout(QWidget* row, const QString& removeName, std::function<void()> onRemove);

} // namespace velmora::database::querybuilder
