#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::rails {

// One line of the routing table.
struct RailsRoute {
    QUuid id;                // new for every parsed line
    QString name;            // the route name, or controller#action when the line has none
    QStringList httpMethods; // split at "|", in printed order and case
    QString path;            // the URI pattern as printed, optional segments included
    QString controller;      // namespaces kept (admin/users)
    QString action;
    QString requirements; // a trailing {...} of constraints or defaults, as printed
};

// A space, a tab or other horizontal white space; never a line break.
bool isHorizontalSpace(QChar c);

// The fields of one route line, as views into the line.
struct RouteLineParts {
    std::optional<QStringView> name;
    QStringView methods; // as printed: "GET|POST"
    QStringView path;
    QStringView controller;
    QStringView action;
    QStringView requirements;
};

// One trimmed line: 3 tokens (verbs, path, controller#action) or 4 (a name first), after a
// trailing {...} of constraints or defaults is set aside. Anything else gives nothing.
std::optional<RouteLineParts> splitRouteLine(QStringView line);

// The routes of one listing, kept compact: the text of every route lies in one buffer and each
// route is a fixed-size record of lengths into it, so that a listing of a hundred thousand routes
// is a handful of large allocations, built on a worker and handed over whole. Copies share the
// data, which never changes once built; freeing it is freeing those few blocks.
class RouteTable {
public:
    class Builder;

    qsizetype size() const { return m_data ? qsizetype(m_data->rows.size()) : 0; }
    bool isEmpty() const { return size() == 0; }

    QUuid id(qsizetype row) const;
    QStringView name(qsizetype row) const { return field(row, Name); }
    QStringView methods(qsizetype row) const { return field(row, Methods); } // "GET|POST"
    QStringView path(qsizetype row) const { return field(row, Path); }
    QStringView controller(qsizetype row) const { return field(row, Controller); }
    QStringView action(qsizetype row) const { return field(row, Action); }
    QStringView requirements(qsizetype row) const { return field(row, Requirements); }
    // Whether one of the route's methods is exactly `method`.
    bool hasMethod(qsizetype row, QStringView method) const;

    // For each row, whether its name, path, controller or action holds `needle`, compared as
    // QString::contains(..., Qt::CaseInsensitive) does. One scan of the whole listing's text.
    std::vector<bool> rowsContaining(QStringView needle) const;

    // The route as a value of its own (for a prompt, a test, a short list).
    RailsRoute route(qsizetype row) const;
    QList<RailsRoute> toList() const;

private:
    enum Field { Name, Methods, Path, Controller, Action, Requirements, FieldCount };
    struct Row {
        quint32 start = 0; // the fields follow each other from here, in Field order
        quint32 lengths[FieldCount] = {};
    };
    struct Data {
        QString text;
        QString folded; // `text` case folded, character for character
        std::vector<Row> rows;
        QUuid base; // ids are this, told apart by the row
    };

    QStringView field(qsizetype row, Field which) const;
    qsizetype fieldStart(const Row& row, Field which) const;
    // The row whose text holds position `at` of the buffer.
    qsizetype rowAt(qsizetype at) const;
    bool isInSearchedField(qsizetype row, qsizetype at, qsizetype length) const;

    std::shared_ptr<const Data> m_data;
};

// Gathers the routes of one listing; `finish()` hands over the table.
class RouteTable::Builder {
public:
    // Room for about `lines` routes of `characters` characters in all.
    void reserve(qsizetype lines, qsizetype characters);
    void add(const RouteLineParts& parts);
    qsizetype size() const { return qsizetype(m_data->rows.size()); }
    RouteTable finish();

private:
    std::shared_ptr<Data> m_data = std::make_shared<Data>();
};

} // namespace velmora::rails
