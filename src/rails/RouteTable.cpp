/*
 * Splits printed route lines into fields and keeps them packed in one string, with a case-folded
 * copy beside it for searching. splitRouteLine() gives views into the caller's line,
 * Builder::add() copies them into the buffer and records a start and lengths, and finish() adds
 * the folded copy and the id base and hands the data to a table. Reads are then sums over a row's
 * lengths, so the Field order, the append order in add() and fieldStart() must agree. Row numbers
 * are not range checked.
 */
#include "rails/RouteTable.h"

#include <QStringTokenizer>

#include <algorithm>
#include <limits>

namespace velmora::rails {

// ASCII is settled without the category lookup. A no-break space (U+00A0) counts as space, since
// its category is Separator_Space.
bool isHorizontalSpace(QChar c) {
    return c == u' ' || c == u'\t' || (c.unicode() > 127 && c.category() == QChar::Separator_Space);
}

namespace {

// The first four pieces of a line between runs of spaces and tabs, how many there are, the last
// one, and the first one from the fourth on that opens a {...}: a table has thousands of lines,
// so nothing here allocates.
struct LineTokens {
    QStringView first[4];
    qsizetype count = 0;
    QStringView last;
    qsizetype braceIndex = -1;
    QStringView brace;

    explicit LineTokens(QStringView line) {
        qsizetype start = -1;
        // The loop goes one step past the end and treats that position as a space, so a token that
        // touches the end of the line is taken too.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            const bool space = i == line.size() || isHorizontalSpace(line[i]);
            if (space && start >= 0) {
                take(line.sliced(start, i - start));
                start = -1;
            } else if (!space && start < 0) {
                start = i;
            }
        }
    }

    void take(QStringView token) {
        if (count < 4)
            first[count] = token;
        // Only a token after the first three can open the requirements, because a route needs at
        // least three tokens before them.
        if (count >= 3 && braceIndex < 0 && token.startsWith(u'{')) {
            braceIndex = count;
            brace = token;
        }
        last = token;
        ++count;
    }
};

// `text` with every character case folded as a case-insensitive comparison folds it, keeping
// each at its position (a character whose folding would change its length stays as it is).
QString caseFolded(QStringView text) {
    QString folded(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate pair is folded as one code point. If the result would not be a pair again,
        // both halves stay as they are, because rowsContaining() uses positions in the folded text
        // as positions in the original.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char16_t low = text[i + 1].unicode();
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, low));
            const bool pair = QChar::requiresSurrogates(f);
            out[i] = pair ? QChar::highSurrogate(f) : c;
            out[i + 1] = pair ? QChar::lowSurrogate(f) : low;
            ++i;
            continue;
        }
        const char32_t f = QChar::toCaseFolded(char32_t(c));
        out[i] = f <= 0xFFFF && !QChar::isSurrogate(f) ? char16_t(f) : c;
    }
    return folded;
}

} // namespace

std::optional<RouteLineParts> splitRouteLine(QStringView line) {
    const LineTokens tokens(line);
    qsizetype count = tokens.count;
    RouteLineParts parts;
    // `GET /users users#index {format: "json"}` has five tokens with the brace at index 3, so
    // count becomes 3 and the requirements run from the brace to the end of the line, inner spaces
    // included.
    if (count > 0 && tokens.last.endsWith(u'}') && tokens.braceIndex >= 0) {
        parts.requirements = line.sliced(tokens.brace.data() - line.data());
        count = tokens.braceIndex;
    }
    if (count < 3 || count > 4)
        return std::nullopt;
    const bool named = count == 4;
    const QStringView target = tokens.first[count - 1];
    // Exactly one "#" must divide the target; a mounted engine's class name or a redirect without
    // one gives nothing.
    const qsizetype hash = target.indexOf(u'#');
    if (hash < 0 || target.indexOf(u'#', hash + 1) >= 0)
        return std::nullopt;
    if (named)
        parts.name = tokens.first[0];
    parts.methods = tokens.first[named ? 1 : 0];
    parts.path = tokens.first[named ? 2 : 1];
    parts.controller = target.first(hash);
    parts.action = target.sliced(hash + 1);
    return parts;
}

QUuid RouteTable::id(qsizetype row) const {
    QUuid id = m_data->base;
    // XOR with distinct row numbers gives distinct values of data1, so ids differ within a table
    // and a row keeps its id across calls and copies.
    id.data1 ^= quint32(row);
    return id;
}

qsizetype RouteTable::fieldStart(const Row& row, Field which) const {
    qsizetype at = row.start;
    // With FieldCount as `which` this sums every length and gives the end of the row's text.
    for (int f = 0; f < which; ++f)
        at += row.lengths[f];
    return at;
}

