#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// The character-level reading under the schema parser: lines as views into the text, Ruby
// keyword options, quoted names. Hand-written scanning rather than a regular expression per line,
// since a large application's schema.rb has hundreds of thousands of lines.
namespace velmora::schemascan {

// One copy of each distinct text: column names, types and option keys repeat across thousands of
// tables, and every repeat then shares the first one's storage.
class StringPool {
public:
    QString get(QStringView text);

private:
    QHash<QStringView, QString> m_strings; // each key views its own value's characters
};

// Every line of the text, trimmed, as a view into it. Lines break at LF, VT, FF, CR, NEL, LS and
// PS; a CR LF pair is one break.
std::vector<QStringView> trimmedLines(QStringView text);

bool isWordCharacter(QChar c);
qsizetype skipSpaces(QStringView text, qsizetype from);

// A Ruby string literal opening at `at` (a double or single quote): its text, escapes resolved,
// and the index just past its closing quote; none when it is not closed.
struct Quoted {
    QString text;
    qsizetype end;
};
std::optional<Quoted> quotedAt(QStringView text, qsizetype at);

// How an option's value is taken.
enum class OptionValues {
    Cleaned,  // quoted text whole; bare text up to a blank or comma; quotes and colons trimmed
    AsWritten // bare text after an optional colon, up to a blank or comma, quotes kept
};

// Calls back with every "key: value" pair in the text, left to right. A lambda value
// (-> { "now()" }) gives the expression it returns in both modes.
void forEachOption(QStringView text, OptionValues mode,
                   const std::function<void(QStringView key, const QString& value)>& take);

} // namespace velmora::schemascan