QStringView RouteTable::field(qsizetype row, Field which) const {
    const Row& r = m_data->rows[size_t(row)];
    return QStringView(m_data->text).sliced(fieldStart(r, which), r.lengths[which]);
}

qsizetype RouteTable::rowAt(qsizetype at) const {
    const auto& rows = m_data->rows;
    // Finds the first row starting after `at` and steps back one: with starts 0, 40 and 90,
    // position 40 and position 89 both give row 1.
    const auto after = std::upper_bound(rows.begin(), rows.end(), at,
                                        [](qsizetype position, const Row& row) { return position < row.start; });
    return qsizetype(after - rows.begin()) - 1;
}

bool RouteTable::isInSearchedField(qsizetype row, qsizetype at, qsizetype length) const {
    const Row& r = m_data->rows[size_t(row)];
    // Fields and rows touch without a separator, so a match may run across a border; it counts
    // only when it lies wholly inside one of these four fields.
    for (Field f : {Name, Path, Controller, Action}) {
        const qsizetype start = fieldStart(r, f);
        if (at >= start && at + length <= start + r.lengths[f])
            return true;
    }
    return false;
}

std::vector<bool> RouteTable::rowsContaining(QStringView needle) const {
    std::vector<bool> found(size_t(size()), needle.isEmpty());
    // An empty needle matches every row. The second test also keeps a table without data from
    // being dereferenced below.
    if (needle.isEmpty() || isEmpty())
        return found;
    const QString folded = caseFolded(needle);
    const QStringView text(m_data->folded);
    for (qsizetype at = text.indexOf(folded); at >= 0;) {
        const qsizetype row = rowAt(at);
        if (!isInSearchedField(row, at, folded.size())) {
            // The next try starts one character on, not after the match, since an overlapping
            // match may lie inside a field.
            at = text.indexOf(folded, at + 1);
            continue;
        }
        found[size_t(row)] = true;
        const Row& r = m_data->rows[size_t(row)];
        // The row is already marked, so the scan resumes at its end.
        at = text.indexOf(folded, fieldStart(r, FieldCount));
    }
    return found;
}

bool RouteTable::hasMethod(qsizetype row, QStringView method) const {
    for (QStringView part : qTokenize(methods(row), u'|'))
        if (part == method)
            return true;
    return false;
}

RailsRoute RouteTable::route(qsizetype row) const {
    RailsRoute route;
    route.id = id(row);
    route.name = name(row).toString();
    for (QStringView part : qTokenize(methods(row), u'|'))
        route.httpMethods.append(part.toString());
    route.path = path(row).toString();
    route.controller = controller(row).toString();
    route.action = action(row).toString();
    route.requirements = requirements(row).toString();
    return route;
}

QList<RailsRoute> RouteTable::toList() const {
    QList<RailsRoute> routes;
    routes.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        routes.append(route(row));
    return routes;
}

void RouteTable::Builder::reserve(qsizetype lines, qsizetype characters) {
    m_data->rows.reserve(size_t(lines));
    m_data->text.reserve(characters);
}

void RouteTable::Builder::add(const RouteLineParts& parts) {
    QString& text = m_data->text;
    const qsizetype start = text.size();
    const QStringView fields[] = {parts.name.value_or(QStringView()), parts.methods, parts.path,
                                  parts.controller, parts.action, parts.requirements};
    // The size is summed before anything is appended, so a refused route leaves neither text nor a
    // row behind.
    qsizetype total = 0;
    for (QStringView f : fields)
        total += f.size();
    if (!parts.name)
        total += parts.controller.size() + 1 + parts.action.size();
    // Offsets are 32-bit: a listing that would outgrow them keeps what it has.
    if (start + total > qsizetype(std::numeric_limits<quint32>::max()))
        return;
    Row row;
    row.start = quint32(start);
    if (parts.name) {
        text.append(*parts.name);
    } else {
        text.append(parts.controller).append(u'#').append(parts.action);
    }
    row.lengths[Name] = quint32(text.size() - start);
    // The name is already stored, perhaps as controller#action, so the loop starts at the field
    // after it.
    for (int f = Methods; f < FieldCount; ++f) {
        text.append(fields[f]);
        row.lengths[f] = quint32(fields[f].size());
    }
    m_data->rows.push_back(row);
}

RouteTable RouteTable::Builder::finish() {
    m_data->text.squeeze();
    m_data->folded = caseFolded(m_data->text);
    m_data->base = QUuid::createUuid();
    RouteTable table;
    table.m_data = std::move(m_data);
    // A fresh Data leaves the builder usable for another listing without touching the table just
    // handed over.
    m_data = std::make_shared<Data>();
    return table;
}

} // namespace velmora::rails
